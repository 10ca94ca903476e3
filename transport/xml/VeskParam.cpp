/*
 * Owns the raw pointers pushed into the list: a null is ignored, clear() deletes each one, and the
 * destructor goes through clear().
 */
#include "transport/xml/VeskParam.h"

#include <cstdio>

VeskParamList::~VeskParamList()
{
    clear();
}

void VeskParamList::push(VeskParam* param)
{
    if (param)
        list.push_back(param);
}

void VeskParamList::clear()
{
    for (VeskParam* param : list)
        delete param;
    list.clear();
}

void VeskParamList::print() const
{
    for (const VeskParam* param : list)
        std::printf("%s : %s\n", param->getParamID().c_str(), param->getUIName().c_str());
}
