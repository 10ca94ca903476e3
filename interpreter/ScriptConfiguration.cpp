/*
 * Creates the one shared configuration on first use and guards its texts with a single mutex. The
 * accessors are generated by a macro, a getter and a setter for each text.
 */
#include "interpreter/ScriptConfiguration.h"

namespace {
std::atomic<ScriptConfiguration*> gInstance { nullptr };
std::mutex gCreateMutex;
}

ScriptConfiguration* ScriptConfiguration::getInstance()
{
    ScriptConfiguration* instance = gInstance.load();
    if (instance)
        return instance;
    std::lock_guard<std::mutex> lock(gCreateMutex);
    // Tested again under the lock: another thread may have created the instance between the first
    // test and the lock, and a second one would split the settings.
    if (!gInstance.load())
        gInstance = new ScriptConfiguration();
    return gInstance.load();
}

// The getters return a copy made under the lock, so a caller's text cannot change when another
// thread sets a new one.
#define VESK_TEXT_ACCESSORS(Name, member)                                                                    \
    std::string ScriptConfiguration::get##Name() const                                                       \
    {                                                                                                        \
        std::lock_guard<std::mutex> lock(_mutex);                                                            \
        return member;                                                                                       \
    }                                                                                                        \
    void ScriptConfiguration::set##Name(const std::string& text)                                             \
    {                                                                                                        \
        std::lock_guard<std::mutex> lock(_mutex);                                                            \
        member = text;                                                                                       \
    }

VESK_TEXT_ACCESSORS(Script, _script)
VESK_TEXT_ACCESSORS(ScriptAS, _scriptAS)
VESK_TEXT_ACCESSORS(ScriptML, _scriptML)
VESK_TEXT_ACCESSORS(WeatherData, _weatherData)
