#pragma once
// Internal: icons and cursors are images of 32-bit colours with a mask
// (mask 1 = the screen shows through; with mask 1 a colour other than black
// inverts the screen, as the platform's AND/XOR icons do).

#include <cstdint>
#include <vector>

#include "platform/user/UserTypes.h"

namespace kn::user {

struct IconImage {
    int width = 0;
    int height = 0;
    bool isIcon = true;
    POINT hotspot{};
    std::vector<uint32_t> colour; // 0x00RRGGBB, top-down
    std::vector<uint8_t> mask;    // 1 = transparent, top-down
    bool shared = false;
    WORD standard = 0; // the IDC_* or IDI_* number of a standard shape
};

HICON CreateIconObject(IconImage image);
const IconImage* LookupIcon(HICON icon);
// Decodes one icon or cursor image of a resource or file (a DIB with doubled
// height); false when the data is damaged.
bool DecodeIconImage(const BYTE* data, size_t size, bool cursor, IconImage* out);

} // namespace kn::user
