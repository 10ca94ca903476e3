#include "common/HttpLibraryPool.h"

#include <pplx/threadpool.h>

#include <exception>
#include <mutex>

void HttpLibraryPool::start(size_t threads)
{
    static std::once_flag once;
    std::call_once(once, [threads] {
        try {
            crossplat::threadpool::initialize_with_threads(threads);
        } catch (const std::exception&) {
            // Already started by an earlier use of the library.
        }
    });
}
