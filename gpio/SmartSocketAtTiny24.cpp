#include "gpio/SmartSocketAtTiny24.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SensorDataInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/FileUtils.h"
#include "common/GeneralUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/TimeUtils.h"
#include "common/VeskEnvironment.h"
#include "common/veskEncry.h"
#include "gpio/Configuration.h"
#include "gpio/VeskBlinkingLedSmartSocketAtTiny24.h"
#include "gpio/VeskButtonSmartSocketAtTiny24.h"
#include "gpio/VeskFanSmartSocketAtTiny24.h"
#include "gpio/VeskOLedSmartSocketAtTiny24.h"
#include "records/GuiConst.h"
#include "records/JsonSystemInfo.h"
#include "records/buttonTextIdConst.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kAppId = 3;
constexpr int kMapType = 1;

// Central timers of the device.
constexpr int kTimerOledPage = 1;
constexpr int kTimerOledDetect = 2;
constexpr int kTimerErrorBlink = 3;
constexpr int kTimerOledOff = 4;
constexpr int kTimerStatusLed = 5;
constexpr int kTimerSensorData = 6;
constexpr int kTimerSensorHealth = 7;
constexpr int kTimerRelayData = 8;
constexpr int kTimerRelayLook = 9;

// Output codes.
constexpr int kWifiLedOn = 4;
constexpr int kWifiLedOff = 5;
constexpr int kErrorLedOn = 6;
constexpr int kErrorLedOff = 7;
constexpr int kBuzzerOff = 10;
constexpr int kBuzzerOn = 11;

std::string dumpButtons(const std::vector<JsonHttpd::JsonHttpdButton>& buttons)
{
    try {
        return nlohmann::json(buttons).dump();
    } catch (...) {
        return "";
    }
}

std::string registerKey(int n)
{
    return RelayStateRecords::registerKey(n);
}

std::vector<JsonHttpd::JsonHttpdButton> parseButtons(const std::string& text)
{
    try {
        return nlohmann::json::parse(text).get<std::vector<JsonHttpd::JsonHttpdButton>>();
    } catch (...) {
        return {};
    }
}

// The entry of a list with the given type, group and id; null when absent.
const JsonHttpd::JsonHttpdButton* findEntry(
    const std::vector<JsonHttpd::JsonHttpdButton>& list, const std::string& type, int group, int id)
{
    for (const JsonHttpd::JsonHttpdButton& entry : list)
        if (entry.type == type && entry.group == group && entry.id == id)
            return &entry;
    return nullptr;
}

// A relay's wish in a list: its button entry's value when that is a valid one.
std::optional<std::string> buttonValue(const std::vector<JsonHttpd::JsonHttpdButton>& list, int relay)
{
    const JsonHttpd::JsonHttpdButton* entry = findEntry(list, GuiConst::typeButton, relay, relay);
    if (!entry || entry->value.size() != GuiConst::sizeValueButton)
        return std::nullopt;
    const std::string& value = entry->value[0];
    if (value != GuiConst::textTrue && value != GuiConst::textFalse)
        return std::nullopt;
    return value;
}

} // namespace

SmartSocketAtTiny24::SmartSocketAtTiny24(DbusManagerClient* client)
    : DeviceBase(client)
    , _records(_pGpioInfoStore, client)
{
    pthread_mutex_init(&_deviceMutex, nullptr);
    pthread_mutex_init(&_displayMutex, nullptr);
    sem_init(&_displaySemaphore, 0, 1);
    _relays[0] = { 0, registerKey(0), GuiConst::textFalse, "1", 0 };
    _relays[1] = { 1, registerKey(1), GuiConst::textFalse, "2", 1 };
    _schedules[0] = { 1, 0, 0, 6, 2, 4, 0, 1 };
    _schedules[1] = { 2, 0, 1, 12, 8, 10, 0, 1 };
    _schedules[2] = { 3, 1, 0, 7, 3, 5, 2, 3 };
    _schedules[3] = { 4, 1, 1, 13, 9, 11, 2, 3 };
}

SmartSocketAtTiny24::~SmartSocketAtTiny24()
{
    delete _pButton;
    _pButton = nullptr;
    if (_pBlinkingLed)
        _pBlinkingLed->setButton(nullptr);
    disableOled(true);
    deleteSensorHub();
    delete _pFan;
    _pFan = nullptr;
    delete _pBlinkingLed;
    _pBlinkingLed = nullptr;
    sem_destroy(&_displaySemaphore);
    pthread_mutex_destroy(&_displayMutex);
    pthread_mutex_destroy(&_deviceMutex);
}

int SmartSocketAtTiny24::start()
{
    {
        // From here an alarm clock leaves its schedule to the start's look.
        std::lock_guard<std::mutex> guard(_relayMutex);
        _relaysPending = true;
    }
    // The folders first: loading the buttons below writes the first energy row.
    for (const std::string& dir : { getCollectDirectory(), getEnergyDirectory() }) {
        const std::string path = VeskEnvironment::path(dir);
        if (!FileUtils::isDirectory(path.c_str()))
            FileUtils::createDirectories(path.c_str());
    }

    _pBlinkingLed = new VeskBlinkingLedSmartSocketAtTiny24();

    // The client listens for signal 11 and the alarm clocks by now; what they
    // bring before the relays can be switched is left to this look (their
    // handlers wait for the relay part). The poller starts after it and
    // reports the relays as it finds them from then on.
    {
        std::lock_guard<std::mutex> guard(_relayMutex);
        _pButton = new VeskButtonSmartSocketAtTiny24(this);
        _pBlinkingLed->setButton(_pButton);
        startRelays();
        _relaysPending = false;
    }
    // Always: the manager may have lost an alarm clock it could not store.
    for (const ScheduleRecord& schedule : _schedules)
        startAlarmClock(schedule.enabledRegister, schedule.timeRegister, schedule.alarmId);

    if (_pGpioInfoStore) {
        _pGpioInfoStore->getSensorEnabled(_sensorEnabled);
        _pGpioInfoStore->getOledEnabled(_oledEnabled);
        cancelTimeout(kTimerOledOff);
    }
    if (_oledEnabled) {
        enableOled();
        std::string config;
        _pGpioInfoStore->getDisplayOled(config);
        _pGpioInfoStore->parseOledConfigs(config, _displayFlags);
        showSplashOnOled();
    }

    _pButton->startThread();
    VeskEnvironment::sleepMillis(1);

    if (_sensorEnabled) {
        VeskEnvironment::sleepMillis(2000);
        EnableSensor();
    }

    if (_pClient) {
        startInterval(kTimerSensorData, 3600000);
        startInterval(kTimerRelayData, 3600000);
        startInterval(kTimerRelayLook, 60000);
        startInterval(kTimerSensorHealth, kSensorHealthPeriodMillis);
        _preTimeStamp = Configuration::getInstance()->getTimestamp();
    }

    _pBlinkingLed->set(kWifiLedOn);
    startTimeout(kTimerStatusLed, 60000);

    if (!_pFan)
        _pFan = new VeskFanSmartSocketAtTiny24(_pBlinkingLed);
    return 1;
}

void SmartSocketAtTiny24::lock()
{
    pthread_mutex_lock(&_deviceMutex);
}

void SmartSocketAtTiny24::unlock()
{
    pthread_mutex_unlock(&_deviceMutex);
}

// ---- central timers --------------------------------------------------------

void SmartSocketAtTiny24::startTimeout(int timerId, int millis)
{
    if (_pClient)
        _pClient->getTimerInfoStore()->startTimeout(timerId, millis);
}

void SmartSocketAtTiny24::startInterval(int timerId, int millis)
{
    if (_pClient)
        _pClient->getTimerInfoStore()->startInterval(timerId, millis);
}

void SmartSocketAtTiny24::cancelTimeout(int timerId)
{
    if (_pClient)
        _pClient->getTimerInfoStore()->cancelTimeout(timerId);
}

void SmartSocketAtTiny24::cancelInterval(int timerId)
{
    if (_pClient)
        _pClient->getTimerInfoStore()->cancelInterval(timerId);
}

int SmartSocketAtTiny24::onPropertyUpdateTimeOut(int /*appId*/, int timerId)
{
    switch (timerId) {
    case kTimerOledPage:
        showNextOledPage();
        break;
    case kTimerOledDetect:
        detectOled();
        break;
    case kTimerErrorBlink:
        blinkErrorLed();
        break;
    case kTimerOledOff:
        disableOled(true);
        break;
    case kTimerStatusLed:
        if (_pBlinkingLed)
            _pBlinkingLed->set(kWifiLedOff);
        break;
    case kTimerSensorData:
        collectDataSensor();
        break;
    case kTimerSensorHealth:
        checkSensorHealth();
        break;
    case kTimerRelayData: {
        const std::string relay1 = readRegister(0);
        const std::string relay2 = readRegister(1);
        std::lock_guard<std::mutex> guard(_relayMutex);
        collectDataRelay(relay1, relay2, true);
        break;
    }
    case kTimerRelayLook:
        lookAtRelays();
        break;
    default:
        break;
    }
    return 1;
}

// ---- registers and map messages -------------------------------------------

std::string SmartSocketAtTiny24::readRegister(int n)
{
    return _records.readRegister(n);
}

void SmartSocketAtTiny24::writeRegister(int n, const std::string& value)
{
    _records.writeRegister(n, value);
}

void SmartSocketAtTiny24::sendMapMessage(const std::map<std::string, std::string>& values)
{
    if (_pClient && !values.empty())
        _pClient->setMapMessage(kAppId, kMapType, values);
}

// ---- relays, buttons and schedules ----------------------------------------

int SmartSocketAtTiny24::onPropertyUpdateWebServerPhysButtonsChanged(int /*signalId*/)
{
    VESK_LOG_INFO("onPropertyUpdateWebServerPhysButtonsChanged\n");
    {
        // Switching under the relay mutex keeps a poller report read before
        // the switch from being published after it.
        std::lock_guard<std::mutex> guard(_relayMutex);
        if (!_pButton)
            return 1; // the start looks at the list once it holds the relays
        // Only the relays the list changed, or whose register another
        // program switched: driving another one from its register would undo
        // a press the poller has read but not reported. A register switched
        // without its signal comes first: the list still shows that relay as
        // it was, and is published anew once the relay follows the register.
        const unsigned undriven = driveUndrivenRelays();
        bool stood = false;
        unsigned unseen = 0;
        driveRelays(updateDbFromJsonPhysButtons(&stood, &unseen));
        takeUnseenSchedules(unseen);
        if (undriven || stood)
            loadPhysButtons();
    }
    for (const ScheduleRecord& schedule : _schedules)
        startAlarmClock(schedule.enabledRegister, schedule.timeRegister, schedule.alarmId);
    // Read under the mutex: a poller report in between publishes its own state.
    std::lock_guard<std::mutex> guard(_relayMutex);
    const RelayStateRecords::Registers registers = _records.readRegisters();
    notifyRelayChanged(registers[0], registers[1]);
    collectDataRelay(registers[0], registers[1], false);
    if (_pGpioInfoStore && _records.seenList())
        _records.saveRecord({ *_records.seenList(), _records.withDriven(registers), std::nullopt });
    return 1;
}

unsigned SmartSocketAtTiny24::updateDbFromJsonPhysButtons(bool* stood, unsigned* unseen)
{
    if (!_pGpioInfoStore)
        return 0;
    std::vector<JsonHttpd::JsonHttpdButton> buttons;
    _pGpioInfoStore->getPhysButtons(buttons);
    const std::string text = dumpButtons(buttons);
    VESK_LOG_INFO("updateDbFromJsonPhysButtons::parse phys: %s\n", LogText::escape(text).c_str());
    // Before this daemon wrote or applied a list the registers stand for it.
    const std::vector<JsonHttpd::JsonHttpdButton> seen = _records.seenList()
        ? parseButtons(*_records.seenList())
        : buildButtonList(_records.readRegisters());
    return applyChangedEntries(buttons, text, seen, stood, unseen);
}

unsigned SmartSocketAtTiny24::applyChangedEntries(const std::vector<JsonHttpd::JsonHttpdButton>& list,
    const std::string& text, const std::vector<JsonHttpd::JsonHttpdButton>& seen, bool* stood,
    unsigned* unseen)
{
    const RelayStateRecords::Registers registers = _records.readRegisters();
    // Schedules written without their signal since the list was seen: the
    // caller takes them (an entry below leaves their registers as they
    // are), and the list is to show them.
    const unsigned unseenNow = unseenSchedules(registers);
    if (unseen)
        *unseen = unseenNow;
    if (unseenNow && stood)
        *stood = true;
    // The API shows this list already: before a register takes one of its
    // entries, the record says so, so that a start after a kill judges the
    // owner's next list against it and takes the registers written from it
    // for this daemon's own.
    if (_pGpioInfoStore && _pButton)
        _records.saveShown(text);
    // What the registers hold once the list is applied: as read, and what
    // this daemon wrote from the list.
    RelayStateRecords::Registers after = registers;
    unsigned changed = 0;
    for (const JsonHttpd::JsonHttpdButton& entry : list) {
        // Registers written since the list was seen (by another program, or
        // by this daemon after it): the list does not show them, and where
        // it changed the entry too the two writers cannot be ordered. The
        // registers stand.
        const std::vector<int> own = entryRegisters(entry);
        // A register filled in where it was empty (another program's
        // default) is no switch.
        const bool registersChanged = _seenRegisters && std::any_of(own.begin(), own.end(), [&](int n) {
            return !(*_seenRegisters)[n].empty() && registers[n] != (*_seenRegisters)[n];
        });
        if (registersChanged) {
            VESK_LOG_INFO("%s %d/%d: its registers changed since the list was seen, and stand\n",
                LogText::escape(entry.type).c_str(), static_cast<int>(entry.group),
                static_cast<int>(entry.id));
            if (stood)
                *stood = true;
            continue;
        }
        const JsonHttpd::JsonHttpdButton* before = findEntry(seen, entry.type, entry.group, entry.id);
        if (before && before->value == entry.value)
            continue;
        changed |= applyListEntry(entry, &after);
    }
    setSeen(text, after);
    return changed;
}

void SmartSocketAtTiny24::setSeen(const std::string& list, const RelayStateRecords::Registers& registers)
{
    _records.setSeenList(list);
    _seenRegisters = registers;
}

std::vector<int> SmartSocketAtTiny24::entryRegisters(const JsonHttpd::JsonHttpdButton& entry) const
{
    if (entry.type == GuiConst::typeButton) {
        for (const RelayRecord& relay : _relays)
            if (relay.group == entry.group && relay.registerId == entry.id)
                return { relay.registerId };
    } else if (entry.type == GuiConst::typeAlarm) {
        for (const ScheduleRecord& schedule : _schedules)
            if (schedule.group == entry.group && schedule.index == entry.id)
                return { schedule.enabledRegister, schedule.actionRegister, schedule.timeRegister };
    }
    return {};
}

unsigned SmartSocketAtTiny24::applyListEntry(
    const JsonHttpd::JsonHttpdButton& entry, RelayStateRecords::Registers* registers)
{
    if (entry.type == GuiConst::typeButton) {
        if (entry.value.size() != GuiConst::sizeValueButton)
            return 0;
        const std::string& value = entry.value[0];
        if (value != GuiConst::textTrue && value != GuiConst::textFalse)
            return 0;
        VESK_LOG_INFO("Parse physButtons: group=[%d] value=[%s]\n", static_cast<int>(entry.group),
            LogText::escape(value).c_str());
        const int group = static_cast<int>(entry.group);
        if (registers && (group == 0 || group == 1))
            (*registers)[group] = value;
        return applyButtonEntry(group, value);
    }
    if (entry.type == GuiConst::typeAlarm && entry.value.size() == GuiConst::sizeValueAlarm
        && applyAlarmEntry(static_cast<int>(entry.group), static_cast<int>(entry.id), entry.value)
        && registers) {
        const std::vector<int> own = entryRegisters(entry);
        for (size_t i = 0; i < own.size(); ++i)
            (*registers)[own[i]] = entry.value[i];
    }
    return 0;
}

void SmartSocketAtTiny24::driveRelays(unsigned relays)
{
    if (relays & 1u)
        setSocket0On();
    if (relays & 2u)
        setSocket1On();
}

unsigned SmartSocketAtTiny24::driveUndrivenRelays()
{
    unsigned relays = 0;
    for (const RelayRecord& relay : _relays) {
        const std::optional<std::string> driven = _records.driven(relay.registerId);
        const std::string value = readRegister(relay.registerId);
        // Driving reads anything but "true" as off.
        if (!_pButton || !driven || (value == GuiConst::textTrue) == (*driven == GuiConst::textTrue))
            continue;
        VESK_LOG_INFO(
            "relay%s: register %s not switched yet\n", relay.label.c_str(), LogText::escape(value).c_str());
        driveRelays(1u << relay.registerId);
        sendMapMessage({ { relay.key, value } });
        relays |= 1u << relay.registerId;
    }
    return relays;
}

void SmartSocketAtTiny24::lookAtRelays()
{
    std::lock_guard<std::mutex> guard(_relayMutex);
    if (!_pButton || _relaysPending || !_pGpioInfoStore || !_records.seenList())
        return;
    std::vector<JsonHttpd::JsonHttpdButton> buttons;
    const bool listWaiting
        = _pGpioInfoStore->getPhysButtons(buttons) == 0 && dumpButtons(buttons) != *_records.seenList();
    if (listWaiting || driveUndrivenRelays() || unseenSchedules(_records.readRegisters()))
        loadPhysButtons();
}

unsigned SmartSocketAtTiny24::unseenSchedules(const RelayStateRecords::Registers& registers) const
{
    unsigned unseen = 0;
    if (!_seenRegisters)
        return 0;
    for (int index = 0; index < 4; ++index) {
        const ScheduleRecord& schedule = _schedules[index];
        for (int n : { schedule.enabledRegister, schedule.actionRegister, schedule.timeRegister })
            if (registers[n] != (*_seenRegisters)[n])
                unseen |= 1u << index;
    }
    return unseen;
}

void SmartSocketAtTiny24::takeUnseenSchedules(unsigned schedules)
{
    runDueSchedules(schedules);
    startAlarmClocks(schedules);
}

void SmartSocketAtTiny24::startAlarmClocks(unsigned schedules)
{
    for (int index = 0; index < 4; ++index) {
        const ScheduleRecord& schedule = _schedules[index];
        if (schedules & (1u << index))
            startAlarmClock(schedule.enabledRegister, schedule.timeRegister, schedule.alarmId);
    }
}

// At the start the registers, the list and the record of what this daemon
// last applied and published tell what changed while it was away:
// - a register that differs from the record was written by another program
//   (the cloud, the command-line tool), or by this daemon just before it
//   ended and before it could switch the relay: the relay is switched to it;
// - a list entry that differs from the record is the owner's wish, applied
//   as signal 11 applies it;
// - where both changed for one relay or schedule, the register stands: the
//   two writers cannot be ordered (a press report writes the list first, so
//   a kill between its two writes leaves only the list new);
// - a relay that neither changed is published as the board has it.
// A record marked with the list the API showed (a kill came while this
// daemon published or applied it) stands for that list: an entry that
// differs from it is the owner's later wish, one it changed is applied, and
// a register that holds what it shows was written or taken by this daemon.
// Without a record (a first start) the registers stand for it, so a list
// that differs from them is a wish. Nothing about the relays is published
// before the board was read; item 604 is written only where it must change.
void SmartSocketAtTiny24::startRelays()
{
    const int board[2] = { _pButton->takeRelayState(0), _pButton->takeRelayState(1) };
    const RelayStateRecords::Registers registers = _records.readRegisters();
    std::vector<JsonHttpd::JsonHttpdButton> list;
    std::optional<RelayStateRecords::Record> record;
    if (_pGpioInfoStore) {
        _pGpioInfoStore->getPhysButtons(list);
        record = _records.loadRecord();
    }
    const bool kept = record.has_value();
    if (!record)
        record
            = RelayStateRecords::Record { dumpButtons(buildButtonList(registers)), registers, std::nullopt };
    _records.setApplied(*record, kept);
    const std::vector<JsonHttpd::JsonHttpdButton> recordedList = parseButtons(record->list);
    const std::vector<JsonHttpd::JsonHttpdButton> recordedRegisters = buildButtonList(record->registers);
    const std::vector<JsonHttpd::JsonHttpdButton> shownList
        = record->shown ? parseButtons(*record->shown) : recordedList;

    for (const RelayRecord& relay : _relays) {
        const int n = relay.registerId;
        const std::string recorded = buttonValue(recordedList, relay.group).value_or(record->registers[n]);
        const std::string shown
            = record->shown ? buttonValue(shownList, relay.group).value_or(recorded) : recorded;
        const bool registerChanged
            = registers[n] != record->registers[n] && !(record->shown && registers[n] == shown);
        // The owner's entry against the list the API showed; else what that
        // list changed and this daemon may not have applied.
        std::optional<std::string> wish = buttonValue(list, relay.group);
        if (!wish || *wish == shown)
            wish = shown != recorded ? std::optional<std::string>(shown) : std::nullopt;
        const bool listChanged = wish.has_value();
        // A changed register stands; the board stands when nothing changed
        // or when it could not be read.
        std::string state = registers[n];
        if (!registerChanged && listChanged)
            state = *wish;
        else if (!registerChanged && (board[n] == 0 || board[n] == 1))
            state = board[n] == 0 ? GuiConst::textTrue : GuiConst::textFalse;
        if (state != registers[n])
            setParamItem(n, relay.key, state);
        // Also where the register another program wrote is switched back:
        // it heard nothing of it being undone.
        if (state != record->registers[n] || state != registers[n])
            sendMapMessage({ { relay.key, state } });
        if (registerChanged || listChanged)
            driveRelays(1u << n);
        _records.setDriven(n, state);
    }

    for (const ScheduleRecord& schedule : _schedules) {
        const JsonHttpd::JsonHttpdButton* entry
            = findEntry(list, GuiConst::typeAlarm, schedule.group, schedule.index);
        const JsonHttpd::JsonHttpdButton* before
            = findEntry(recordedList, GuiConst::typeAlarm, schedule.group, schedule.index);
        if (!before)
            before = findEntry(recordedRegisters, GuiConst::typeAlarm, schedule.group, schedule.index);
        const JsonHttpd::JsonHttpdButton* shown = before;
        if (record->shown) {
            if (const JsonHttpd::JsonHttpdButton* marked
                = findEntry(shownList, GuiConst::typeAlarm, schedule.group, schedule.index))
                shown = marked;
        }
        const int own[3] = { schedule.enabledRegister, schedule.actionRegister, schedule.timeRegister };
        bool registerChanged = false;
        for (int i = 0; i < 3; ++i) {
            const int n = own[i];
            const bool taken
                = record->shown && shown && shown->value.size() == 3 && registers[n] == shown->value[i];
            registerChanged = registerChanged || (registers[n] != record->registers[n] && !taken);
        }
        // As for a relay: the owner's entry against the list shown, else
        // what that list changed.
        const JsonHttpd::JsonHttpdButton* wish = nullptr;
        if (entry && (!shown || entry->value != shown->value))
            wish = entry;
        else if (record->shown && shown && shown != before && (!before || shown->value != before->value))
            wish = shown;
        if (!registerChanged && wish)
            applyListEntry(*wish);
    }

    setSeen(dumpButtons(list), _records.readRegisters());
    runDueSchedules();
    loadPhysButtons();
}

// Item 604 carries both the owner's wishes and the relays' state. A list that
// another program wrote since this daemon last wrote or read it is a wish
// whose signal 11 is still on its way: the entries it changed are applied
// before the state is published over it. A press on the board flips its relay
// away from the state last seen, as a wish that changed that relay does, so
// the wish does not undo the press.
bool SmartSocketAtTiny24::applyUnseenButtons(std::optional<std::string>* stored)
{
    if (stored)
        stored->reset();
    if (!_pGpioInfoStore || !_records.seenList())
        return false;
    std::vector<JsonHttpd::JsonHttpdButton> buttons;
    if (_pGpioInfoStore->getPhysButtons(buttons) != 0)
        return false;
    const std::string text = dumpButtons(buttons);
    if (stored)
        *stored = text;
    if (text == *_records.seenList())
        return false;
    VESK_LOG_INFO("loadPhysButtons: a button list not applied yet: %s\n", LogText::escape(text).c_str());
    unsigned unseen = 0;
    const unsigned changed
        = applyChangedEntries(buttons, text, parseButtons(*_records.seenList()), nullptr, &unseen);
    driveRelays(changed);
    takeUnseenSchedules(unseen);
    // The schedules the list set: one whose minute is running runs now.
    runDueSchedules();
    return true;
}

unsigned SmartSocketAtTiny24::applyButtonEntry(int group, const std::string& value)
{
    for (const RelayRecord& relay : _relays) {
        if (relay.registerId != group)
            continue;
        // A register that holds the value already (written by another
        // program, its signal 500 not handled yet) still leaves the relay to
        // be driven.
        if (readRegister(relay.registerId) != value)
            setParamItem(relay.registerId, relay.key, value);
        else if (_records.driven(relay.registerId) == value)
            return 0;
        sendMapMessage({ { relay.key, value } });
        return 1u << relay.registerId;
    }
    return 0;
}

bool SmartSocketAtTiny24::applyAlarmEntry(int group, int id, const std::vector<std::string>& values)
{
    std::string enabled = values[0];
    std::string action = values[1];
    const std::string& time = values[2];
    GeneralUtils::toLower(enabled);
    GeneralUtils::toLower(action);
    if (enabled != GuiConst::textTrue && enabled != GuiConst::textFalse) {
        VESK_LOG_INFO("Error switch_enable[%s]\n", LogText::escape(values[0]).c_str());
        return false;
    }
    if (action != GuiConst::textOff && action != GuiConst::textOn) {
        VESK_LOG_INFO("Error switch_on_off[%s]\n", LogText::escape(values[1]).c_str());
        return false;
    }
    if (time.find(':') == std::string::npos || time.size() > 8) {
        VESK_LOG_INFO("Error hh_minutes=[%s]\n", LogText::escape(time).c_str());
        return false;
    }
    VESK_LOG_INFO("group=[%d] and id =[%d] hh_minutes=[%s]\n", group, id, LogText::escape(time).c_str());
    for (const ScheduleRecord& schedule : _schedules) {
        if (schedule.group != group || schedule.index != id)
            continue;
        const int registers[3] = { schedule.enabledRegister, schedule.actionRegister, schedule.timeRegister };
        std::map<std::string, std::string> changed;
        for (int i = 0; i < 3; ++i) {
            if (readRegister(registers[i]) != values[i])
                changed[registerKey(registers[i])] = values[i];
        }
        if (changed.empty())
            return true;
        for (int i = 0; i < 3; ++i)
            writeRegister(registers[i], values[i]);
        if (_pGpioInfoStore)
            _pGpioInfoStore->touchLastGpioUpdateTimestamp();
        sendMapMessage(changed);
        // Wherever a list is applied: a schedule shown armed runs.
        startAlarmClock(schedule.enabledRegister, schedule.timeRegister, schedule.alarmId);
        return true;
    }
    return false;
}

void SmartSocketAtTiny24::setSocket0On()
{
    std::string key;
    std::string value;
    getParamItem(0, key, value);
    if (key != registerKey(0) || !_pButton)
        return;
    if (value == GuiConst::textTrue) {
        VESK_LOG_INFO("Socket0 ON\n");
        _pButton->setRelay(0, 0);
    } else {
        _pButton->setRelay(0, 1);
    }
    _records.setDriven(0, value == GuiConst::textTrue ? GuiConst::textTrue : GuiConst::textFalse);
}

void SmartSocketAtTiny24::setSocket1On()
{
    std::string key;
    std::string value;
    getParamItem(1, key, value);
    if (key != registerKey(1) || !_pButton)
        return;
    if (value == GuiConst::textTrue) {
        VESK_LOG_INFO("Socket1 ON\n");
        _pButton->setRelay(1, 0);
    } else {
        _pButton->setRelay(1, 1);
    }
    _records.setDriven(1, value == GuiConst::textTrue ? GuiConst::textTrue : GuiConst::textFalse);
}

void SmartSocketAtTiny24::startAlarmClock(int enabledRegister, int timeRegister, int alarmId)
{
    const std::string enabled = readRegister(enabledRegister);
    const std::string time = readRegister(timeRegister);
    VESK_LOG_INFO("startAlarmClock id[%d] , enableTimer=[%s] & time=[%s]\n", alarmId,
        LogText::escape(enabled).c_str(), LogText::escape(time).c_str());
    if (!_pClient)
        return;
    if (enabled == GuiConst::textTrue)
        _pClient->getTimerInfoStore()->startAlarmClock(alarmId, time);
    else if (enabled == GuiConst::textFalse)
        _pClient->getTimerInfoStore()->stopAlarmClock(alarmId);
}

int SmartSocketAtTiny24::onPropertyUpdateElectricDeviceChanged(int /*signalId*/)
{
    VESK_LOG_INFO("onPropertyUpdateElectricDeviceChanged\n");
    {
        // As with signal 11: a poller report read before these switches is
        // not published after them.
        std::lock_guard<std::mutex> guard(_relayMutex);
        if (!_pButton)
            return 1; // the start looks at the registers once it holds the relays
        setSocket0On();
        setSocket1On();
    }
    for (const ScheduleRecord& schedule : _schedules)
        startAlarmClock(schedule.enabledRegister, schedule.timeRegister, schedule.alarmId);
    std::lock_guard<std::mutex> guard(_relayMutex);
    loadPhysButtons(std::nullopt, true);
    return 1;
}

int SmartSocketAtTiny24::onPropertyUpdateAlarm(int appId, int alarmId)
{
    VESK_LOG_INFO("onPropertyUpdateAlarm appId=[%d] id =[%d]\n", appId, alarmId);
    if (alarmId >= 1 && alarmId <= 4)
        checkSocketTimer(alarmId - 1);
    return 1;
}

void SmartSocketAtTiny24::checkSocketTimer(int index)
{
    VESK_LOG_INFO("checkSocketTimer state_db_id =[%d] \n", _schedules[index].enabledRegister);
    // The whole check under the relay mutex: the start's look and an alarm
    // clock never both run one schedule.
    std::lock_guard<std::mutex> guard(_relayMutex);
    if (_relaysPending)
        return; // the start runs a schedule whose minute it is
    // A list acknowledged before the schedule fired comes first: it may
    // switch the schedule off or change its time or action.
    const unsigned undriven = driveUndrivenRelays();
    const bool applied = applyUnseenButtons();
    const bool unseen = unseenSchedules(_records.readRegisters()) != 0;
    if (!fireScheduleIfDue(index) && (undriven || applied || unseen))
        loadPhysButtons();
}

int SmartSocketAtTiny24::localSecondsOfDay()
{
    int offset = 0;
    if (_pClient)
        _pClient->getRestfulInfoStore()->getUtcOffset(offset);
    return TimeUtils::utcSecondsWithOffset(offset);
}

bool SmartSocketAtTiny24::withinScheduleMinute(int alarmSeconds, int nowSeconds)
{
    return nowSeconds >= alarmSeconds && nowSeconds <= alarmSeconds + 60;
}

unsigned SmartSocketAtTiny24::dueSchedules(unsigned schedules)
{
    unsigned due = 0;
    for (int index = 0; index < 4; ++index) {
        if (!(schedules & (1u << index)))
            continue;
        const ScheduleRecord& schedule = _schedules[index];
        std::string enabled = readRegister(schedule.enabledRegister);
        GeneralUtils::toLower(enabled);
        if (enabled != GuiConst::textTrue)
            continue;
        const int alarmSeconds = TimeUtils::timeOfDayToSeconds(readRegister(schedule.timeRegister));
        // Enabled again within the minute it ran in: that run was today's.
        const LastRun& last = _lastRuns[index];
        if (last.alarmSeconds == alarmSeconds && std::time(nullptr) - last.at < 120)
            continue;
        if (withinScheduleMinute(alarmSeconds, localSecondsOfDay()))
            due |= 1u << index;
    }
    return due;
}

bool SmartSocketAtTiny24::runDueSchedules(unsigned schedules)
{
    bool ran = false;
    for (int index = 0; index < 4; ++index) {
        // Each in turn: a run publishes, and may be the look that runs the next.
        if (dueSchedules(schedules & (1u << index)))
            ran = fireScheduleIfDue(index) || ran;
    }
    return ran;
}

bool SmartSocketAtTiny24::fireScheduleIfDue(int index)
{
    const ScheduleRecord& schedule = _schedules[index];
    std::string key;
    std::string enabled;
    getParamItem(schedule.enabledRegister, key, enabled);
    GeneralUtils::toLower(enabled);
    if (enabled != GuiConst::textTrue) {
        VESK_LOG_WARN(
            "value=[%s] and value=[%s]\n", LogText::escape(key).c_str(), LogText::escape(enabled).c_str());
        return false;
    }
    const std::string time = readRegister(schedule.timeRegister);
    std::string action = readRegister(schedule.actionRegister);
    const int alarmSeconds = TimeUtils::timeOfDayToSeconds(time);
    const int nowSeconds = localSecondsOfDay();
    VESK_LOG_INFO("startAlarmClock hours=[%s] ,alarmSeconds =[%d] and nowSeconds=[%d]\n",
        LogText::escape(time).c_str(), alarmSeconds, nowSeconds);
    if (!withinScheduleMinute(alarmSeconds, nowSeconds)) {
        VESK_LOG_WARN("startAlarmClock hours=[%s] ,alarmSeconds =[%d] and nowSeconds=[%d]\n",
            LogText::escape(time).c_str(), alarmSeconds, nowSeconds);
        return false;
    }

    GeneralUtils::toLower(action);
    const bool on = action == GuiConst::textOn;
    if (_pBlinkingLed)
        _pBlinkingLed->set(on ? schedule.onCode : schedule.offCode);
    const std::string relayText = on ? GuiConst::textTrue : GuiConst::textFalse;
    const RelayRecord& relay = _relays[schedule.group];
    _records.setDriven(relay.registerId, relayText);
    _lastRuns[index] = { alarmSeconds, std::time(nullptr) };
    setParamItem(relay.registerId, relay.key, relayText);
    writeRegister(schedule.enabledRegister, GuiConst::textFalse);
    sendMapMessage(
        { { relay.key, relayText }, { registerKey(schedule.enabledRegister), GuiConst::textFalse } });
    loadPhysButtons();
    if (_pClient)
        _pClient->setPriorityMessage(_pClient->getAppId(), 1, "TextId_Gpio_0007");
    return true;
}

int SmartSocketAtTiny24::onRelayStateChanged(int index, int value)
{
    if (index != 0 && index != 1)
        return 0;
    const std::string text = value == 1 ? GuiConst::textFalse : GuiConst::textTrue;
    std::lock_guard<std::mutex> guard(_relayMutex);
    // A switch made after the poller's reading has overtaken it: the board
    // holds what that switch commanded, and its records say so.
    const int polled = RelayStateRecords::polled(index);
    if ((polled == 0 || polled == 1) && polled != value) {
        VESK_LOG_INFO("onRelayStateChanged: relay%d read as %d before a later switch, not published\n",
            index + 1, value);
        return 1;
    }
    loadPhysButtons(Press { index, text });
    return 1;
}

std::vector<JsonHttpd::JsonHttpdButton> SmartSocketAtTiny24::buildButtonList(
    const RelayStateRecords::Registers& registers)
{
    std::vector<JsonHttpd::JsonHttpdButton> buttons;
    for (const RelayRecord& relay : _relays) {
        JsonHttpd::JsonHttpdButton button;
        button.type = GuiConst::typeButton;
        button.text = relay.label;
        button.group = relay.group;
        button.id = relay.registerId;
        const std::string& state = registers[relay.registerId];
        if (!state.empty())
            button.value.push_back(state);
        buttons.push_back(button);
        for (const ScheduleRecord& schedule : _schedules) {
            if (schedule.group != relay.group)
                continue;
            JsonHttpd::JsonHttpdButton alarm;
            alarm.type = GuiConst::typeAlarm;
            alarm.group = schedule.group;
            alarm.id = schedule.index;
            std::string action = registers[schedule.actionRegister];
            std::string time = registers[schedule.timeRegister];
            if (action.empty())
                action = GuiConst::textOff;
            if (time.find(':') == std::string::npos)
                time = GuiConst::timeFormat;
            alarm.value = { registers[schedule.enabledRegister], action, time };
            buttons.push_back(alarm);
        }
    }
    return buttons;
}

void SmartSocketAtTiny24::loadPhysButtons(const std::optional<Press>& press, bool signalled)
{
    driveUndrivenRelays();
    // Schedules written into their registers without their signal whose
    // minute is running run first (each run publishes); with a press, once
    // the press is published.
    if (!press && !signalled)
        runDueSchedules(unseenSchedules(_records.readRegisters()));
    RelayStateRecords::Registers registers;
    auto readRegisters = [&] {
        registers = _records.readRegisters();
        if (press)
            registers[press->relay] = press->state;
        return buildButtonList(registers);
    };
    std::vector<JsonHttpd::JsonHttpdButton> buttons = readRegisters();
    // Checked just before the write: a wish applied changes the registers.
    std::optional<std::string> stored;
    while (applyUnseenButtons(&stored))
        buttons = readRegisters();
    const std::string text = dumpButtons(buttons);
    const unsigned unseen = unseenSchedules(registers);
    const unsigned due = press && !signalled ? dueSchedules(unseen) : 0;
    // Before the list shows anything new, and before a press's register
    // takes it, the record says which list the API shows: a kill from here
    // on leaves a record against which a start judges the owner's next
    // list.
    const bool recorded = _pGpioInfoStore && _pButton;
    if (recorded)
        _records.saveShown(text);
    if (_pGpioInfoStore) {
        // Only a list that differs is written: a list stored after the look
        // above is written over only then.
        if (stored != text)
            _pGpioInfoStore->setPhysButtons(buttons);
        // Schedules written without their signal: their alarm clocks armed
        // or cancelled, as signal 500 would have set them (those due run
        // below).
        startAlarmClocks(unseen & ~due);
        setSeen(text, registers);
    }
    // A press goes into the list before its register: a report cut between
    // the two leaves the list telling the press, which a start without a
    // record it can use takes as the owner's wish.
    if (press) {
        const RelayRecord& relay = _relays[press->relay];
        setParamItem(relay.registerId, relay.key, press->state);
        _records.setDriven(press->relay, press->state);
        sendMapMessage({ { relay.key, press->state } });
    }
    for (RelayRecord& relay : _relays) {
        if (!registers[relay.registerId].empty())
            relay.state = registers[relay.registerId];
    }
    collectDataRelay(_relays[0].state, _relays[1].state, false);
    notifyRelayChanged(_relays[0].state, _relays[1].state);
    // Before the relay part exists nothing was driven: the start drives
    // what the registers then say.
    if (recorded)
        _records.saveRecord({ text, _records.withDriven(registers), std::nullopt });
    takeUnseenSchedules(due);
}

void SmartSocketAtTiny24::notifyRelayChanged(const std::string& relay1, const std::string& relay2)
{
    std::string on = " On ";
    std::string off = " Off ";
    if (_pClient) {
        std::string text;
        _pClient->getTextIdBase64("TextId_Gpio_0003", text);
        on = veskEncry::base64Decode(text);
        text.clear();
        _pClient->getTextIdBase64("TextId_Gpio_0004", text);
        off = veskEncry::base64Decode(text);
    }
    const std::string state
        = " " + (relay1 == GuiConst::textTrue ? on : off) + " " + (relay2 == GuiConst::textTrue ? on : off);
    if (_pGpioInfoStore) {
        _pGpioInfoStore->setMulticastSwitchState(veskEncry::base64Encode(state));
        VESK_LOG_INFO("current1: %s, prev1: %s\n", LogText::escape(relay1).c_str(),
            LogText::escape(_previousRelay1).c_str());
        VESK_LOG_INFO("current2: %s, prev2: %s\n", LogText::escape(relay2).c_str(),
            LogText::escape(_previousRelay2).c_str());
    }
    if (relay1 == _previousRelay1 && relay2 == _previousRelay2)
        return;
    VESK_LOG_INFO("BUTTON CHANGED: NEWER!\n");
    if (_pGpioInfoStore)
        _pGpioInfoStore->touchLastGpioUpdateTimestamp();
    _previousRelay1 = relay1;
    _previousRelay2 = relay2;
}

void SmartSocketAtTiny24::collectDataRelay(const std::string& relay1, const std::string& relay2, bool force)
{
    VESK_LOG_INFO("collectDataRelay\n");
    if (relay1 == _energyRelay1 && relay2 == _energyRelay2 && !force)
        return;
    _energyRelay1 = relay1;
    _energyRelay2 = relay2;
    writeEnergyCsv({ { buttonTextIdConst::btn0, relay1 == GuiConst::textTrue ? 1 : 0 },
        { buttonTextIdConst::btn1, relay2 == GuiConst::textTrue ? 1 : 0 } });
}

// ---- network LEDs, board buttons, fan, buzzer, error blink, outputs -------

int SmartSocketAtTiny24::onPropertyUpdateAccessPointStarted(int /*signalId*/)
{
    if (_pBlinkingLed)
        _pBlinkingLed->set(kErrorLedOn);
    _networkState = 0;
    return 1;
}

int SmartSocketAtTiny24::onPropertyUpdateAccessPointStopped(int /*signalId*/)
{
    if (_pBlinkingLed)
        _pBlinkingLed->set(kErrorLedOff);
    _networkState = 4;
    return 1;
}

int SmartSocketAtTiny24::onPropertyUpdateWorkStationStarted(int /*signalId*/)
{
    if (_pBlinkingLed) {
        _pBlinkingLed->set(kWifiLedOn);
        if (_networkState != 1)
            startTimeout(kTimerStatusLed, 60000);
    }
    _networkState = 1;
    return 1;
}

int SmartSocketAtTiny24::onPropertyUpdateWorkStationStopped(int /*signalId*/)
{
    if (_pBlinkingLed)
        _pBlinkingLed->set(kWifiLedOff);
    return 1;
}

int SmartSocketAtTiny24::onPropertyUpdateTouchButtonEnabled(int /*signalId*/)
{
    if (!_pButton)
        return 1;
    VESK_LOG_INFO("ENABLE BUTTONS\n");
    _pButton->setPhysButtonsEnabled(true);
    return 1;
}

int SmartSocketAtTiny24::onPropertyUpdateTouchButtonDisabled(int /*signalId*/)
{
    if (!_pButton)
        return 1;
    VESK_LOG_INFO("DISABLE BUTTONS\n");
    _pButton->setPhysButtonsEnabled(false);
    return 1;
}

int SmartSocketAtTiny24::onPropertyUpdateFanEnabled(int /*signalId*/)
{
    if (!_pClient || !_pFan)
        return 1;
    bool enable = false;
    _pGpioInfoStore->getFanEnabled(enable);
    VESK_LOG_INFO("onPropertyUpdateFanEnabled enableFan=%d\n", enable ? 1 : 0);
    if (!enable) {
        _pFan->setEnabled(false);
        _fanStarted = false;
        return 1;
    }
    if (_fanStarted) {
        _fanStarted = false;
        return 1;
    }
    _fanStarted = true;
    _pFan->setEnabled(true);
    JsonSystemInfo info;
    _pClient->getSystemInfoStore()->getDeviceInfoText(info);
    const int cpuTemperature = info.getCPUTemperature();
    VESK_LOG_INFO("onPropertyUpdateFanEnabled cpuTemperature=%d\n", cpuTemperature);
    if (cpuTemperature > 79)
        _pFan->setSpeedLevel(5);
    else if (cpuTemperature > 69)
        _pFan->setSpeedLevel(3);
    else if (cpuTemperature <= 60)
        _pFan->setEnabled(false);
    else
        _pFan->setSpeedLevel(1);
    return 1;
}

int SmartSocketAtTiny24::onPropertyUpdateBuzzerEnabled(int /*signalId*/)
{
    if (!_pClient)
        return 1;
    bool enable = false;
    _pGpioInfoStore->getBuzzerEnabled(enable);
    VESK_LOG_INFO("onPropertyUpdateBuzzerEnabled enableBuzzer=%d\n", enable ? 1 : 0);
    if (_pBlinkingLed)
        _pBlinkingLed->set(enable ? kBuzzerOn : kBuzzerOff);
    return 1;
}

int SmartSocketAtTiny24::onShowErrorNotificationOnLed(int /*signalId*/)
{
    VESK_LOG_INFO("onShowErrorNotificationOnLed\n");
    startTimeout(kTimerErrorBlink, 1000);
    return 1;
}

void SmartSocketAtTiny24::blinkErrorLed()
{
    if (_networkState != 1)
        return;
    if (++_blinkStep > 59) {
        _blinkStep = 0;
        cancelTimeout(kTimerErrorBlink);
        if (_pBlinkingLed)
            _pBlinkingLed->set(kErrorLedOff);
        return;
    }
    if (_blinkPhase == 0) {
        startTimeout(kTimerErrorBlink, 1000);
        _blinkPhase = 1;
        if (_pBlinkingLed)
            _pBlinkingLed->set(kErrorLedOn);
    } else {
        startTimeout(kTimerErrorBlink, 4000);
        _blinkPhase = 0;
        if (_pBlinkingLed)
            _pBlinkingLed->set(kErrorLedOff);
    }
}

int SmartSocketAtTiny24::getMcp23017Settings(std::string& portA, std::string& portB)
{
    if (!_pClient)
        return 0;
    SensorDataInfoStore* store = _pClient->getSensorDataInfoStore();
    store->getMcp23017PortA(portA);
    store->getMcp23017PortB(portB);
    return 1;
}

int SmartSocketAtTiny24::getMcp4725Voltage(std::string& voltage)
{
    if (!_pClient)
        return 0;
    double volts = 0.0;
    _pClient->getSensorDataInfoStore()->getMcp4725Volt(volts);
    GeneralUtils::doubleToString(2, volts, voltage);
    return 1;
}
