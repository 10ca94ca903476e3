#ifndef VESK_RECORDS_GUICONST_H
#define VESK_RECORDS_GUICONST_H

#include <string>

// Entry types of the button JSON, boolean and state words.
class GuiConst {
public:
    virtual ~GuiConst() = default;

    static inline const std::string typeButton { "button" };
    static inline const std::string typeAlarm { "alarm" };
    static inline const std::string typeCheckBox { "checkBox" };
    static inline const std::string typeSelectButton { "selectButton" };
    static inline const std::string typeVolumeButton { "typeVolumeButton" };
    // Compared case-insensitively.
    static inline const std::string textTrue { "true" };
    static inline const std::string textFalse { "false" };
    static inline const std::string textNotAvailable { "N.A" };
    static inline const std::string textDisabled { "disabled" };
    static inline const std::string textEnabled { "enabled" };
    static inline const std::string textOff { "off" };
    static inline const std::string textOn { "on" };
    static inline const std::string timeFormat { "00:00:00" };

    // Entries the value list of a "button" and of an "alarm" entry holds.
    static constexpr int sizeValueButton = 1;
    static constexpr int sizeValueAlarm = 3;
};

#endif
