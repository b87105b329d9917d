/*
 * Converts clipboard blocks to and from the named types that programs exchange. Going out,
 * ExchangeTypes lists the types a set of copied blocks can give and ExportType builds the bytes of
 * one when it is asked for. Coming in, FormatsOfTypes turns offered types into formats,
 * TypeForFormat picks the type to request and ImportType makes a new global block from the answer.
 * Nothing is kept between calls, so the clipboard can import without holding its lock.
 */
#include "platform/user/ClipboardExchange.h"

#include <cstring>

#include "platform/display/Display.h"
#include "platform/display/TextCodes.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/user/Clipboard.h"

namespace kn::user {

namespace {

// Images from other programs larger than this are refused.
constexpr int kMaxImageSide = 16384;
// 256 MiB, held against the pixel bytes of a DIB and against the whole DIB made from a PNG.
constexpr size_t kMaxImageBytes = size_t(256) << 20;

// In order of preference: TypeForFormat returns the first one on offer, so UTF-8 wins over STRING,
// which is Latin-1.
const char* const kTextTypes[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "text/plain"};
const char* const kRegisteredPrefix = "application/x-kinovia-";

// Put together byte by byte, low byte first, so p needs no alignment. The top byte is made
// unsigned before the shift to keep it out of an int's sign bit.
uint32_t Rd32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int32_t RdS32(const uint8_t* p) {
    return static_cast<int32_t>(Rd32(p));
}
uint16_t Rd16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void Wr32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Wr16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

const ClipboardCopy* FindFormat(const std::vector<ClipboardCopy>& formats, UINT format) {
    for (const ClipboardCopy& c : formats)
        if (c.format == format)
            return &c;
    return nullptr;
}

std::string TextOf(const ClipboardCopy& c) {
    // The block may be larger than its text or lack the closing zero, so the search stops at the
    // block's end.
    size_t n = strnlen(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
    return std::string(reinterpret_cast<const char*>(c.bytes.data()), n);
}

// Where the pixels of a packed DIB begin; 0 when its header is damaged or the
// block cannot hold its pixels.
size_t DibBitsOffset(const std::vector<uint8_t>& dib, int* width, int* height) {
    // The fixed header fields read below lie within these 40 bytes.
    if (dib.size() < 40)
        return 0;
    uint32_t headerSize = Rd32(dib.data());
    int32_t w = RdS32(dib.data() + 4), h = RdS32(dib.data() + 8);
    uint16_t bits = Rd16(dib.data() + 14);
    uint32_t compression = Rd32(dib.data() + 16);
    uint32_t used = Rd32(dib.data() + 32);
    // A negative height means a top-down image. INT32_MIN has to be ruled out before std::abs,
    // which cannot represent its positive value.
    if (headerSize < 40 || headerSize > dib.size() || w <= 0 || h == 0 || h == INT32_MIN ||
        w > kMaxImageSide || std::abs(h) > kMaxImageSide)
        return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    if (compression != BI_RGB && compression != BI_BITFIELDS)
        return 0;
    // A count of zero means the full table for 1, 4 or 8 bits, so 4 bits give 16 colours; deeper
    // images then have no table.
    size_t colours = used ? used : bits <= 8 ? (size_t(1) << bits) : 0;
    if (colours > 256)
        return 0;
    // With a 40-byte header the three colour masks follow it as 12 extra bytes; larger headers
    // contain them. An 8-bit image with a full table has its pixels at 40 + 256 * 4 = 1064.
    size_t offset = headerSize + colours * 4 + (compression == BI_BITFIELDS && headerSize == 40 ? 12 : 0);
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, which round up to 3 words or
    // 12 bytes.
    size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
    size_t need = stride * size_t(std::abs(h));
    // The offset is compared with the size first, since the unsigned subtraction would otherwise
    // wrap round.
    if (need > kMaxImageBytes || offset > dib.size() || dib.size() - offset < need)
        return 0;
    *width = w;
    *height = std::abs(h);
    return offset;
}

// The pixels of a packed DIB, drawn by the drawing layer.
bool SurfaceOfDib(const std::vector<uint8_t>& dib, kn::Surface* out) {
    int w = 0, h = 0;
    size_t offset = DibBitsOffset(dib, &w, &h);
    if (!offset)
        return false;
    BITMAPINFO top{};
    top.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    top.bmiHeader.biWidth = w;
    // A negative height puts the top row first, so pixel (x, y) is at y * w + x in the loop below;
    // 32-bit rows need no padding.
    top.bmiHeader.biHeight = -h;
    top.bmiHeader.biPlanes = 1;
    top.bmiHeader.biBitCount = 32;
    top.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &top, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits)
        return false;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    int lines = SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                                  static_cast<UINT>(h), dib.data() + offset,
                                  reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);
    // Drawing may still be queued, and it must be finished before the section's memory is read
    // directly.
    GdiFlush();
    *out = kn::Surface(w, h, 0);
    const auto* px = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out->SetPixel(x, y, px[size_t(y) * w + x] & 0xFFFFFF);
    // The section must be out of the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
    return lines > 0;
}

// A 24-bit bottom-up packed DIB of a surface.
std::vector<uint8_t> DibOfSurface(const kn::Surface& s) {
    std::vector<uint8_t> dib;
    // Rounds a row up to a multiple of four: 5 pixels take 15 bytes and become 16.
    size_t stride = (size_t(s.Width()) * 3 + 3) & ~size_t(3);
    dib.reserve(40 + stride * s.Height());
    Wr32(dib, 40);
    Wr32(dib, static_cast<uint32_t>(s.Width()));
    Wr32(dib, static_cast<uint32_t>(s.Height()));
    Wr16(dib, 1);
    Wr16(dib, 24);
    Wr32(dib, BI_RGB);
    Wr32(dib, static_cast<uint32_t>(stride * s.Height()));
    Wr32(dib, 3780); // 96 pixels per inch
    Wr32(dib, 3780);
    Wr32(dib, 0);
    Wr32(dib, 0);
    // A positive height in the header means the bottom row is stored first.
    for (int y = s.Height() - 1; y >= 0; --y) {
        const uint32_t* row = s.Row(y);
        for (int x = 0; x < s.Width(); ++x) {
            // The low byte of a pixel is blue, so this writes the blue, green, red order a DIB
            // uses.
            dib.push_back(static_cast<uint8_t>(row[x]));
            dib.push_back(static_cast<uint8_t>(row[x] >> 8));
            dib.push_back(static_cast<uint8_t>(row[x] >> 16));
        }
        for (size_t pad = size_t(s.Width()) * 3; pad < stride; ++pad)
            dib.push_back(0);
    }
    return dib;
}

HGLOBAL BlockOf(const void* data, size_t size) {
    // A movable block of size zero would come back without memory, so empty data gets one byte.
    // The caller owns the block.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!mem)
        return nullptr;
    if (void* p = GlobalLock(mem)) {
        if (size)
            std::memcpy(p, data, size);
        GlobalUnlock(mem);
    }
    return mem;
}

bool IsWave(const std::vector<uint8_t>& b) {
    // The RIFF size counts what follows the first 8 bytes, so a 44-byte block may state at most
    // 36. Testing for 12 bytes first keeps the reads and the subtraction in range.
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
           std::memcmp(b.data() + 8, "WAVE", 4) == 0 && Rd32(b.data() + 4) <= b.size() - 8;
}

bool HasType(const std::vector<std::string>& types, const std::string& t) {
    for (const std::string& x : types)
        if (x == t)
            return true;
    return false;
}

} // namespace

std::string ToLf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a carriage return directly before a line feed is dropped; a lone one stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

std::string ToCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // A line feed that already has its carriage return is left alone, so mixed text such as
        // "a\nb\r\n" gets just one added.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

std::vector<std::string> ExchangeTypes(const std::vector<ClipboardCopy>& formats) {
    std::vector<std::string> types;
    for (const ClipboardCopy& c : formats) {
        if (c.format == CF_TEXT) {
            types.insert(types.end(), {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"});
        } else if (c.format == CF_DIB) {
            types.insert(types.end(), {"image/png", "image/bmp"});
        } else if (c.format == CF_WAVE) {
            types.push_back("audio/x-wav");
        } else if (!c.name.empty()) {
            // Other formats travel under their registered name; one without a name is not offered.
            types.push_back(kRegisteredPrefix + c.name);
        }
    }
    return types;
}

bool ExportType(const std::vector<ClipboardCopy>& formats, const std::string& type,
                std::vector<uint8_t>* out) {
    if (type == "UTF8_STRING" || type == "text/plain;charset=utf-8" || type == "STRING") {
        const ClipboardCopy* c = FindFormat(formats, CF_TEXT);
        if (!c)
            return false;
        std::string text = kn::Utf8OfText(ToLf(TextOf(*c)));
        if (type == "STRING")
            text = kn::Latin1OfUtf8(text);
        out->assign(text.begin(), text.end());
        return true;
    }
    if (type == "image/png" || type == "image/bmp") {
        const ClipboardCopy* c = FindFormat(formats, CF_DIB);
        if (!c)
            return false;
        if (type == "image/bmp") {
            int w = 0, h = 0;
            size_t offset = DibBitsOffset(c->bytes, &w, &h);
            if (!offset)
                return false;
            out->clear();
            out->push_back('B');
            out->push_back('M');
            Wr32(*out, static_cast<uint32_t>(14 + c->bytes.size()));
            Wr32(*out, 0);
            // The pixel offset counts from the start of the file, so the 14 bytes of the file
            // header are added: a 24-bit image without a colour table gives 14 + 40 = 54.
            Wr32(*out, static_cast<uint32_t>(14 + offset));
            out->insert(out->end(), c->bytes.begin(), c->bytes.end());
            return true;
        }
        kn::Surface s;
        return SurfaceOfDib(c->bytes, &s) && kn::EncodePng(s, out);
    }
    if (type == "audio/x-wav") {
        const ClipboardCopy* c = FindFormat(formats, CF_WAVE);
        if (!c)
            return false;
        *out = c->bytes;
        return true;
    }
    if (type.compare(0, std::strlen(kRegisteredPrefix), kRegisteredPrefix) == 0) {
        std::string name = type.substr(std::strlen(kRegisteredPrefix));
        for (const ClipboardCopy& c : formats)
            if (!c.name.empty() && c.name == name) {
                *out = c.bytes;
                return true;
            }
    }
    return false;
}

std::vector<UINT> FormatsOfTypes(const std::vector<std::string>& types,
                                 UINT (*registered)(const char* name)) {
    std::vector<UINT> formats;
    // Several types can mean one format, as UTF8_STRING and STRING both mean CF_TEXT. Each format
    // is listed once because EnumClipboardFormats finds its place by value and would go round in
    // circles on a repeat.
    auto add = [&](UINT f) {
        for (UINT x : formats)
            if (x == f)
                return;
        formats.push_back(f);
    };
    for (const std::string& t : types) {
        for (const char* text : kTextTypes)
            if (t == text)
                add(CF_TEXT);
        if (t == "image/png" || t == "image/bmp")
            add(CF_DIB);
        if (t == "audio/x-wav" || t == "audio/wav")
            add(CF_WAVE);
        // The bare prefix without a name is passed over, and so is a name for which the callback
        // returns 0.
        if (t.compare(0, std::strlen(kRegisteredPrefix), kRegisteredPrefix) == 0 &&
            t.size() > std::strlen(kRegisteredPrefix))
            if (UINT f = registered(t.c_str() + std::strlen(kRegisteredPrefix)))
                add(f);
    }
    return formats;
}

std::string TypeForFormat(UINT format, const std::string& name, const std::vector<std::string>& types) {
    if (format == CF_TEXT) {
        for (const char* t : kTextTypes)
            if (HasType(types, t))
                return t;
        return "";
    }
    if (format == CF_DIB)
        return HasType(types, "image/png") ? "image/png" : HasType(types, "image/bmp") ? "image/bmp" : "";
    if (format == CF_WAVE)
        return HasType(types, "audio/x-wav") ? "audio/x-wav" : HasType(types, "audio/wav") ? "audio/wav" : "";
    // The types are searched for the very name ExchangeTypes would build, so case matters here.
    if (!name.empty() && HasType(types, kRegisteredPrefix + name))
        return kRegisteredPrefix + name;
    return "";
}

// Returns a new block that the caller must free or hand on, or null when the data is refused or
// memory runs out.
HGLOBAL ImportType(UINT format, const std::string& type, const std::vector<uint8_t>& bytes) {
    if (format == CF_TEXT) {
        std::string text(bytes.begin(), bytes.end());
        text = text.substr(0, strnlen(text.c_str(), text.size()));
        // Latin-1 text is kept as the suite keeps text: in UTF-8.
        if (type == "STRING") {
            std::string utf8;
            for (unsigned char c : text) {
                if (c < 0x80) {
                    utf8 += static_cast<char>(c);
                } else {
                    // Latin-1 codes from 0x80 up become two UTF-8 bytes: 0xE9 gives 0xC3 and 0xA9.
                    utf8 += static_cast<char>(0xC0 | (c >> 6));
                    utf8 += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            text = utf8;
        }
        text = ToCrLf(text);
        // The extra byte takes in the closing zero that readers of CF_TEXT rely on.
        return BlockOf(text.c_str(), text.size() + 1);
    }
    if (format == CF_DIB) {
        if (type == "image/bmp") {
            if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M')
                return nullptr;
            // A packed DIB is a bitmap file without its 14-byte file header. The rest is checked
            // before it becomes a block.
            std::vector<uint8_t> dib(bytes.begin() + 14, bytes.end());
            int w = 0, h = 0;
            if (!DibBitsOffset(dib, &w, &h))
                return nullptr;
            return BlockOf(dib.data(), dib.size());
        }
        kn::Surface s;
        if (!kn::DecodePng(bytes.data(), bytes.size(), s, kMaxImageSide, kMaxImageBytes / 4))
            return nullptr;
        std::vector<uint8_t> dib = DibOfSurface(s);
        if (dib.size() > kMaxImageBytes)
            return nullptr;
        return BlockOf(dib.data(), dib.size());
    }
    if (format == CF_WAVE) {
        if (!IsWave(bytes))
            return nullptr;
        return BlockOf(bytes.data(), bytes.size());
    }
    // Registered formats pass through unchecked and unchanged; empty data still gives a one-byte
    // block, not null.
    return BlockOf(bytes.data(), bytes.size());
}

} // namespace kn::user
