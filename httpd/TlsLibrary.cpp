/*
 * Loads the helper library and then starts CivetWeb's TLS, once per process; the outcome stays in
 * statics that each later call reports again.
 */
#include "httpd/TlsLibrary.h"

#include <civetweb.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace {

const char kCompatLibrary[] = "libveskssl.so";

std::string programFolder()
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the text is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return "";
    std::string text(path, static_cast<size_t>(length));
    return text.substr(0, text.rfind('/'));
}

} // namespace

bool TlsLibrary::load(std::string& why)
{
    static std::once_flag once;
    static bool available = false;
    static std::string reason;
    // Concurrent callers wait here until the first has finished, so the statics are read below
    // without a lock.
    std::call_once(once, [] {
        // Next to the program first, then the library path.
        void* handle = ::dlopen((programFolder() + "/" + kCompatLibrary).c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (handle == nullptr)
            handle = ::dlopen(kCompatLibrary, RTLD_NOW | RTLD_GLOBAL);
        if (handle == nullptr) {
            const char* error = ::dlerror();
            reason = std::string("cannot load ") + kCompatLibrary + ": " + (error ? error : "");
        }
        // Asked even when the helper did not load: CivetWeb's answer alone decides the result, so
        // why can hold a text although load() returns true.
        unsigned features = mg_init_library(MG_FEATURES_TLS);
        available = (features & MG_FEATURES_TLS) != 0;
        if (!available && reason.empty())
            reason = "CivetWeb could not load libssl";
    });
    why = reason;
    return available;
}
