#ifndef VESK_TESTS_SUPPORT_PROCESSMEMORY_H
#define VESK_TESTS_SUPPORT_PROCESSMEMORY_H

#include <string>
#include <sys/types.h>

// A kB field of /proc/<pid>/status ("VmRSS:", "VmHWM:"); -1 when absent.
long statusKb(pid_t pid, const std::string& field);

// How far a memory test lets a process grow, in kB: the address sanitizer
// keeps freed memory in quarantine for a while.
long allowedGrowthKb();

#endif
