#include "platform/kernel/Locale.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>

#include "platform/kernel/Errors.h"

namespace {

// The numeric text of the environment's locale (or of "C").
std::string NumericItem(LCID locale, nl_item item) {
    const char* fallback = item == RADIXCHAR ? "." : "";
    if (locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT)
        return fallback;
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (!numeric)
        return fallback;
    std::string value = nl_langinfo_l(item, numeric);
    freelocale(numeric);
    if (item == RADIXCHAR && value.empty())
        value = fallback;
    return value;
}

} // namespace

int GetLocaleInfo(LCID locale, LCTYPE type, LPSTR buffer, int size) {
    std::string value;
    switch (type & ~LOCALE_NOUSEROVERRIDE) {
    case LOCALE_SDECIMAL:
        value = NumericItem(locale, RADIXCHAR);
        break;
    case LOCALE_STHOUSAND:
        value = NumericItem(locale, THOUSEP);
        break;
    default:
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const int needed = static_cast<int>(value.size()) + 1;
    if (size == 0)
        return needed;
    if (!buffer || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, value.c_str(), static_cast<size_t>(needed));
    return needed;
}

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR buffer, int size) {
    return GetLocaleInfo(locale, type, buffer, size);
}

namespace {

std::string Piece(LPCSTR text, int length) {
    if (length < 0)
        return text;
    size_t n = 0;
    while (n < size_t(length) && text[n])
        ++n;
    return std::string(text, n);
}

void FoldCase(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

} // namespace

int CompareString(LCID locale, DWORD flags, LPCSTR a, int lengthA, LPCSTR b, int lengthB) {
    if (!a || !b) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & ~NORM_IGNORECASE) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    std::string left = Piece(a, lengthA), right = Piece(b, lengthB);
    if (flags & NORM_IGNORECASE) {
        FoldCase(left);
        FoldCase(right);
    }
    int order = 0;
    locale_t collate = nullptr;
    if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT)
        collate = newlocale(LC_COLLATE_MASK, "", static_cast<locale_t>(nullptr));
    if (collate) {
        order = strcoll_l(left.c_str(), right.c_str(), collate);
        freelocale(collate);
    } else {
        order = std::strcmp(left.c_str(), right.c_str());
    }
    return order < 0 ? CSTR_LESS_THAN : order > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

int CompareStringA(LCID locale, DWORD flags, LPCSTR a, int lengthA, LPCSTR b, int lengthB) {
    return CompareString(locale, flags, a, lengthA, b, lengthB);
}
