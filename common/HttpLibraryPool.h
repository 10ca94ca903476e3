#ifndef VESK_COMMON_HTTPLIBRARYPOOL_H
#define VESK_COMMON_HTTPLIBRARYPOOL_H

#include <cstddef>

// The HTTP library's (cpprestsdk) shared thread pool. Left alone, the
// library starts 40 threads at its first task; a program with a few
// requests or one connection in flight needs few.
namespace HttpLibraryPool {

// Starts the pool with the given number of threads, once per process, before
// the first use of the library. Later calls change nothing, nor does a call
// after the library has started its pool. Some of the library's tasks wait
// for others of the pool (a closing connection joins its network thread, a
// client destroyed in a task waits for its close): two threads at least.
void start(size_t threads);

} // namespace HttpLibraryPool

#endif
