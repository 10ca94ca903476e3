#ifndef VESK_SUPERVISORS_RESOURCECHECKS_H
#define VESK_SUPERVISORS_RESOURCECHECKS_H

#include <cstdint>
#include <string>

class SyncInfo;
class SystemdWatchdog;

// The resource manager's process state.
extern SystemdWatchdog* pSystemdWatchdog;
extern SyncInfo* pSyncInfo;

// MemTotal and MemFree of "/proc/meminfo" in kilobytes.
bool getMemInfo(unsigned long& total, unsigned long& free);
// Free memory in percent, -1 when unreadable.
double getMemFreePercent();
// Size and space available to unprivileged users of the file system at path, in bytes.
bool getDiskInfo(const std::string& path, uint64_t& total, uint64_t& available);
// Free share of the root file system in percent, -1 when unreadable.
double getDiskFreePercent();
// Whole degrees Celsius of the CPU; -1 when the sensor file cannot be
// opened, -2 when it cannot be read.
int getCpuTemperature();

// The periodic check: reboots on low memory, clears the journal on a full
// disk, publishes the system information as text 5, drives the fan and
// powers off on over-temperature, clearing running then.
void checkResources(bool& running);

#endif
