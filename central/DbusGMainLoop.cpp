/*
 * Keeps one GLib main loop turning on a thread of its own and lets another thread end it. The
 * state goes from Created through Started and Running to Stopped, or straight from Started to
 * Stopped when destroyed early, and each change is made under _mutex. It does not go back, so a
 * stopped object cannot be started again; destroyInstance followed by getInstance gives a fresh
 * one.
 */
#include "central/DbusGMainLoop.h"

DbusGMainLoop* DbusGMainLoop::instance = nullptr;

DbusGMainLoop* DbusGMainLoop::getInstance()
{
    if (!instance)
        instance = new DbusGMainLoop();
    return instance;
}

void DbusGMainLoop::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

DbusGMainLoop::~DbusGMainLoop()
{
    {
        // Started but not yet in run(): run() will find nothing to do.
        std::lock_guard<std::mutex> lock(_mutex);
        if (_state == Started) {
            _state = Stopped;
            g_main_loop_unref(_pLoop);
            _pLoop = nullptr;
        }
    }
    stop();
    join();
}

int DbusGMainLoop::start()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_state != Created)
            return 0;
        _pLoop = g_main_loop_new(nullptr, FALSE);
        // Set before the thread starts, because run() gives up unless it finds Started.
        _state = Started;
    }
    return Thread::start();
}

int DbusGMainLoop::run()
{
    GMainLoop* loop = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_state != Started)
            return 0;
        _state = Running;
        // This second reference keeps the loop alive after stop() drops the one in _pLoop. The
        // mutex is released before the loop blocks, since stop() needs it.
        loop = g_main_loop_ref(_pLoop);
    }
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}

bool DbusGMainLoop::isRunning() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _state == Running;
}

int DbusGMainLoop::state() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _state;
}

void DbusGMainLoop::stop()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_state != Running)
        return;
    _state = Stopped;
    // A quit that comes before g_main_loop_run is lost; the idle source
    // repeats it from inside the loop.
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        g_main_loop_ref(_pLoop), reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
    g_source_attach(source, g_main_loop_get_context(_pLoop));
    // The context now holds the source.
    g_source_unref(source);
    g_main_loop_quit(_pLoop);
    g_main_loop_unref(_pLoop);
    _pLoop = nullptr;
}
