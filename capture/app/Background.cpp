// capdesk's workspace background behind the view's picture: a solid colour,
// or a picture file tiled from the top-left corner.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "capture/app/CapDeskApp.h"
#include "platform/gdi/DrawDib.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32file/Z32File.h"

using namespace capdesk;

namespace {

// Turns a picture file into an uncompressed bottom-up bitmap and repeats it across the client
// area. The reader is called twice, first without buffers to learn the size and then with them,
// and the file library passes the pixels to a row callback that places them. The last picture read
// and one drawing handle are kept between paints, until they are freed together.
constexpr int kHeaderBytes = 1064;  // the header and 256 colours
constexpr DWORD kTypeBlackWhite = 64;
// The largest picture taken (its pixels), so that a damaged size cannot ask
// for all the memory there is.
constexpr size_t kMostBytes = 256u << 20;

// The header is followed directly by its colour table in the same vector; empty bits mean that no
// picture is loaded.
struct Picture {
    std::string path;
    std::vector<BYTE> header;
    std::vector<BYTE> bits;
};
Picture g_picture;
HDRAWDIB g_draw = nullptr;

struct RowCopy {
    BYTE* buffer = nullptr;
    size_t rowBytes = 0;
    int height = 0;
    int bits = 0;
};

// Receives a block of rows counted from the top and stores them in the buffer described by lUser.
// Rows or spans outside that buffer are skipped, and reading goes on.
int CALLBACK CopyRows(LPZFREADREQ request, int x, int y, int width, int rows, BYTE** data) {
    auto* copy = reinterpret_cast<RowCopy*>(request->lUser);
    const size_t offset = static_cast<size_t>(x) * static_cast<size_t>(copy->bits) / 8;
    // Rounded up to whole bytes: 5 pixels of 4 bits take (20 + 7) / 8 = 3.
    const size_t bytes = (static_cast<size_t>(width) * static_cast<size_t>(copy->bits) + 7) / 8;
    for (int i = 0; i < rows; ++i) {
        const int row = y + i;
        if (row < 0 || row >= copy->height || offset + bytes > copy->rowBytes)
            continue;
        // Bottom-up, and blue first where a pixel is three bytes.
        BYTE* out = copy->buffer + static_cast<size_t>(copy->height - 1 - row) * copy->rowBytes + offset;
        std::memcpy(out, data[i], bytes);
        if (copy->bits >= 24)
            for (size_t p = 0; p + 2 < bytes; p += 3)
                std::swap(out[p], out[p + 2]);
    }
    return 1;
}

}  // namespace

// Returns the bytes the pixels need, or 0 on failure. With a null buffer or header it only
// measures; otherwise the buffer must hold that many bytes and the header must have room behind it
// for the colour table, up to 256 entries.
int ReadBackgroundBitmap(BYTE* buffer, BITMAPINFOHEADER* header, const std::string& path) {
    HGLOBAL data = zfFileGetFileData(path.c_str(), nullptr);
    if (!data)
        return 0;
    const auto* file = static_cast<const ZFFILEDATA*>(GlobalLock(data));
    // Copied so that it can be used after the unlock; a failed lock leaves zeros, which end as
    // size 0 below.
    const ZFIMAGEDESC image = file ? file->image : ZFIMAGEDESC{};
    GlobalUnlock(data);
    const int bits = static_cast<int>(image.dwBits);
    const bool known = bits == 4 || bits == 8 || bits == 16 || bits == 24;
    // Rows are padded to four bytes: 5 pixels of 24 bits give (120 + 31) / 32 * 4 = 16.
    const size_t rowBytes = known && image.lWidth > 0 ? (static_cast<size_t>(image.lWidth) * bits + 31) / 32 * 4 : 0;
    const size_t size = image.lHeight > 0 ? rowBytes * static_cast<size_t>(image.lHeight) : 0;
    if (size == 0 || size > kMostBytes || !buffer || !header) {
        z32FileFreeFileData(data);
        return size > kMostBytes ? 0 : static_cast<int>(size);
    }
    std::memset(header, 0, sizeof *header);
    header->biSize = sizeof *header;
    header->biWidth = image.lWidth;
    header->biHeight = image.lHeight;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    if (bits <= 8) {
        auto* table = reinterpret_cast<RGBQUAD*>(header + 1);
        const int count = 1 << bits;
        if (image.hPalette) {
            std::vector<PALETTEENTRY> entries(static_cast<size_t>(count));
            const UINT got = GetPaletteEntries(image.hPalette, 0, static_cast<UINT>(count), entries.data());
            for (UINT i = 0; i < got; ++i)
                table[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
        } else if (image.dwDataType == ZF_TYPE_GRAY8) {
            for (int i = 0; i < count; ++i) {
                // Spreads the greys from 0 to 255: with 16 entries the step is 17, so entry 5
                // becomes 85.
                const BYTE v = static_cast<BYTE>(i * 255 / (count - 1));
                table[i] = RGBQUAD{v, v, v, 0};
            }
        } else if (image.dwDataType == kTypeBlackWhite) {
            table[0] = RGBQUAD{0, 0, 0, 0};
            table[1] = RGBQUAD{255, 255, 255, 0};
        }
    }
    // Lives on the stack, so it must outlast the read that calls back into it.
    RowCopy copy{buffer, rowBytes, static_cast<int>(image.lHeight), bits};
    ZFREADREQ request{};
    request.hData = data;
    request.dwMode = ZF_READ_COLOUR;
    request.lUser = reinterpret_cast<LPARAM>(&copy);
    const int read = zfFileRead(&request, CopyRows);
    z32FileFreeFileData(data);
    return read > 0 ? static_cast<int>(size) : 0;
}

int DrawWorkspaceBitmap(HDC dc, const RECT& client) {
    const std::string& path = Cap().program.prefs.bmpFile;
    if (path.empty())
        return 0;
    // The path alone decides, ignoring case, so a file changed under the same name is not read
    // again. After a failed load the bits are empty and the next paint tries anew.
    if (strcasecmp(path.c_str(), g_picture.path.c_str()) != 0 || g_picture.bits.empty()) {
        g_picture = Picture{};
        const int size = ReadBackgroundBitmap(nullptr, nullptr, path);
        if (size <= 0)
            return 0;
        Picture p;
        // 40 bytes of header and 256 x 4 of colours make 1,064; zeros leave unset colours black.
        p.header.assign(kHeaderBytes, 0);
        p.bits.assign(static_cast<size_t>(size), 0);
        if (ReadBackgroundBitmap(p.bits.data(), reinterpret_cast<BITMAPINFOHEADER*>(p.header.data()), path) <= 0)
            return 0;
        p.path = path;
        // Stored only once complete, so a failed second read leaves no half-filled picture.
        g_picture = std::move(p);
    }
    if (!g_draw)
        g_draw = DrawDibOpen();
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(g_picture.header.data());
    const int w = header->biWidth, h = header->biHeight;
    const int clientW = client.right - client.left, clientH = client.bottom - client.top;
    // A side longer than the client is squeezed to fit: 1000 x 500 in an 800 x 600 client becomes
    // 800 x 500 tiles. The minimum of 1 keeps the divisions below from dividing by zero.
    const int tileW = std::max(1, clientW < w ? clientW : w);
    const int tileH = std::max(1, clientH < h ? clientH : h);
    // The inclusive bound covers the remainder: a height of 1,000 with tiles of 300 gives rows at
    // 0, 300, 600 and 900.
    for (int row = 0; row <= clientH / tileH; ++row)
        for (int column = 0; column <= clientW / tileW; ++column)
            DrawDibDraw(g_draw, dc, client.left + column * tileW, client.top + row * tileH, tileW, tileH, header,
                        g_picture.bits.data(), 0, 0, w, h, DDF_BACKGROUNDPAL | DDF_SAME_HDC);
    return 1;
}

// May be called repeatedly; the next paint reads the picture and opens the handle again.
void FreeWorkspaceBitmap() {
    g_picture = Picture{};
    if (g_draw)
        DrawDibClose(g_draw);
    g_draw = nullptr;
}
