// Text objects filled from files: plain text, and the test for RTF.

#include <string>

#include "platform/kernel/TextFile.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CView.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CObjText.h"

namespace {

// Appends a plain-text file to a text object chunk by chunk, and tells an RTF file by its opening
// characters. The import turns line breaks into carriage returns while it gathers bytes, inserts
// each chunk at the end of the text, and relinks the outlines once after the last insertion. Its
// result comes from the counts of chunks that went in and that failed.
constexpr int kModule = 19335;
constexpr size_t kChunk = 1024;

// Continuation bytes a UTF-8 lead byte announces; 0 for any other byte.
int Trail(int lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return 0;
}

} // namespace

int CObjText::fnTextFileToObject(const CString& path, const CzFont& font, CView* view) {
    kn::TextFile file;
    if (!file.Open(path)) {
        c32SetDLLErrInfo(nullptr, 4003, 2, kModule, 1, 0);
        return 0;
    }
    CClientDC dc(view);
    std::string chunk;
    int inserted = 0, failed = 0;
    // An empty chunk counts as done, so an empty file ends with 1.
    auto flush = [&] {
        if (chunk.empty())
            return true;
        bool ok = fnInsertString(CString(chunk.data(), static_cast<int>(chunk.size())), font,
                                 m_Text.fnGetCharNo(), &dc) != 0;
        chunk.clear();
        ok ? ++inserted : ++failed;
        return ok;
    };
    bool lastOk = true;
    for (int c; (c = file.Get()) != EOF;) {
        if (c == '\r' || c == '\n') {
            chunk += '\r';
        } else {
            chunk += static_cast<char>(c);
            // A multi-byte sequence stays whole in one chunk.
            for (int k = Trail(c); k > 0; --k) {
                int next = file.Get();
                if (next == EOF)
                    break;
                // A byte that does not continue the sequence goes back to the main loop, which may
                // need it as a line break or a new lead byte.
                if ((next & 0xC0) != 0x80) {
                    file.Unget(next);
                    break;
                }
                chunk += static_cast<char>(next);
            }
        }
        if (chunk.size() >= kChunk && !(lastOk = flush()))
            break;
    }
    if (lastOk)
        lastOk = flush();
    file.Close();
    // A failed chunk stops the reading, but those inserted before it still need their outlines.
    if (lastOk || inserted > 0)
        fnRelinkWholePath();
    if (!failed)
        return 1;
    return inserted > 0 ? 2 : 0;
}

BOOL gfnIfRTFFile(const CString& path) {
    kn::TextFile file;
    if (!file.Open(path)) {
        c32SetDLLErrInfo(nullptr, 4003, 2, kModule, 3, 0);
        return FALSE;
    }
    int c;
    // Only spaces are passed over; a tab or a line break here makes the test fail.
    while ((c = file.Get()) == ' ')
        ;
    const char* opening = "{\\rtf";
    for (int i = 0; i < 5; ++i, c = file.Get())
        if (c != static_cast<unsigned char>(opening[i]))
            return FALSE;
    return TRUE;
}
