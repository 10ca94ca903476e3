/*
 * Keeps a JSON record of the relay list and registers, so that a later start can tell what was
 * last applied. loadRecord accepts only a complete record not marked stale; saveRecord replaces it
 * and, on failure, removes or marks the old one so outdated values are not loaded. _applied holds
 * the last record without a separate shown list, while _kept mirrors what is known to be on disk
 * and is empty when that is uncertain. saveShown relies on both to avoid needless writes.
 */
#include "gpio/RelayStateRecords.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "common/FileUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "gpio/VeskButtonSmartSocketAtTiny24.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr const char* kRecordFile = "/opt/vesk/config/relays.state";
constexpr const char* kStaleKey = "RelayRecordStale";

} // namespace

RelayStateRecords::RelayStateRecords(GpioInfoStore* store, DbusManagerClient* client)
    : _store(store)
    , _client(client)
{
}

// Two upper-case hex digits: n = 10 gives "0x0A".
std::string RelayStateRecords::registerKey(int n)
{
    char key[8];
    std::snprintf(key, sizeof key, "0x%02X", n);
    return key;
}

// Without a store the result is an empty string.
std::string RelayStateRecords::readRegister(int n) const
{
    std::string key;
    std::string value;
    if (_store)
        _store->getParamItem(n, key, value);
    return value;
}

void RelayStateRecords::writeRegister(int n, const std::string& value)
{
    if (_store)
        _store->setParamItem(n, registerKey(n), value);
}

RelayStateRecords::Registers RelayStateRecords::readRegisters() const
{
    Registers registers;
    for (int n = 0; n < kRegisters; ++n)
        registers[n] = readRegister(n);
    return registers;
}

// Every index other than 0 reads _button1.
int RelayStateRecords::polled(int index)
{
    return index == 0 ? VeskButtonSmartSocketAtTiny24::_button0 : VeskButtonSmartSocketAtTiny24::_button1;
}

void RelayStateRecords::setDriven(int index, const std::string& state)
{
    if (index == 0 || index == 1)
        _driven[index] = state;
}

std::optional<std::string> RelayStateRecords::driven(int index) const
{
    if (index == 0 || index == 1)
        return _driven[index];
    return std::nullopt;
}

// Works on its own copy; only registers 0 and 1 can be replaced, and each only once a state has
// been set for it.
RelayStateRecords::Registers RelayStateRecords::withDriven(Registers registers) const
{
    for (int index = 0; index < 2; ++index) {
        if (_driven[index])
            registers[index] = *_driven[index];
    }
    return registers;
}

std::string RelayStateRecords::recordPath()
{
    return VeskEnvironment::path(kRecordFile);
}

bool RelayStateRecords::setStale(bool stale)
{
    // _stale changes only after the client has accepted the item, so it never claims a mark that
    // was not stored. An empty value means no mark, which is how loadRecord reads it.
    if (!_client || _client->setItem(kStaleItem, kStaleKey, stale ? "true" : "") != 0)
        return false;
    _stale = stale;
    return true;
}

std::optional<RelayStateRecords::Record> RelayStateRecords::loadRecord()
{
    // Read even without a record: the next save clears a mark found here.
    std::string key;
    std::string value;
    if (_client)
        _client->getItem(kStaleItem, key, value);
    _stale = !value.empty();
    const std::string path = recordPath();
    if (!FileUtils::exists(path.c_str()))
        return std::nullopt;
    if (_stale) {
        VESK_LOG_WARN("relay record %s is out of date: taken as none\n", LogText::escape(path).c_str());
        return std::nullopt;
    }
    std::string text;
    Record record;
    bool whole = FileUtils::readToString(path.c_str(), text);
    if (whole) {
        // Parsing without exceptions turns bad text into a value that is not an object. Each key
        // is checked before it is accessed, because [] on a const object requires the key to
        // exist.
        const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
        whole = json.is_object() && json.contains("list") && json["list"].is_string()
            && json.contains("registers") && json["registers"].is_array()
            && json["registers"].size() == static_cast<size_t>(kRegisters);
        for (int n = 0; whole && n < kRegisters; ++n) {
            whole = json["registers"][n].is_string();
            if (whole)
                record.registers[n] = json["registers"][n].get<std::string>();
        }
        if (whole)
            record.list = json["list"].get<std::string>();
        // Optional: a record without it is whole.
        if (whole && json.contains("shown")) {
            whole = json["shown"].is_string();
            if (whole)
                record.shown = json["shown"].get<std::string>();
        }
    }
    if (!whole) {
        VESK_LOG_WARN(
            "relay record %s is unreadable or cut short: taken as none\n", LogText::escape(path).c_str());
        return std::nullopt;
    }
    return record;
}

bool RelayStateRecords::saveRecord(const Record& record)
{
    nlohmann::json json;
    json["list"] = record.list;
    json["registers"] = record.registers;
    if (record.shown)
        json["shown"] = *record.shown;
    // A record with a shown list differs from the applied one only in what is displayed, so it
    // must not replace _applied.
    if (!record.shown)
        _applied = record;
    // Until the write succeeds the disk content is uncertain; an empty _kept makes the next
    // saveShown try again.
    _kept.reset();
    const std::string path = recordPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!FileUtils::isDirectory(folder.c_str()))
        FileUtils::createDirectories(folder.c_str());
    if (FileUtils::writeStringAtomic(path, json.dump(), 0600)) {
        // Only once the new record is whole: a kill in between leaves a
        // record that the next start takes as none.
        if (_stale && !setStale(false))
            VESK_LOG_WARN("relay record %s written, but its out-of-date mark (item %d) stays\n",
                LogText::escape(path).c_str(), kStaleItem);
        if (_savesFailing)
            VESK_LOG_INFO("relay record %s written again\n", LogText::escape(path).c_str());
        _savesFailing = false;
        _kept = record;
        return true;
    }
    const char* left = "the old one removed";
    // A file that was never there counts as removed. Marking is the fallback for one that cannot
    // be deleted, and an existing mark is not set twice.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        left = (_stale || setStale(true)) ? "the old one marked out of date"
                                          : "the old one could be neither removed nor marked out of date";
    // Only the first failure in a row is logged; the next success reports the recovery.
    if (!_savesFailing)
        VESK_LOG_WARN("relay record %s not written: %s\n", LogText::escape(path).c_str(), left);
    _savesFailing = true;
    return false;
}

void RelayStateRecords::saveShown(const std::string& list)
{
    // Nothing is saved before a record has been applied, or when the disk already shows this list.
    // With "A" applied, "B" is saved as list "A", shown "B"; a second "B" returns here, and "A"
    // then saves a record without a shown list.
    if (!_applied || (_kept && _kept->shown.value_or(_kept->list) == list))
        return;
    Record record = *_applied;
    if (list != record.list)
        record.shown = list;
    saveRecord(record);
}

// Takes over a record without writing it. The shown list is dropped from _applied but stays in
// _kept, which is filled only when the caller says the record is on disk.
void RelayStateRecords::setApplied(const Record& found, bool kept)
{
    _applied = Record { found.list, found.registers, std::nullopt };
    _kept.reset();
    if (kept)
        _kept = found;
}
