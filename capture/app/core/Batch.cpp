// The batch capture list.

#include "capture/app/core/Batch.h"

namespace capdesk {

std::string LowerText(std::string text) {
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return text;
}

}  // namespace capdesk
