/*
 * Reads registry strings and creates or deletes file type verbs. Every read ends in RegReadStr,
 * which asks for the size before the data; RegGetString adds opening and closing the key around
 * it. Both verb procedures build their path from the same cleaned type, so a verb is deleted under
 * the key it was created in.
 */
#include "converter/engine/base/regwrap.h"

#include <vector>

#include "converter/engine/base/Errors.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Registry.h"

namespace framemill {

namespace {

// The path without the leading "\" that names the root.
std::string Relative(const std::string& path) {
    size_t start = 0;
    while (start < path.size() && path[start] == '\\')
        ++start;
    return path.substr(start);
}

// A file type without surrounding blanks and trailing "\" characters.
std::string CleanType(const std::string& type) {
    auto trim = [](std::string s) {
        size_t first = s.find_first_not_of(' ');
        if (first == std::string::npos)
            return std::string();
        return s.substr(first, s.find_last_not_of(' ') - first + 1);
    };
    std::string s = trim(type);
    while (!s.empty() && s.back() == '\\')
        s.pop_back();
    return trim(s);
}

bool SetDefault(HKEY key, const std::string& text) {
    // The size counts the terminating zero, which belongs to REG_SZ data.
    return RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

} // namespace

std::string RegReadStr(HKEY key, const std::string& valueName, const std::string& defaultValue) {
    TraceScope trace("regwrap.RegReadStr");
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return defaultValue;
    // The extra byte gives even a value of size 0 a buffer to read into.
    std::vector<BYTE> data(size + 1, 0);
    DWORD got = size;
    if (RegQueryValueEx(key, valueName.c_str(), nullptr, &type, data.data(), &got) != ERROR_SUCCESS)
        return defaultValue;
    std::string text(reinterpret_cast<const char*>(data.data()), got < data.size() ? got : data.size());
    // Cuts the stored terminator and whatever follows it; a value stored without one is kept
    // whole.
    size_t end = text.find('\0');
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

std::string RegGetString(HKEY root, const std::string& keyPath, const std::string& valueName) {
    TraceScope trace("regwrap.RegGetString");
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, Relative(keyPath).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    std::string text = RegReadStr(key, valueName, std::string());
    RegCloseKey(key);
    return text;
}

std::string RegFileTypeGet(const std::string& extension) {
    TraceScope trace("regwrap.RegFileTypeGet");
    return RegGetString(HKEY_CLASSES_ROOT, "\\" + extension, "");
}

void RegFileCmdCreate(const std::string& fileType, const std::string& verb, const std::string& caption,
                      const std::string& commandLine) {
    TraceScope trace("regwrap.RegFileCmdCreate");
    std::string type = CleanType(fileType);
    if (type.empty() || verb.empty())
        return;
    HKEY verbKey = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, (type + "\\shell\\" + verb).c_str(), 0, nullptr,
                       REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &verbKey, nullptr) != ERROR_SUCCESS)
        return;
    // The command is written only once the caption is stored. A failure from here on leaves the
    // verb key in place, and it is closed in either case.
    if (SetDefault(verbKey, caption)) {
        HKEY commandKey = nullptr;
        if (RegCreateKeyEx(verbKey, "Command", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &commandKey, nullptr) == ERROR_SUCCESS) {
            SetDefault(commandKey, commandLine);
            RegCloseKey(commandKey);
        }
    }
    RegCloseKey(verbKey);
}

void RegFileCmdDelete(const std::string& fileType, const std::string& verb) {
    TraceScope trace("regwrap.RegFileCmdDelete");
    std::string type = CleanType(fileType);
    // Deletion takes the whole tree, so a path without a type or verb must not get that far: it
    // would name a key above the verb.
    if (type.empty() || verb.empty())
        return;
    RegDeleteTree(HKEY_CLASSES_ROOT, (type + "\\shell\\" + verb).c_str());
}

} // namespace framemill
