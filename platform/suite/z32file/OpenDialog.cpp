/*
 * Shows the open dialog and reports the palette and image format of the chosen file. The extension
 * decides the path: one listed after "||" in the filter leads to the RIFF palette reader, while
 * any other file goes to zfFileGetFileData, whose block is freed again before returning. The
 * palette handed out is a new one in both cases and belongs to the caller. The help data travels
 * through the dialog structure to the hook, which opens the topic when the Help button is pressed.
 */
#include "platform/suite/z32file/OpenDialog.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/User.h"
#include "platform/user/WinHelp.h"

namespace {

constexpr int kModule = 17900;

uint32_t Le32(const BYTE* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The palette of a RIFF palette file: the "data" chunk of the form "PAL ",
// its count checked against the chunk.
HPALETTE ReadPaletteFile(const char* path, DWORD* count) {
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    std::vector<BYTE> bytes(12);
    HPALETTE palette = nullptr;
    if (std::fread(bytes.data(), 1, 12, f) == 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "PAL ", 4) == 0) {
        BYTE header[8];
        while (std::fread(header, 1, 8, f) == 8) {
            const uint32_t size = Le32(header + 4);
            if (std::memcmp(header, "data", 4) != 0) {
                // RIFF chunks are padded to an even length that their size field leaves out: for a
                // chunk of 5 bytes, 6 are skipped.
                if (std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0)
                    break;
                continue;
            }
            // The chunk holds 2 bytes not used here, a 2-byte count and 4 bytes per entry, so 16
            // entries need 4 + 4 * 16 = 68 bytes and 256 need 1028. The size comes from the file
            // and is therefore checked before it sets the buffer.
            if (size < 4 || size > 4 + 4 * 256)
                break;
            std::vector<BYTE> data(size);
            if (std::fread(data.data(), 1, size, f) != size)
                break;
            const int n = data[2] | data[3] << 8;
            if (n < 1 || n > 256 || 4 + 4 * static_cast<uint32_t>(n) > size)
                break;
            std::vector<BYTE> raw(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
            auto* log = reinterpret_cast<LOGPALETTE*>(raw.data());
            log->palVersion = 0x300;
            log->palNumEntries = static_cast<WORD>(n);
            for (int i = 0; i < n; ++i)
                log->palPalEntry[i] = {data[4 + 4 * i], data[5 + 4 * i], data[6 + 4 * i], data[7 + 4 * i]};
            palette = CreatePalette(log);
            *count = static_cast<DWORD>(n);
            break;
        }
    }
    std::fclose(f);
    return palette;
}

// The dialog passes its OPENFILENAMEA with WM_INITDIALOG. The ZFHELPINFO pointer is stored in the
// window at that moment so that the later CDN_HELP notification can find it, and it has to stay
// valid until the dialog closes.
UINT_PTR CALLBACK HelpHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(child, DWLP_USER, reinterpret_cast<const OPENFILENAMEA*>(lParam)->lCustData);
        return TRUE;
    }
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_HELP) {
        const auto* help = reinterpret_cast<const ZFHELPINFO*>(GetWindowLongPtrA(child, DWLP_USER));
        if (help && help->pszHelpFile)
            WinHelpA(GetParent(child), help->pszHelpFile, HELP_CONTEXT, help->dwTopic);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int z32FileShowOpenDlg(HWND hOwner, LPCSTR pszFilter, LPZFOPENRESULT pResult, LPSTR pszName, int nSize,
                       const ZFHELPINFO* pHelp) {
    if (!pszFilter || !pResult || !pszName || nSize < 2) {
        c32SetDLLErrInfo(nullptr, 3200, 2, kModule, 1, 1);
        return -1;
    }
    // Cleared before the dialog opens, so a cancel leaves no stale handle in the result.
    std::memset(pResult, 0, sizeof *pResult);
    // The dialog's filter, and the palette-file extensions after "||".
    std::string all = pszFilter;
    std::string extra;
    const size_t split = all.find("||");
    if (split != std::string::npos) {
        extra = all.substr(split + 2);
        // One bar is kept so that the last pattern gets its own null; the null added below ends
        // the list. "A|*.a||PAL|" becomes A, null, *.a, null, null, with PAL as the palette
        // extension.
        all.resize(split + 1);
    }
    for (char& c : all)
        if (c == '|')
            c = '\0';
    all.push_back('\0');
    std::vector<std::string> paletteExts;
    for (size_t at = 0; at < extra.size();) {
        const size_t bar = extra.find('|', at);
        const std::string ext = extra.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (!ext.empty())
            paletteExts.push_back(ext);
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hOwner;
    ofn.lpstrFilter = all.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = pszName;
    ofn.nMaxFile = static_cast<DWORD>(nSize);
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (pHelp && pHelp->pszHelpFile) {
        ofn.Flags |= OFN_SHOWHELP | OFN_ENABLEHOOK;
        ofn.lpfnHook = HelpHook;
        ofn.lCustData = reinterpret_cast<LPARAM>(pHelp);
    }
    // The buffer also supplies the initial name, so it must be terminated before the dialog reads
    // it.
    pszName[nSize - 1] = '\0';
    if (!GetOpenFileNameA(&ofn))
        return 0;

    const char* dot = std::strrchr(pszName, '.');
    const char* slash = std::strrchr(pszName, '/');
    const bool hasExt = dot && (!slash || dot > slash);
    bool paletteFile = false;
    for (const std::string& ext : paletteExts)
        if (hasExt && _stricmp(dot + 1, ext.c_str()) == 0)
            paletteFile = true;
    if (paletteFile) {
        pResult->hPalette = ReadPaletteFile(pszName, &pResult->dwPaletteCount);
    } else if (HGLOBAL data = zfFileGetFileData(pszName, nullptr)) {
        if (const auto* block = static_cast<const ZFFILEDATA*>(GlobalLock(data))) {
            pResult->dwFormat = block->dwFormat;
            if (block->image.hPalette) {
                // The palette is copied because z32FileFreeFileData deletes the one in the block.
                PALETTEENTRY entries[256];
                const UINT n = GetPaletteEntries(block->image.hPalette, 0, 256, entries);
                std::vector<BYTE> raw(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
                auto* log = reinterpret_cast<LOGPALETTE*>(raw.data());
                log->palVersion = 0x300;
                log->palNumEntries = static_cast<WORD>(n);
                std::memcpy(log->palPalEntry, entries, n * sizeof(PALETTEENTRY));
                pResult->hPalette = n ? CreatePalette(log) : nullptr;
                pResult->dwPaletteCount = pResult->hPalette ? n : 0;
            }
            GlobalUnlock(data);
        }
        z32FileFreeFileData(data);
        // dwFormat was cleared at the start and is filled only from a locked block, so 0 here
        // means that the lock failed.
        if (!pResult->dwFormat)
            return -1;
        return 1;
    } else {
        return -1; // the reader recorded why
    }
    // Only palette files get here. ReadPaletteFile returns null without recording a reason, so the
    // error is recorded now.
    if (!pResult->hPalette) {
        c32SetDLLErrInfo(nullptr, 4005, 2, kModule, 1, 2);
        return -1;
    }
    return 1;
}
