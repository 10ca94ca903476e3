#ifndef VESK_GPIO_RELAYSTATERECORDS_H
#define VESK_GPIO_RELAYSTATERECORDS_H

#include <array>
#include <optional>
#include <string>

class DbusManagerClient;
class GpioInfoStore;

// What the hardware daemon knows of the relays, in the four places that hold
// it: the registers (items 900 to 913), the button list (item 604) as this
// daemon last wrote or applied it, the relay poller's last readings, and the
// durable record of the state it last applied and published.
class RelayStateRecords {
public:
    static constexpr int kRegisters = 14;
    using Registers = std::array<std::string, kRegisters>;
    // The button list (compact JSON) and the registers at one moment.
    struct Record {
        std::string list;
        Registers registers;
        // The list the API shows, or is about to show, while this daemon
        // publishes or applies it: set from before the first write that
        // shows or applies it until the record of the state that follows is
        // saved. Unset: the list above.
        std::optional<std::string> shown;
    };

    // The manager's item that marks the record out of date ("true"; empty
    // when it is not).
    static constexpr int kStaleItem = 612;

    // store may be null: no register is then read or written; client may be
    // null: the record cannot then be marked out of date.
    RelayStateRecords(GpioInfoStore* store, DbusManagerClient* client);

    static std::string registerKey(int n);
    std::string readRegister(int n) const;
    void writeRegister(int n, const std::string& value);
    Registers readRegisters() const;

    // Unset until this daemon first wrote or applied a list.
    const std::optional<std::string>& seenList() const { return _seenList; }
    void setSeenList(const std::string& list) { _seenList = list; }

    // The poller's last reading of relay 0 or 1: 0 on, 1 off, 2 none yet.
    static int polled(int index);

    // The state relay 0 or 1 was last switched to or found at by this
    // daemon. The record keeps it in place of the relay's register, so a
    // register that another program wrote and this daemon has not switched
    // yet still counts as changed at the next start.
    void setDriven(int index, const std::string& state);
    // Unset until relay 0 or 1 was first switched or found.
    std::optional<std::string> driven(int index) const;
    Registers withDriven(Registers registers) const;

    // The record kept under the hub's root. None when there is none, when it
    // cannot be read whole or when it is marked out of date (logged once).
    std::optional<Record> loadRecord();
    // Replaces the record whole: a temporary file, flushed, then renamed.
    // When that fails the old record goes, or where it cannot be removed it
    // is marked out of date in the manager's state: it would make the next
    // start take registers this daemon wrote since for another program's
    // switches. The manager's state is what a write while this daemon is
    // down goes to, so the mark holds wherever such a write was
    // acknowledged. The first failure of a run of them is logged, and the
    // save that ends it.
    bool saveRecord(const Record& record);
    // Saves the record of the state last saved, marked with the list that
    // the API shows or is about to show (before the first write that shows
    // or applies it): a start after a kill judges the owner's entries
    // against that list and takes registers that hold what it shows for
    // this daemon's own. Nothing is saved before a record is known (the
    // start's or a save), nor when the record kept already shows the list.
    void saveShown(const std::string& list);
    // The record the start found or took for none: what saveShown marks
    // until the next save.
    void setApplied(const Record& found, bool kept);
    static std::string recordPath();

private:
    bool setStale(bool stale);

    GpioInfoStore* _store;
    DbusManagerClient* _client;
    // Set when the mark was found at the start or set since.
    bool _stale = false;
    // Set from a failed save until one succeeds.
    bool _savesFailing = false;
    std::optional<std::string> _seenList;
    std::array<std::optional<std::string>, 2> _driven;
    // The last record saved or found without a shown list, and the record
    // the file holds (unset when unknown).
    std::optional<Record> _applied;
    std::optional<Record> _kept;
};

#endif
