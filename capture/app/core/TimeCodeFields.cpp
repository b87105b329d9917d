// Time code field rules.

#include "capture/app/core/TimeCodeFields.h"

#include <cctype>
#include <cstdio>

namespace capdesk {

// Decides what text typed into a time code field counts as, and corrects values that break a rule.
// ReadTimeCodeFieldText only parses and applies no upper limit; the limits come from
// TimeCodeFieldLimit and take effect in CorrectTimeCodeFields, which edits the caller's array in
// place and returns a bit for each field it changed.
int TimeCodeFieldLimit(int field, int rate) {
    switch (field) {
    case 0: return 100;
    case 1:
    case 2: return 60;
    default: return rate > 0 ? rate : 30;
    }
}

TimeCodeFieldEntry ReadTimeCodeFieldText(const std::string& text, int old) {
    TimeCodeFieldEntry e;
    // Needs a digit after the minus sign; a lone "-" falls through to the "00" case below.
    if (text.size() > 1 && text[0] == '-' && std::isdigit(static_cast<unsigned char>(text[1]))) {
        e.value = old;
        e.rewrite = TwoDigits(old);
        e.restored = true;
        return e;
    }
    if (text.empty())
        return e;
    if (!std::isdigit(static_cast<unsigned char>(text[0]))) {
        e.rewrite = "00";
        return e;
    }
    int value = 0;
    for (char ch : text) {
        if (!std::isdigit(static_cast<unsigned char>(ch)))
            return e;  // digits followed by something else count as 0
        value = value * 10 + (ch - '0');
    }
    e.value = value;
    return e;
}

unsigned CorrectTimeCodeFields(int values[4], int field, bool dropFrame, int rate) {
    unsigned changed = 0;
    if (dropFrame && values[1] % 10 != 0 && values[2] == 0 && (values[3] == 0 || values[3] == 1)) {
        values[3] = 2;
        changed |= 1u << 3;
    }
    if (field >= 0 && field < 4) {
        const int limit = TimeCodeFieldLimit(field, rate);
        if (values[field] >= limit) {
            // Only the field that took the new value is limited: at rate 25, 30 frames become 24
            // and bit 3 is set.
            values[field] = limit - 1;
            changed |= 1u << field;
        } else if (values[field] < 0) {
            values[field] = 0;
            changed |= 1u << field;
        }
    }
    return changed;
}

std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace capdesk
