/*
 * Writes and reads a session file as a header followed by chunks of length-prefixed items. A
 * writer goes through SesCreate, then SesBeginChunk, SesWriteItem and SesEndChunk for each chunk,
 * and ends with SesClose or SesAbandon. A reader goes through SesOpen, then SesNextChunk,
 * SesLoadChunkData and SesSkipChunk, and ends with SesCloseRead. File work that may fail mostly
 * runs inside Trapped, which turns errors into a false result, while the QSesWriter or QSesReader
 * carries the position and totals between calls.
 */
#include "converter/app/files/AppSession.h"

#include <cstring>

#include "converter/app/model/CommonProcs.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"
#include "platform/kernel/Files.h"

namespace framemill {

namespace {

// Runs body as a catching block; false when it failed. The trapped error
// is cleared: the caller answers with its own message.
template <typename Body> bool Trapped(const char* name, Body&& body) {
    bool ok = false;
    MonitoredCatch(name, [&] {
        body();
        ok = true;
    });
    // An error can be recorded without leaving the body early by exception: SesLoadChunkData calls
    // ErrSet and returns, which still sets ok. This check turns that into a failure.
    if (!ErrNone()) {
        ok = false;
        ErrClear();
    }
    return ok;
}

} // namespace

// Clearing the record first pads the name with zeros, and the limit of 127 keeps its last byte as
// terminator. The date may fill its whole field.
void SesInitHeader(QSesHeader& header, DWORD id, DWORD version, const std::string& appName) {
    std::memset(&header, 0, sizeof header);
    header.id = id;
    header.headerSize = kSesHeaderSize;
    header.version = version;
    const size_t length = std::min<size_t>(appName.size(), 127);
    std::memcpy(header.appName, appName.data(), length);
    const std::string date = DateToAnsiStr(NowDateTime());
    std::memcpy(header.date, date.data(), std::min<size_t>(date.size(), sizeof header.date));
}

// Resets the writer, so one that is still open must be closed or abandoned before it is reused. On
// failure the temporary file is already gone and the writer is closed.
bool SesCreate(QSesWriter& writer, const std::string& path, const QSesHeader& header) {
    writer = QSesWriter{};
    writer.path = path;
    writer.tempPath = CreateUniqueFile(path + ".~", ".tmp");
    if (writer.tempPath.empty())
        return false;
    const bool ok = Trapped("AppSession.SesCreate", [&] {
        FOpen(writer.file, writer.tempPath, kFileWrite);
        writer.open = true;
        FWrite(writer.file, &header, kSesHeaderSize);
    });
    if (!ok)
        SesAbandon(writer);
    return ok;
}

// Writes the chunk header with zero totals to reserve its place; SesEndChunk comes back to
// chunkPos with the real ones. Chunks therefore can't be nested.
bool SesBeginChunk(QSesWriter& writer, LONG chunkId) {
    return writer.open && Trapped("AppSession.SesBeginChunk", [&] {
               writer.chunkPos = FPos(writer.file);
               writer.chunk = QSesChunkHeader{chunkId, kSesChunkHeaderSize, 0, 0};
               FWrite(writer.file, &writer.chunk, kSesChunkHeaderSize);
           });
}

// The 4-byte length counts towards dataSize: items of 10 and 0 bytes add 14 + 4 = 18. An item that
// isn't counted adds to the size but not to count, and a negative length is written as an empty
// item.
bool SesWriteItem(QSesWriter& writer, const void* data, LONG length, bool counted) {
    return writer.open && Trapped("AppSession.SesWriteItem", [&] {
               const LONG n = length < 0 ? 0 : length;
               FWrite(writer.file, &n, 4);
               FWrite(writer.file, data, n);
               writer.chunk.dataSize += n + 4;
               if (counted)
                   ++writer.chunk.count;
           });
}

bool SesEndChunk(QSesWriter& writer) {
    return writer.open && Trapped("AppSession.SesEndChunk", [&] {
               const LONGLONG end = FPos(writer.file);
               FSeek(writer.file, writer.chunkPos);
               FWrite(writer.file, &writer.chunk, kSesChunkHeaderSize);
               // Returns to the end, or the next chunk would overwrite this one's items.
               FSeek(writer.file, end);
           });
}

bool SesClose(QSesWriter& writer) {
    if (!writer.open)
        return false;
    bool ok = Trapped("AppSession.SesClose", [&] {
        FClose(writer.file);
        writer.open = false;
    });
    // A pending warning is enough to keep the unfinished file from replacing the named one.
    ok = ok && WarnNone();
    if (ok && !MoveFileEx(writer.tempPath.c_str(), writer.path.c_str(), MOVEFILE_REPLACE_EXISTING))
        ok = false;
    if (!ok)
        SesAbandon(writer);
    return ok;
}

// Closes before deleting, since an open file may refuse deletion. With an empty tempPath there is
// nothing to delete, so a second call does no harm.
void SesAbandon(QSesWriter& writer) {
    if (writer.open) {
        FClose(writer.file);
        writer.open = false;
    }
    if (!writer.tempPath.empty())
        DeleteFile(writer.tempPath.c_str());
    writer.tempPath.clear();
    WarnClear();
}

// Reads without judging: comparing the id and version is up to the caller, as it is after SesOpen.
bool SesReadHeader(const std::string& path, QSesHeader& header) {
    LONG file = 0;
    bool opened = false;
    const bool ok = Trapped("AppSession.SesReadHeader", [&] {
        FOpen(file, path, kFileRead);
        opened = true;
        FRead(file, &header, kSesHeaderSize);
    });
    if (opened)
        FClose(file);
    return ok;
}

bool SesOpen(QSesReader& reader, const std::string& path, QSesHeader& header) {
    reader = QSesReader{};
    const bool ok = Trapped("AppSession.SesOpen", [&] {
        FOpen(reader.file, path, kFileRead);
        reader.open = true;
        reader.fileSize = FSize(reader.file);
        FRead(reader.file, &header, kSesHeaderSize);
        reader.position = kSesHeaderSize;
        // An empty chunk at the first position, 150. Loading an item before SesNextChunk therefore
        // fails, while SesSkipChunk stays at the first chunk.
        reader.chunkEnd = reader.nextChunk = reader.position;
    });
    if (!ok)
        SesCloseRead(reader);
    return ok;
}

// Reads the header at the current position, so the previous chunk must have been read to its end
// or passed with SesSkipChunk. A first chunk at 150 with 18 data bytes has items from 166 and its
// successor at 184.
bool SesNextChunk(QSesReader& reader, QSesChunkHeader& chunk) {
    return reader.open && Trapped("AppSession.SesNextChunk", [&] {
               FSeek(reader.file, reader.position);
               FRead(reader.file, &chunk, kSesChunkHeaderSize);
               reader.position += kSesChunkHeaderSize;
               // The data size counts as unsigned, so that the walk only moves
               // forwards.
               reader.nextChunk = reader.position + static_cast<DWORD>(chunk.dataSize);
               // Items are bounded by the file too, when a chunk claims more than is there.
               reader.chunkEnd = std::min(reader.nextChunk, reader.fileSize);
           });
}

bool SesLoadChunkData(QSesReader& reader, BYTE*& data, LONG& length) {
    data = nullptr;
    length = 0;
    const bool ok = reader.open && Trapped("AppSession.SesLoadChunkData", [&] {
                        LONG n = 0;
                        if (reader.position + 4 > reader.chunkEnd) {
                            ErrSet(kErrFamilyFile, 3);
                            return;
                        }
                        FSeek(reader.file, reader.position);
                        FRead(reader.file, &n, 4);
                        reader.position += 4;
                        // Checked before allocating, so a damaged length can't ask for a huge
                        // block: at position 170 with the end at 184, at most 14 is accepted.
                        if (n < 0 || n > reader.chunkEnd - reader.position) {
                            ErrSet(kErrFamilyFile, 3);
                            return;
                        }
                        if (n > 0) {
                            BYTE* block = nullptr;
                            _memalloc_(block, n, __LINE__, 0, "AppSession.SesLoadChunkData.dataPtr");
                            data = block;
                            FRead(reader.file, block, n);
                            reader.position += n;
                        }
                        length = n;
                    });
    if (!ok) {
        data = nullptr;
        length = 0;
    }
    return ok;
}

// Leaves the chunk from wherever reading stopped in it. False at the last chunk, which makes it
// usable as a loop's end condition.
bool SesSkipChunk(QSesReader& reader) {
    if (!reader.open || reader.nextChunk >= reader.fileSize)
        return false;
    reader.position = reader.nextChunk;
    return true;
}

void SesCloseRead(QSesReader& reader) {
    if (reader.open)
        FClose(reader.file);
    reader.open = false;
}

} // namespace framemill
