#ifndef VESK_TESTS_SUPPORT_PROCESSMEMORY_H
#define VESK_TESTS_SUPPORT_PROCESSMEMORY_H

#include <string>
#include <sys/types.h>

// A number field of a file of /proc/<pid>/ ("smaps_rollup", "Pss:" in kB); -1
// when absent.
long procValue(pid_t pid, const std::string& file, const std::string& field);

// A number field of /proc/<pid>/status ("VmRSS:" in kB, "Threads:"); -1 when absent.
long statusValue(pid_t pid, const std::string& field);

// How far a memory test lets a process grow, in kB, given the bound of a
// plain build: the address sanitizer keeps freed memory in quarantine.
long allowedGrowthKb(long plainKb);

#endif
