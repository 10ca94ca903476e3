#pragma once

#include <atomic>
#include <mutex>
#include <string>

// What the callbacks keep for the worker: the three stored scripts and the
// weather data (still base64, as read from their files) and the switches.
class ScriptConfiguration {
public:
    static ScriptConfiguration* getInstance();

    std::string getScript() const;
    std::string getScriptAS() const;
    std::string getScriptML() const;
    std::string getWeatherData() const;
    void setScript(const std::string& text);
    void setScriptAS(const std::string& text);
    void setScriptML(const std::string& text);
    void setWeatherData(const std::string& text);

    std::atomic<bool> blocklyEnabled { false };
    std::atomic<bool> asEnabled { false };
    std::atomic<bool> mlEnabled { false };

    bool anyEnabled() const { return blocklyEnabled || asEnabled || mlEnabled; }

private:
    ScriptConfiguration() = default;

    mutable std::mutex _mutex;
    std::string _script;
    std::string _scriptAS;
    std::string _scriptML;
    std::string _weatherData;
};
