#ifndef VESK_COMMON_HTTPLIBRARYPOOL_H
#define VESK_COMMON_HTTPLIBRARYPOOL_H

#include <cstddef>

// The HTTP library's (cpprestsdk) shared thread pool. Left alone, the
// library starts 40 threads at its first task; a program with a few
// requests or one connection in flight needs few.
namespace HttpLibraryPool {

// Starts the pool with the given number of threads, once per process, before
// the first use of the library. Later calls change nothing, nor does a call
// after the library has started its pool. Some of the library's tasks hold
// their thread while they wait (a closing websocket joins its network
// thread; a client released last in a task waits there for its close, which
// another task of the pool ends): two threads at least.
void start(size_t threads);

} // namespace HttpLibraryPool

#endif
