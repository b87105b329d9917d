#pragma once
// The converter's document: the edit list. An edit list is a list of input
// files and two ordered lists of blocks, one for video and one for audio. A
// block cuts a stretch of quants (frames of a video block, samples of an
// audio block, 1/8000 s of a silence) out of one file; processing plays the
// video blocks one after another as the output's picture and the audio
// blocks as its sound. A video and an audio block may be linked to each
// other (each names the other's index). The unit keeps the lists, their
// links and their totals, and maps positions between quants and seconds; it
// knows nothing of the screen.
//
// Paths are compared exactly: on this system "a.avi" and "A.avi" are two
// files.

#include <bit>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "converter/engine/formats/UniFile.h"
#include "platform/base/Types.h"

namespace framemill {

// The file index of a silence block.
constexpr LONG kMMSilence = -12345;

// Units of the position lookups.
constexpr LONG kMMUnitQuants = 0;
constexpr LONG kMMUnitSeconds = 1;

// Kind filters of MMFile_GetIndexByName.
constexpr LONG kMMFilesSingle = 0;
constexpr LONG kMMFilesSequence = 1;
constexpr LONG kMMFilesAny = 2;

// One input file.
struct QMMFileInfo {
    std::string shortName; // the file name without its folder (at most 255 characters)
    QUniInfo info;
};

// One block. Session files store the record byte for byte, so its layout is
// a file format (little-endian, no padding).
struct QMMBlockInfo {
    LONG fileIndex;    // index in the file list; kMMSilence for silence, any negative: no file
    LONG inQuant;      // first quant, 0-based within the file
    LONG outQuant;     // last quant, inclusive
    LONG totalQuants;  // quants of the whole source (the length of a silence)
    double freq;       // quants per second
    BOOL linked;       // -1 when linked to a block of the other list
    LONG link;         // the partner's index in the other list, or the unset mark
    double silenceLen; // seconds of a silence block
    // Calculated from the fields above; a loaded record's values are replaced.
    double startTime; // seconds from the start of the source to the in point
    double endTime;   // to the end of the out quant
    double totalTime; // length of the whole source
};
static_assert(std::endian::native == std::endian::little, "the block record is little-endian");
static_assert(sizeof(QMMBlockInfo) == 64);
static_assert(offsetof(QMMBlockInfo, freq) == 16);
static_assert(offsetof(QMMBlockInfo, linked) == 24);
static_assert(offsetof(QMMBlockInfo, silenceLen) == 32);
static_assert(offsetof(QMMBlockInfo, totalTime) == 56);

struct QMMFileList {
    std::vector<std::unique_ptr<QMMFileInfo>> items;
};

struct QMMBlockList {
    std::vector<std::unique_ptr<QMMBlockInfo>> items; // in playing order
    QMMFileList* files = nullptr;
    LONG totalQuants = 0; // sum of out - in + 1
    double totalTime = 0; // sum of endTime - startTime
};

struct QMMEditList {
    QMMFileList* files = nullptr;
    QMMBlockList* video = nullptr;
    QMMBlockList* audio = nullptr;
};

// Edit list.
void MMInit(QMMEditList& list);
void MMDone(QMMEditList& list);
void MMRemoveUnusedFiles(QMMEditList& list);

// File list.
void MMFile_Init(QMMFileList*& files);
void MMFile_Done(QMMFileList*& files);
// Mode 0 a single file, 1 detect a numbered image sequence, 2 one whose
// numbers may be negative. The item's index, or the unset mark when the
// file cannot be used.
LONG MMFile_Add(QMMFileList& files, const std::string& path, LONG sequenceMode);
LONG MMFile_AddFromList(QMMFileList& destination, const QMMFileList& source, LONG index);
void MMFile_Delete(QMMFileList& files, LONG index);
LONG MMFile_GetIndexByName(const QMMFileList& files, const std::string& path, LONG kindFilter);
std::string MMFile_GetShortNameByIndex(const QMMFileList& files, LONG index);
QMMFileInfo* MMFile_GetPtrByIndex(const QMMFileList& files, LONG index);
LONG MMFile_GetCount(const QMMFileList& files);

// Block lists.
void MMBlock_Init(QMMBlockList*& list, QMMFileList* files);
void MMBlock_Done(QMMBlockList*& list);
QMMBlockInfo* MMBlockP_Alloc();
void MMBlockP_Free(QMMBlockInfo*& block);
bool MMBlockP_IsFile(const QMMBlockInfo& block);
LONG MMBlock_GetCount(const QMMBlockList& list);
// Inserts before index (clamped into the list) and takes ownership.
void MMBlock_Insert(QMMBlockList& list, LONG index, QMMBlockInfo* block);
void MMBlock_InsertQuick(QMMBlockList& list, LONG index, QMMBlockInfo* block);
void MMBlock_InsertQuickFinish(QMMBlockList& list);
void MMBlock_Update(QMMBlockList& list, LONG index);
void MMBlock_Delete(QMMBlockList& list, LONG first, LONG count);
void MMBlock_ChangeFreq(QMMBlockList& list, LONG first, LONG count, bool updateTotals, double freq);
void MMBlock_UpdateLinksAfterInsert(QMMBlockList& list, LONG position, LONG count);
void MMBlock_UpdateLinksAfterDelete(QMMBlockList& list, LONG position, LONG count);
double MMBlock_GetFirstItem(const QMMBlockList& list, LONG index, LONG unit);
double MMBlock_GetLastItem(const QMMBlockList& list, LONG index, LONG unit);
LONG MMBlock_GetBlockIndex(const QMMBlockList& list, LONG unit, double position);
void MMBlock_GetBlockInfo(const QMMBlockList& list, LONG unit, double position, LONG& fileIndex,
                          LONG& fileQuant);
// The time walk: the block that holds the time, the quant within its file
// and the overall quant (the total walked when no block holds it).
void MMBlock_GetBlockByTime(const QMMBlockList& list, double seconds, LONG& blockIndex, LONG& fileQuant,
                            LONG& overallQuant);
double MMBlock_GetTimeByQuant(const QMMBlockList& list, LONG quant);
LONG MMBlock_GetQuantByTime(const QMMBlockList& list, double seconds);
QMMBlockInfo* MMBlock_GetPtrByIndex(const QMMBlockList& list, LONG index);
// The texts of one row of the block display, each cut to its capacity.
void MMBlock_GetNameData(const QMMBlockList& list, LONG index, LONG unit, std::string& length,
                         size_t lengthCapacity, std::string& start, size_t startCapacity, std::string& name,
                         size_t nameCapacity);
void MMBlock_Copy(QMMBlockList& destination, QMMFileList& destinationFiles, LONG destinationIndex, LONG count,
                  LONG sourceFirst, const QMMFileList& sourceFiles, const QMMBlockList& source);
LONG MMBlock_GetFileByName(const QMMBlockList& list, const QMMFileList& files, const std::string& path);

} // namespace framemill
