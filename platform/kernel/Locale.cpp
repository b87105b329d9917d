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
