/*
 * Shows a piece's positions in a message box and copies a joined stream to a temporary file, as
 * debugging aids switched on from an ini file. The dump goes through the cut list's own
 * positioning and read calls, so the file holds the bytes that those calls deliver.
 */
#include "dshow/clipsource/DebugDump.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>

#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/user/Dialogs.h"

namespace kn::clipsource {

namespace {

constexpr LONG kDumpPiece = 32768;

} // namespace

bool DebugSwitch(const char* key) {
    return GetPrivateProfileInt("PlayBack", key, 0, "QUARRO32.INI") != 0;
}

void ShowPiecePositions(const ClipInfo& clip, const SeekRecord& record) {
    char lines[512];
    std::snprintf(lines, sizeof(lines),
                  "\r\nMark in = %" PRId64 " \r\nMark Out = %" PRId64 " \r\nRead First Pos == %" PRIu64
                  " \r\nRead Last Pos == %" PRIu64 " \r\nLast GOP Pos == %" PRIu64 " \r\n",
                  static_cast<int64_t>(record.markIn), static_cast<int64_t>(record.markOut),
                  static_cast<uint64_t>(record.start), static_cast<uint64_t>(record.end),
                  static_cast<uint64_t>(record.lastGop));
    // Only the numbers go through the fixed buffer; the path is joined as a string, so a long one
    // is not cut off.
    std::string text = clip.path + lines;
    MessageBoxA(nullptr, text.c_str(), clip.video ? "Video" : "Audio", MB_OK);
}

HRESULT DumpStream(MpegCutList* list, const char* announce, const char* fileName, ULONGLONG limit) {
    MessageBoxA(nullptr, announce, "MPG", MB_OK);
    std::ofstream out(TempFolder() + "/" + fileName, std::ios::binary | std::ios::trunc);
    if (!out)
        return E_FAIL;
    std::vector<BYTE> piece(kDumpPiece);
    ULONGLONG total = list->TotalSize(), written = 0;
    limit = std::min(total, limit);
    while (written < limit) {
        LONG got = 0;
        {
            // Positioning and read share the list's one buffer, so both stay under a single lock;
            // it is let go between pieces so that other users of the list get their turn.
            CAutoLock lock(list->StreamLock());
            if (FAILED(list->SetPosition(written)))
                break;
            list->Read(piece.data(), static_cast<LONG>(std::min<ULONGLONG>(kDumpPiece, limit - written)), &got);
        }
        // got starts at 0, so a read that delivers nothing ends the loop, and Size2 then stays
        // below Size1.
        if (got <= 0)
            break;
        out.write(reinterpret_cast<const char*>(piece.data()), got);
        written += static_cast<ULONGLONG>(got);
    }
    out.close();
    // Closing flushes the buffered bytes, so a full disk may show up only here.
    if (!out)
        return E_FAIL;
    char sizes[128];
    std::snprintf(sizes, sizeof(sizes), "Size1 == %" PRIu64 "  Size2 == %" PRIu64 " ", static_cast<uint64_t>(total),
                  static_cast<uint64_t>(written));
    MessageBoxA(nullptr, sizes, "MPG", MB_OK);
    return S_OK;
}

} // namespace kn::clipsource
