/*
 * Fetches texts by id from the resource library and formats them through fixed stack buffers, so a
 * longer text is cut at 1023 or 2047 characters.
 */
#include "paintapp/document/FrbStrings.h"

#include <cstdarg>
#include <cstdio>

#include "platform/suite/fbrc/Fbrc.h"
#include "platform/user/Resources.h"

std::string FrbString(UINT nId) {
    char buf[1024] = {};
    LoadString(Get_FBRC_InstanceHandle(), nId, buf, int(sizeof buf));
    return buf;
}

std::string FrbFormat(UINT nId, ...) {
    std::string fmt = FrbString(nId);
    char buf[2048] = {};
    va_list args;
    va_start(args, nId);
    std::vsnprintf(buf, sizeof buf, fmt.c_str(), args);
    va_end(args);
    return buf;
}
