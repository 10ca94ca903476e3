// vesk-manager: the central manager service of the hub.
#include "platform/manager/ManagerService.h"

#include <cstdlib>
#include <glib.h>
#include <string>
#include <unistd.h>

namespace {

// The folder with seeds/ and catalogues/: the program's own folder when
// installed, else this source folder.
std::string dataDir()
{
    char exe[4096];
    // readlink() does not end its result with a zero byte, so the string is built from the
    // returned length. On failure it returns -1 and the compiled-in folder is used.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<size_t>(n));
        // Cuts the program's name: "/opt/hub/vesk-manager" becomes "/opt/hub", which is accepted
        // only if "/opt/hub/seeds" is a folder.
        dir.erase(dir.rfind('/'));
        if (g_file_test((dir + "/seeds").c_str(), G_FILE_TEST_IS_DIR))
            return dir;
    }
    return VESK_MANAGER_DATA_DIR;
}

} // namespace

int main(int argc, char** argv)
{
    gchar* state = nullptr;
    gchar* seed = nullptr;
    gchar* catalogues = nullptr;
    // Central timers follow the hub's VESK_TIME_SCALE unless told otherwise.
    gdouble timeScale = 1.0;
    if (const char* scale = std::getenv("VESK_TIME_SCALE")) {
        // Reads a decimal point whatever the locale. Text that is not a number gives 0 and, like a
        // negative value, is ignored, leaving the scale at 1.
        const double value = g_ascii_strtod(scale, nullptr);
        if (value > 0.0)
            timeScale = value;
    }
    gboolean holdReady = FALSE;
    gint journalLimit = 10000;
    // Parsing writes straight into these variables, and an absent option leaves its variable
    // untouched. So --time-scale wins over the environment, and a null string afterwards means
    // that the option was not given.
    GOptionEntry entries[] = {
        { "state", 0, 0, G_OPTION_ARG_FILENAME, &state,
            "State database (default under VESK_ROOT; empty: in memory only)", "FILE" },
        { "seed", 0, 0, G_OPTION_ARG_FILENAME, &seed, "Seed file with the factory values", "FILE" },
        { "catalogues", 0, 0, G_OPTION_ARG_FILENAME, &catalogues, "Folder of the text-id catalogues", "DIR" },
        { "time-scale", 0, 0, G_OPTION_ARG_DOUBLE, &timeScale,
            "Factor on timer periods (default VESK_TIME_SCALE, else 1)", "X" },
        { "hold-ready", 0, 0, G_OPTION_ARG_NONE, &holdReady, "Start without readiness (item 0)", nullptr },
        { "journal-limit", 0, 0, G_OPTION_ARG_INT, &journalLimit,
            "Signals the test journal keeps (default 10000)", "N" },
        { nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr },
    };
    GOptionContext* context = g_option_context_new("- the hub's central manager service");
    g_option_context_add_main_entries(context, entries, nullptr);
    GError* error = nullptr;
    if (!g_option_context_parse(context, &argc, &argv, &error)) {
        g_printerr("vesk-manager: %s\n", error->message);
        g_error_free(error);
        g_option_context_free(context);
        return 2;
    }
    g_option_context_free(context);
    // Checked before the cast to size_t below, which would turn -1 into a huge limit.
    if (journalLimit < 0) {
        g_printerr("vesk-manager: the journal limit must not be negative\n");
        return 2;
    }
    // Written as a negated comparison so that NaN is refused too; "timeScale <= 0.0" would let it
    // through.
    if (!(timeScale > 0.0)) {
        g_printerr("vesk-manager: the time scale must be above 0\n");
        return 2;
    }

    const char* root = std::getenv("VESK_ROOT");
    ManagerService::Options options;
    // The pointer is tested, not the text, so an explicitly empty --state stays empty instead of
    // taking the default. With VESK_ROOT=/srv/hub and no option the path is
    // /srv/hub/var/lib/vesk-manager/state.db, and the legacy file is state.json beside it.
    options.statePath = state ? state : std::string(root ? root : "") + "/var/lib/vesk-manager/state.db";
    // The JSON state file of earlier versions, in the database's folder.
    if (!options.statePath.empty()) {
        gchar* folder = g_path_get_dirname(options.statePath.c_str());
        options.legacyStatePath = std::string(folder) + "/state.json";
        g_free(folder);
    }
    options.seedPath = seed ? seed : dataDir() + "/seeds/mirad-socket.json";
    options.catalogueDir = catalogues ? catalogues : dataDir() + "/catalogues";
    options.timeScale = timeScale;
    options.holdReady = holdReady;
    options.journalLimit = static_cast<size_t>(journalLimit);
    // GLib allocated these strings for the options; they can go now because the paths above were
    // built as strings of their own.
    g_free(state);
    g_free(seed);
    g_free(catalogues);

    ManagerService service(options);
    return service.run();
}
