#pragma once
// The session file's container: a 150-byte header followed by chunks, each
// a 16-byte chunk header and its items; an item is a 4-byte length and that
// many bytes. All integers little-endian.
//
// A session is written under a temporary name in the same folder and
// replaces the named file only when it is complete, so that a failed save
// leaves the previous file as it was. Reading checks every length against
// what remains of its chunk and of the file. Every operation traps its
// failures and answers false instead.

#include <bit>
#include <cstddef>
#include <string>

#include "platform/base/Types.h"

namespace framemill {

constexpr DWORD kSesFileId = 0x42E576F7;
constexpr LONG kSesHeaderSize = 150;
constexpr LONG kSesChunkHeaderSize = 16;

// Chunk ids.
constexpr LONG kSesChunkVideo = 2;
constexpr LONG kSesChunkAudio = 3;
constexpr LONG kSesChunkOptic = 4;
constexpr LONG kSesChunkOutput = 5;

#pragma pack(push, 1)
struct QSesHeader {
    DWORD id;
    DWORD headerSize;
    DWORD version;
    char appName[128]; // zero-terminated, at most 127 characters
    char date[10];     // "yyyy-mm-dd", no terminator
};
struct QSesChunkHeader {
    LONG id;
    LONG headerSize;
    LONG count;
    LONG dataSize;
};
#pragma pack(pop)
static_assert(std::endian::native == std::endian::little, "session records are little-endian");
static_assert(sizeof(QSesHeader) == kSesHeaderSize);
static_assert(offsetof(QSesHeader, appName) == 12);
static_assert(offsetof(QSesHeader, date) == 140);
static_assert(sizeof(QSesChunkHeader) == kSesChunkHeaderSize);

struct QSesWriter {
    LONG file = 0;
    bool open = false;
    std::string path;     // the file the session replaces
    std::string tempPath; // where it is written
    LONGLONG chunkPos = 0;
    QSesChunkHeader chunk{};
};

struct QSesReader {
    LONG file = 0;
    bool open = false;
    LONGLONG fileSize = 0;
    LONGLONG position = 0;  // of the next read
    LONGLONG chunkEnd = 0;  // the end of the current chunk's items
    LONGLONG nextChunk = 0; // where the chunk after it begins
};

void SesInitHeader(QSesHeader& header, DWORD id, DWORD version, const std::string& appName);
bool SesCreate(QSesWriter& writer, const std::string& path, const QSesHeader& header);
bool SesBeginChunk(QSesWriter& writer, LONG chunkId);
bool SesWriteItem(QSesWriter& writer, const void* data, LONG length, bool counted);
bool SesEndChunk(QSesWriter& writer);
// Completes the file: closes it and puts it in place of the named file.
bool SesClose(QSesWriter& writer);
// Closes and deletes an unfinished file; the named file stays as it was.
void SesAbandon(QSesWriter& writer);

bool SesReadHeader(const std::string& path, QSesHeader& header);
bool SesOpen(QSesReader& reader, const std::string& path, QSesHeader& header);
bool SesNextChunk(QSesReader& reader, QSesChunkHeader& chunk);
// One item of the current chunk: data is a new tracked block (null for an
// empty item) that the caller frees.
bool SesLoadChunkData(QSesReader& reader, BYTE*& data, LONG& length);
bool SesSkipChunk(QSesReader& reader);
void SesCloseRead(QSesReader& reader);

} // namespace framemill
