/*
 * Names the label ids of two buttons, btn0 and btn1, whose zero-based numbers correspond to ids
 * 0603 and 0604.
 */
#ifndef VESK_RECORDS_BUTTONTEXTIDCONST_H
#define VESK_RECORDS_BUTTONTEXTIDCONST_H

#include <string>

// Labels of the two physical buttons.
class buttonTextIdConst {
public:
    virtual ~buttonTextIdConst() = default;

    static inline const std::string btn0 { "Text_id_setup_0603" };
    static inline const std::string btn1 { "Text_id_setup_0604" };
};

#endif
