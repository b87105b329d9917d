/*
 * Stores settings as text in a private profile file and converts them to and from typed values.
 * PrefsPrepare has to come first: it sets the one file and section that later calls share, whoever
 * makes them. Typed reads fetch text through _PrefsReadStr and parse it; typed writes format a
 * text for _PrefsWriteStr.
 */
#include "converter/engine/base/iniwrap.h"

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/miscprocs.h"
#include "platform/kernel/Profile.h"

namespace framemill {

namespace {

struct PrefsState {
    std::string file;
    std::string section;
};

PrefsState& Prefs() {
    // The object is never deleted, so it stays usable while other static objects are destroyed at
    // exit.
    static PrefsState* state = new PrefsState;
    return *state;
}

bool Prepared() {
    return !Prefs().file.empty() && !Prefs().section.empty();
}

} // namespace

void PrefsPrepare(const std::string& fileName, const std::string& sectionName) {
    Prefs().file = fileName;
    Prefs().section = sectionName;
}

BOOL PrefsFlushCache() {
    return WritePrivateProfileString(nullptr, nullptr, nullptr, Prefs().file.c_str());
}

DWORD _PrefsReadStr(const std::string& key, const std::string& defaultValue, std::string& value) {
    value.clear();
    // The default is not applied here: an unprepared read gives an empty text, which the numeric
    // and boolean readers then turn into their own default.
    if (!Prepared())
        return 0;
    char buffer[1024];
    DWORD n = GetPrivateProfileString(Prefs().section.c_str(), key.c_str(), defaultValue.c_str(), buffer,
                                      sizeof buffer, Prefs().file.c_str());
    value.assign(buffer, n < sizeof buffer ? n : sizeof buffer - 1);
    return n;
}

void _PrefsWriteStr(const std::string& key, const std::string& value) {
    if (Prepared())
        WritePrivateProfileString(Prefs().section.c_str(), key.c_str(), value.c_str(), Prefs().file.c_str());
}

void PrefsReadStr(const std::string& key, std::string& value, const std::string& defaultValue) {
    _PrefsReadStr(key, defaultValue, value);
}

void PrefsReadInt(const std::string& key, LONG& value, LONG defaultValue) {
    std::string text;
    // The empty default makes a missing key look like unparsable text, so StrToIntDef supplies
    // defaultValue for both.
    _PrefsReadStr(key, std::string(), text);
    value = StrToIntDef(text, defaultValue);
}

void PrefsReadFloat(const std::string& key, double& value, double defaultValue) {
    std::string text;
    _PrefsReadStr(key, std::string(), text);
    value = StrToFloatDef(text, defaultValue);
}

void PrefsReadBool(const std::string& key, BOOL& value, BOOL defaultValue) {
    std::string text;
    _PrefsReadStr(key, std::string(), text);
    // Only the first character decides, so "Yes" and "true" also read as true. The default is
    // normalised to -1 or 0 as well.
    char first = text.empty() ? '\0' : text[0];
    if (first >= 'a' && first <= 'z')
        first = static_cast<char>(first - 'a' + 'A');
    if (first == '1' || first == 'T' || first == 'Y')
        value = -1;
    else if (first == '0' || first == 'F' || first == 'N')
        value = 0;
    else
        value = defaultValue ? -1 : 0;
}

void PrefsWriteStr(const std::string& key, const std::string& value) {
    _PrefsWriteStr(key, value);
}

void PrefsWriteInt(const std::string& key, LONG value) {
    _PrefsWriteStr(key, std::to_string(value));
}

void PrefsWriteFloat(const std::string& key, double value) {
    _PrefsWriteStr(key, FloatToStrEx(10, 10, value));
}

void PrefsWriteBool(const std::string& key, BOOL value) {
    _PrefsWriteStr(key, IIfStr(value != 0, "1", "0"));
}

} // namespace framemill
