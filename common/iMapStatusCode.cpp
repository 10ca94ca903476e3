/*
 * Looks a status code up, resetting the text first so no earlier result lingers.
 */
#include "common/iMapStatusCode.h"

std::string iMapStatusCode::getText(int code)
{
    _text = "unknow";
    auto it = _codes.find(code);
    if (it != _codes.end())
        _text = it->second;
    return _text;
}
