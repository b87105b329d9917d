#pragma once
// File lists. The versatile file list (".vfl") holds one line per block:
// the path, then "|vIn=", "|vLen=", "|vFPS=", "|aIn=", "|aLen=" with the
// block's video range (counted from 1), frame rate and audio range. The
// simple list (".lst") holds the paths alone. Lines end with CR LF; lines
// ending with a bare LF are read as well.

#include <functional>
#include <string>

#include "platform/base/Types.h"

namespace framemill {

// One row between the list unit and its callback.
struct QVFLRec {
    std::string name;
    BOOL multiFrame = 0; // on import: the video length is above 1
    LONG row = 0;        // 0-based
    LONG videoIn = 0;    // first frame (0-based) or the unset mark
    LONG videoLength = 0;
    double frameRate = 0; // or the unset real
    LONG audioIn = 0;
    LONG audioLength = 0;
    void* userData = nullptr;
};

// Answers false when there is no further row (export) or to stop (import).
using QVFLCallback = std::function<bool(QVFLRec& row)>;

// The list text of the rows the callback fills, the fields only with
// fullRows set.
void VFLExport(bool fullRows, const QVFLCallback& callback, std::string& text);
// Parses the text; names without a folder are taken inside folder.
void VFLImport(const std::string& text, const std::string& folder, const QVFLCallback& callback,
               void* userData);

std::string _VFLGetStr(const std::string& line, const std::string& key);
LONG _VFLGetInt(const std::string& line, const std::string& key, LONG defaultValue);
double _VFLGetFloat(const std::string& line, const std::string& key, double defaultValue);
// The shortest decimal that reads back as the same rate ("25", "29.97").
std::string VFLRateText(double rate);

} // namespace framemill
