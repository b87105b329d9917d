// The kit's stream formats and its template data.

#include <cstring>

#include "platform/codecs/asfkit/AsfKit.h"
#include "platform/base/Bytes.h"
#include "platform/mm/MmSystem.h"

namespace asfkit {
namespace {

// Holds the fixed list of encoding profiles and converts template settings between TemplateData
// and a flat area of kTemplateBytes bytes. WriteTemplate and ReadTemplate both walk kFields, so
// one table sets the layout for the two directions. An encoder takes a copy of a listed profile by
// index, but only after Init.
constexpr DWORD kVersion = 1;
constexpr DWORD kWmv2 = mmioFOURCC('W', 'M', 'V', '2');
constexpr DWORD kMp43 = mmioFOURCC('M', 'P', '4', '3');

struct Field {
    size_t offset;
    size_t size;
    std::string TemplateData::*text;
};
// Each offset is the previous offset plus size, after two 4-byte numbers: 8 + 256 = 264, 264 + 256
// = 520. Sizes include a closing zero.
const Field kFields[] = {{8, 256, &TemplateData::title},
                         {264, 256, &TemplateData::author},
                         {520, 256, &TemplateData::copyright},
                         {776, 64, &TemplateData::rating},
                         {840, 480, &TemplateData::description}};
static_assert(840 + 480 == kTemplateBytes, "the template data fills its area");

} // namespace

const std::vector<Profile>& Profiles() {
    // The position here is the index that templates store, so reordering entries changes what a
    // saved template selects.
    static const std::vector<Profile> profiles = {
        {"Video for broadband, frame size of the source",
         "WMV2 video at 768 Kbps and stereo audio at 128 Kbps, "
         "for local playback and fast networks.",
         kWmv2, 768000, 0, 0, 10, true, 44100, 2, 128000},
        {"Video for the web, 320 x 240", "WMV2 video at 256 Kbps and stereo audio at 64 Kbps.", kWmv2, 256000,
         320, 240, 8, true, 44100, 2, 64000},
        {"Video for modems, 160 x 120",
         "MPEG-4 version 3 video at 32 Kbps and mono audio at 16 Kbps, for 56 Kbps "
         "dial-up connections.",
         kMp43, 32000, 160, 120, 5, true, 22050, 1, 16000},
        {"Audio only, CD quality", "WMAv2 audio, stereo at 128 Kbps; no video.", 0, 0, 0, 0, 0, true, 44100,
         2, 128000},
    };
    return profiles;
}

void WriteTemplate(const TemplateData& t, BYTE* area) {
    std::memset(area, 0, kTemplateBytes);
    kn::PutLe32(area, kVersion);
    kn::PutLe32(area + 4, static_cast<DWORD>(t.index));
    for (const Field& f : kFields) {
        const std::string& text = t.*(f.text);
        // The area was zeroed first, so copying at most size - 1 bytes leaves a terminator: 600
        // characters of description become 479.
        std::memcpy(area + f.offset, text.data(), std::min(text.size(), f.size - 1));
    }
}

// Clears t before the version check, so a refused area leaves it empty. Version 0 passes, which
// makes an all-zero area a valid blank template. The index is returned unchecked.
bool ReadTemplate(const BYTE* area, TemplateData& t) {
    t = TemplateData{};
    const DWORD version = kn::GetLe32(area);
    if (version != kVersion && version != 0)
        return false;
    t.index = static_cast<int>(kn::GetLe32(area + 4));
    for (const Field& f : kFields) {
        const char* p = reinterpret_cast<const char*>(area + f.offset);
        // strnlen stops at the field's end even when no zero is stored there.
        t.*(f.text) = std::string(p, strnlen(p, f.size));
    }
    return true;
}

bool Encoder::Init(HWND owner) {
    owner_ = owner;
    initialised_ = true;
    return true;
}

// A refused index leaves the earlier choice in place.
bool Encoder::SetProfile(int index) {
    if (!initialised_ || index < 0 || index >= static_cast<int>(Profiles().size()))
        return false;
    profile_ = Profiles()[static_cast<size_t>(index)];
    return true;
}

} // namespace asfkit
