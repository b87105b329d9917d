#pragma once
// The paint program's work file: a compound file beside the base video that
// holds a header, the base-video reference, a preview picture, the frame
// table, cue points, two description texts, the play engine's saved state
// and, per edited frame, a sub-storage with its paint layer and floating
// selection.
//
// Saving over an opened work file is all or nothing per stream: while the
// file is open for update each stream written goes to a twin ("S1" to
// "NS1"), and only a close with commit puts the twins in place of their
// primaries; a close without commit throws them away. A new file is written
// under the final names; when a file of that name exists, the new one is
// built as "~fbfile.tmp" in the same folder and takes the old one's place
// in one rename on a committed close.
//
// Records are little-endian and byte-exact. Image streams are stored raw or
// as chunks (an int32 count and a zlib stream of at most 65280 input bytes).
//
// Failures return 0 and are recorded in the suite's error record: module
// 19611 the stream steps, 19612 the container, 19614 CZCFile itself.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/com/Storage.h"
#include "platform/mfc/CObject.h"
#include "platform/user/UserTypes.h"

#pragma pack(push, 1)

// Header, stream "S1" (176 bytes; older files 88).
struct tagZCFHEADER {
    int32_t nSize;        // 176 (older files 88)
    char szMagic[4];      // "zfrb"
    int32_t nVersion;     // 102 written; below 101 refused
    uint16_t wRateNum;    // frames per second x 1000
    uint16_t wRateDen;    // 1000
    int32_t nWidth;       // frame size
    int32_t nHeight;
    int32_t nFilmColor;   // frames without a base frame: red lowest byte
    int32_t nCueCount;    // records in "S5"
    int32_t nFrames;
    int32_t nFirstFrame;  // the document's frame range
    int32_t nLastFrame;
    int32_t nSelFirst;    // the selected range, -1 when none
    int32_t nSelLast;
    uint16_t wZero52;
    uint16_t wBits;       // 24
    int32_t nZero56;
    int32_t nLastFrameID; // last frame id handed out
    char szPrefix[4];     // frame-storage prefix, "PL"
    int32_t bPreview;     // "S3" holds a preview picture
    int32_t nPreviewWidth;
    int32_t nPreviewHeight;
    int32_t bPreviewCompressed;
    int32_t nPreviewStored;
    int32_t nOnionDirection; // 88: onion skin and area play
    int32_t nOnionFrames;
    int32_t nOnionOpacity;
    int32_t bOnionOn;
    int32_t nAreaBefore;
    int32_t nAreaAfter;
    int32_t nView[7];     // the paint program's view and play settings, kept unchanged
    int32_t nSetting140;
    int32_t bRestoreView; // restore 88..143, 152 and 156 on load
    uint16_t wPaint148[2];
    uint16_t wSegments;   // 20-byte records in "S7"
    uint16_t wZero154;
    int32_t nProjectID;   // project in the preview-file manager, 0 when none
    int32_t nZero160[4];
};
static_assert(sizeof(tagZCFHEADER) == 176, "tagZCFHEADER is 176 bytes");
static_assert(offsetof(tagZCFHEADER, nLastFrameID) == 60 && offsetof(tagZCFHEADER, szPrefix) == 64 &&
                  offsetof(tagZCFHEADER, nOnionDirection) == 88 && offsetof(tagZCFHEADER, nView) == 112 &&
                  offsetof(tagZCFHEADER, bRestoreView) == 144 && offsetof(tagZCFHEADER, wSegments) == 152 &&
                  offsetof(tagZCFHEADER, nProjectID) == 156,
              "tagZCFHEADER layout");
constexpr unsigned ZCF_OLD_HEADER_SIZE = 88;

// Kinds of base.
constexpr int32_t ZCF_BASE_VIDEO = 1;
constexpr int32_t ZCF_BASE_IMAGE = 2;
constexpr int32_t ZCF_BASE_NONE = -999; // film colour only

// Base-video information, stream "S2" (284 bytes).
struct tagZCFBVINFO {
    int32_t nSize; // 284
    int32_t nKind; // ZCF_BASE_*
    int32_t nMarkIn;
    int32_t nMarkOut;
    int32_t nWidth;
    int32_t nHeight;
    char szPath[260];
};
static_assert(sizeof(tagZCFBVINFO) == 284, "tagZCFBVINFO is 284 bytes");

// Frame-id list entry, stream "S4" (20 bytes).
struct tagZCFFRAMEID {
    uint32_t dwFrameID;
    int32_t nBaseFrame;   // -999: none (film colour)
    int32_t nTransparency; // percent, 0 opaque
    int32_t bLayer;
    int32_t bSelect;
};
static_assert(sizeof(tagZCFFRAMEID) == 20, "tagZCFFRAMEID is 20 bytes");

// Layer information, stream "TS1" (16 bytes).
struct tagZCFLAYERINFO {
    int32_t bImageCompressed;
    uint32_t dwImageStored;
    int32_t bMaskCompressed;
    uint32_t dwMaskStored;
};
static_assert(sizeof(tagZCFLAYERINFO) == 16, "tagZCFLAYERINFO is 16 bytes");

// Selection information, stream "TS4" (84 bytes).
struct tagZCFSELECTINFO {
    int32_t nLeft;
    int32_t nTop;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nState[3];  // the paint program's selection state
    int32_t rcA[4];     // 28: left, top, right, bottom
    int32_t rcB[4];     // 44
    int32_t bImage;     // 60: the selection has a floating image ("TS5")
    int32_t nTransparency;
    int32_t bImageCompressed;
    uint32_t dwImageStored;
    int32_t bMaskCompressed;
    uint32_t dwMaskStored;
};
static_assert(sizeof(tagZCFSELECTINFO) == 84, "tagZCFSELECTINFO is 84 bytes");
static_assert(offsetof(tagZCFSELECTINFO, rcA) == 28 && offsetof(tagZCFSELECTINFO, rcB) == 44 &&
                  offsetof(tagZCFSELECTINFO, bImage) == 60,
              "tagZCFSELECTINFO layout");

// Cue point, stream "S5" (68 bytes).
struct tagZCFCUE {
    int32_t nFrame;
    char szName[64];
};
static_assert(sizeof(tagZCFCUE) == 68, "tagZCFCUE is 68 bytes");

// Description, stream "S6": two text blocks.
constexpr unsigned ZCF_DESC1_SIZE = 260;
constexpr unsigned ZCF_DESC2_SIZE = 1024;
static_assert(ZCF_DESC1_SIZE + ZCF_DESC2_SIZE == 1284, "the description is 1284 bytes");

// Preview-file data, stream "S7": a 76-byte state header ("ZFOX" first) and
// header.wSegments records of 20 bytes.
constexpr unsigned ZCF_S7_HEAD_SIZE = 76;
constexpr unsigned ZCF_S7_SEGMENT_SIZE = 20;

#pragma pack(pop)

// A frame touched while the file is open (20 bytes).
struct tagZCFFRAMEENTRY {
    uint32_t dwFrameID;
    BYTE states[12]; // positions 14..25
    BYTE created;    // 8: added by fnAddFrame since the file was opened or created
    BYTE zero;
    BYTE unused[2];
};
static_assert(sizeof(tagZCFFRAMEENTRY) == 20, "the frame entry is 20 bytes");

// Chunks of the block compression.
constexpr unsigned ZCF_CHUNK_INPUT = 0xFF00; // input bytes of a chunk
constexpr unsigned ZCF_CHUNK_OUTPUT = 0xFFFC; // largest stored chunk

// The work-file container: storages, stream states and the frame
// sub-storages. All members are exported for the paint program.
class KN_EXPORT CZCContainer : public CObject {
public:
    CZCContainer();
    ~CZCContainer() override;

    // Stream positions: even primaries, odd twins; 0..13 root, 14..25 frame.
    enum { kRootStreams = 14, kFrameStreams = 12, kFrameBase = 14 };
    static const char* StreamName(int position);
    // The sub-storage name of a frame: prefix + "%010u".
    std::string FrameName(uint32_t id) const;

    // The generic steps. s null: the current storage with the current
    // states; otherwise the root with the root states.
    void fnProbe(int position, IStorage* s, BYTE* states);
    int fnLoad(int position, void* buffer, unsigned size, unsigned offset, IStorage* s, BYTE* states);
    int fnSave(int position, const void* data, unsigned size, IStorage* s, BYTE* states);
    int fnDelete(int position, IStorage* s, BYTE* states);
    // Settles one pair at close.
    int fnSettle(int position, int commit, IStorage* s, BYTE* states);

    // Storage and states of a root or frame stream operation.
    IStorage* RootStorage() const { return m_pRoot; }
    BYTE* RootStates() { return m_rootStates; }
    IStorage* FrameStorage(IStorage* given) const { return given ? given : m_pCurrent; }
    BYTE* FrameStates() { return m_pCurStates; }
    BYTE* FrameStatesFor(IStorage* given) {
        if (!given || given == m_pCurrent)
            return m_pCurStates;
        std::memset(m_givenStates, 0, sizeof m_givenStates);
        return m_givenStates;
    }

protected:
    uint32_t m_dwLastFrameID = 0;
    char m_szPrefix[3] = {0, 0, 0};
    IStorage* m_pRoot = nullptr;
    IStorage* m_pCurrent = nullptr;
    BYTE m_rootStates[kRootStreams] = {};
    BYTE* m_pCurStates = nullptr;
    std::vector<tagZCFFRAMEENTRY*> m_touched; // newest first
    BOOL m_bNewFile = FALSE;
    BOOL m_bReadOnly = FALSE;
    BOOL m_bTempName = FALSE;
    char m_szTempPath[260] = {};
    char m_szTargetPath[260] = {};
    BYTE* m_pWork = nullptr;
    unsigned m_nWork = 0;
    // Twins left by an earlier opening are destroyed at their first probe
    // after an update open, never installed.
    BOOL m_bClearLeftovers = FALSE;
    BYTE m_scratchStates[kFrameStreams] = {}; // a frame locked in a read-only file
    BYTE m_givenStates[kFrameStreams] = {};   // a storage other than the locked frame's
};

// The work file the paint program creates, opens and closes.
class KN_EXPORT CZCFile : public CZCContainer {
public:
    CZCFile();
    ~CZCFile() override;

    int fnCreateZCFile(const char* path);
    // Mode 0 update, 1 read only, 2 only test that the file exists.
    int fnOpenZCFile(const char* path, unsigned mode);
    int fnCloseZCFile(int commit);
    static int fnDeleteZCFile(const char* path);
    static int fnRenameZCFile(const char* oldPath, const char* newPath);

    int fnAddFrame(unsigned long* id);
    int fnDeleteFrame(unsigned long id);
    int fnLockFrame(unsigned long id, IStorage** ignored, unsigned mode);
    int fnUnlockFrame(int commitRoot, IStorage* ignored);

    // Root streams.
    int fnLoadHeader(tagZCFHEADER* header, unsigned size);
    int fnSaveHeader(tagZCFHEADER* header, unsigned size);
    int fnLoadBVInfo(tagZCFBVINFO* info, unsigned size);
    int fnSaveBVInfo(tagZCFBVINFO* info, unsigned size);
    int fnLoadPreviewImage(void* target, unsigned size, unsigned stored, int compressed);
    int fnSavePreviewImage(const void* data, unsigned size, unsigned* stored, int* compressed);
    int fnDeletePreviewImage();
    int fnLoadFrameIDList(void* target, unsigned long count, int first);
    int fnSaveFrameIDList(void* data, unsigned long count);
    int fnLoadDescription(unsigned char* first, unsigned firstSize, unsigned char* second, unsigned secondSize);
    // Takes both blocks (allocated with malloc): they are freed whatever
    // the result.
    int fnSaveDescription(unsigned char* first, unsigned firstSize, unsigned char* second, unsigned secondSize);
    int fnLoadCueData(void* target, unsigned size);
    int fnSaveCueData(void* data, unsigned size);
    int fnLoadPreviewFileData(void* target, unsigned size);
    int fnSavePreviewFileData(void* data, unsigned size);

    // Frame streams (s null: the locked frame).
    int fnLoadLayerInfo(tagZCFLAYERINFO* info, unsigned size, IStorage* s);
    int fnSaveLayerInfo(tagZCFLAYERINFO* info, unsigned size, IStorage* s);
    int fnLoadLayerImage(void* target, unsigned size, unsigned stored, int compressed, IStorage* s);
    int fnSaveLayerImage(unsigned char* data, unsigned size, unsigned* stored, int* compressed, IStorage* s);
    int fnLoadLayerMask(void* target, unsigned size, unsigned stored, int compressed, IStorage* s);
    int fnSaveLayerMask(unsigned char* data, unsigned size, unsigned* stored, int* compressed, IStorage* s);
    int fnDeleteLayer(IStorage* s);
    int fnLoadSelectInfo(tagZCFSELECTINFO* info, unsigned size, IStorage* s);
    int fnSaveSelectInfo(tagZCFSELECTINFO* info, unsigned size, IStorage* s);
    int fnLoadSelectImage(void* target, unsigned size, unsigned stored, int compressed, IStorage* s);
    int fnSaveSelectImage(unsigned char* data, unsigned size, unsigned* stored, int* compressed, IStorage* s);
    int fnLoadSelectMask(void* target, unsigned size, unsigned stored, int compressed, IStorage* s);
    int fnSaveSelectMask(unsigned char* data, unsigned size, unsigned* stored, int* compressed, IStorage* s);
    int fnDeleteSelect(IStorage* s);
    int fnDeleteSelectImage(IStorage* s);

    // The base: found where it was stored, or under its file name beside
    // the work file (then the loaded base path changes, in memory only, and
    // is copied to out when given). 1 when found or when there is none.
    int fnFindBaseVideo(const char* workPath, char* out);
    // The base checked against the work file: a video's size and frame
    // count, an image's size. The size messages are shown here.
    int fnCheckBVInfo(tagZCFBVINFO* info, struct tagVIOFILEINFO* video);
    int fnCheckBVVideo(const char* path, tagZCFBVINFO* info, struct tagVIOFILEINFO* video);
    int fnCheckBVImage(const char* path, tagZCFBVINFO* info);

    // Asks for a moved base (a video or image of the stored size) and makes
    // it the base path; with write the base-video information is written
    // into the file, which is then open read-only. 2 when a new base was
    // chosen, 0 otherwise. Refused (string 41924) for a work file that
    // cannot be written and while streams of this opening are written.
    int fnRelinkBaseVideo(const char* workPath, int write, HWND parent);
    // Writes the loaded base-video information into the closed work file
    // at workPath in one committed change.
    int fnDoWriteBVInfo(const char* workPath);
    // True while this opening has written streams that are not settled.
    bool HasPendingWrites() const;

    // The loaded header and base-video information.
    const tagZCFHEADER& Header() const { return m_header; }
    const tagZCFBVINFO& BVInfo() const { return m_bvInfo; }
    // The optional parent of the relink dialogs.
    void* m_pRelinkParent = nullptr;

    // Block compression into the work buffer, and its expansion.
    int fnDoCompress(unsigned char* data, unsigned size, unsigned* stored);
    int fnDoDecompress(unsigned char* stored, unsigned storedSize, unsigned char* target, unsigned size);
    int fnPrepareMem(unsigned size);
    const BYTE* WorkBuffer() const { return m_pWork; }

protected:
    int LoadImageStream(int position, void* target, unsigned size, unsigned stored, int compressed, IStorage* s,
                        BYTE* states);
    int SaveImageStream(int position, const unsigned char* data, unsigned size, unsigned* stored, int* compressed,
                        IStorage* s, BYTE* states);
    void ReleaseAll();
    int SettleFrames(int commit);
    tagZCFFRAMEENTRY* EntryOf(uint32_t id);

    tagZCFHEADER m_header{};
    tagZCFBVINFO m_bvInfo{};
};

// The preview picture's byte size from a header (40-byte header, colour
// table for 8 bits or less, padded rows).
KN_EXPORT uint64_t zcfPreviewImageSize(const tagZCFHEADER& header);
