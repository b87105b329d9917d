#pragma once
// The photo-filter host: native photo-filter plug-ins found in a list of
// folders, described as records, and run on the suite's image buffers.
//
// Plug-in files. A plug-in is an x86-64 ELF shared object named "*.8bf".
// Its descriptions are resources in an ELF section named ".rsrc" (read
// from the file, nothing is loaded while scanning), laid out as a resource
// tree with every offset counted from the start of the section:
//   directory: 16 bytes (characteristics, time stamp, major and minor
//              version as 32, 32, 16, 16 bits, then the 16-bit counts of
//              named entries and of id entries), followed by its 8-byte
//              entries, named ones first;
//   entry:     a 32-bit name or id (bit 31 set: the low 31 bits are the
//              offset of the name, a 16-bit length and that many UTF-16
//              units), and a 32-bit offset (bit 31 set: of a directory,
//              otherwise of a data entry);
//   data entry: 32-bit offset and size of the data, code page, 0.
// The root holds named types ("PiPL", "PiMI", "_8BFM", "_8BEM", "_8BAM"),
// each type the resource ids, each id its languages; the first language's
// data is the resource. ApsResources.h builds such sections, and
// apshost_plugin() in ApsPlugin.cmake puts them into a plug-in.
//
// Entry point. The entry named by the "wx86" property (or "ENTRYPOINTn" for
// old-style modules) has the type ApsEntryProc: (selector, parameter
// record, address of the plug-in's data slot, address of the result). The
// floating-point environment is saved and restored around each call, with
// every exception masked.
//
// Records that cross into plug-ins are natural C structs; only ApsRecord
// (the listing handed to the filter catalog) has a fixed byte layout.

#include <cstddef>
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/user/UserTypes.h"

#ifdef APSHOST_BUILDING
#define APS_API extern "C" __attribute__((visibility("default")))
#else
#define APS_API extern "C"
#endif

// Selectors of filter modules.
#define filterSelectorAbout 0
#define filterSelectorParameters 1
#define filterSelectorPrepare 2
#define filterSelectorStart 3
#define filterSelectorContinue 4
#define filterSelectorFinish 5
// Selectors of import (acquire) modules.
#define acquireSelectorAbout 0
#define acquireSelectorStart 1
#define acquireSelectorContinue 2
#define acquireSelectorFinish 3
#define acquireSelectorPrepare 4
#define acquireSelectorFinalize 5
// Selectors of export modules.
#define exportSelectorAbout 0
#define exportSelectorStart 1
#define exportSelectorContinue 2
#define exportSelectorFinish 3
#define exportSelectorPrepare 4

// Results.
#define noErr 0
#define userCanceledErr (-128)
#define memFullErr (-108)
#define nilHandleErr (-109)
#define paramErr (-50)
#define errPlugInHostInsufficient (-30900)
#define errPlugInPropertyUndefined (-30901)
#define filterBadParameters (-30100)
// The host's own results.
#define APS_ERR_PROCS (-1000)
#define APS_ERR_ENTRY (-1001)
#define APS_ERR_INDEX (-1002)
#define APS_ERR_IMPORT (-30000)
#define APS_ERR_EXPORT (-30200)

// Image modes.
#define plugInModeBitmap 0
#define plugInModeGrayScale 1
#define plugInModeIndexedColor 2
#define plugInModeRGBColor 3
#define plugInModeCMYKColor 4

// Host mode bits of a record.
#define APS_MODE_BITMAP 0x40
#define APS_MODE_GREY 0x20
#define APS_MODE_INDEXED 0x04
#define APS_MODE_RGB 0x02
#define APS_MODE_CMYK 0x01

// Four-character codes as little-endian 32-bit values ('8BIM' ...).
constexpr uint32_t ApsCode(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

typedef int16_t OSErr;
typedef int32_t Fixed;               // 16.16
typedef struct ApsHandleRec* Handle; // the host's handles
typedef void* Ptr;
typedef void* BufferID;

typedef struct {
    int16_t v, h;
} Point16;
typedef struct {
    int16_t top, left, bottom, right;
} Rect16;

// A plug-in's pixel map for the display procedure: imageMode grey (one
// plane), RGB (three) or CMYK (four, amounts of ink); a pixel of row y and
// column x starts at baseAddr + (y - bounds.top) x rowBytes + (x -
// bounds.left) x colBytes, its planes planeBytes apart.
typedef struct PSPixelMap {
    int32_t version;
    Rect16 bounds;
    int32_t imageMode;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t planeBytes;
    void* baseAddr;
} PSPixelMap;

// The colour-services request.
typedef struct ColorServicesInfo {
    int32_t infoSize;
    int16_t selector; // 0 choose, 1 convert, 2 sample the screen
    int16_t sourceSpace;
    int16_t resultSpace; // -1: the space the user chose
    int16_t resultGamutInfoValid;
    int16_t resultInGamut;
    int16_t reserved;
    int16_t colorComponents[4];
    const char* pickerPrompt;
    Point16 samplePoint;
} ColorServicesInfo;

// Callback procedures (the host's side; all use the C calling convention).
typedef int16_t (*TestAbortProc)();
typedef void (*ProgressProc)(int32_t done, int32_t total);
typedef void (*ProcessEventProc)(void* event);
typedef OSErr (*DisplayPixelsProc)(const PSPixelMap* source, const Rect16* srcRect, int32_t dstRow,
                                   int32_t dstCol, void* platformContext);
typedef OSErr (*ColorServicesProc)(ColorServicesInfo* info);
typedef OSErr (*AdvanceStateProc)();
typedef void (*SpareProc)();

typedef struct HandleProcs {
    int16_t handleProcsVersion; // 1
    int16_t numHandleProcs;     // 7
    Handle (*newProc)(int32_t size);
    void (*disposeProc)(Handle h);
    int32_t (*getSizeProc)(Handle h);
    OSErr (*setSizeProc)(Handle h, int32_t size);
    Ptr (*lockProc)(Handle h, uint8_t moveHigh);
    void (*unlockProc)(Handle h);
    void (*recoverSpaceProc)(int32_t size);
} HandleProcs;

typedef struct BufferProcs {
    int16_t bufferProcsVersion; // 2
    int16_t numBufferProcs;     // 5
    OSErr (*allocateProc)(int32_t size, BufferID* buffer);
    Ptr (*lockProc)(BufferID buffer, uint8_t moveHigh);
    void (*unlockProc)(BufferID buffer);
    void (*freeProc)(BufferID buffer);
    int32_t (*spaceProc)();
} BufferProcs;

typedef struct PSImagePlane {
    void* data;
    Rect16 bounds;
    int32_t rowBytes;
    int32_t colBytes;
} PSImagePlane;

typedef struct ImageServicesProcs {
    int16_t imageServicesProcsVersion; // 1
    int16_t numImageServicesProcs;     // 2
    OSErr (*interpolate1DProc)(const PSImagePlane* source, PSImagePlane* destination, const Rect16* area,
                               const Fixed* coords, int16_t method);
    OSErr (*interpolate2DProc)(const PSImagePlane* source, PSImagePlane* destination, const Rect16* area,
                               const Fixed* coords, int16_t method);
} ImageServicesProcs;

typedef struct PropertyProcs {
    int16_t propertyProcsVersion; // 1
    int16_t numPropertyProcs;     // 2
    OSErr (*getPropertyProc)(uint32_t signature, uint32_t key, int32_t index, intptr_t* simpleProperty,
                             Handle* complexProperty);
    OSErr (*setPropertyProc)(uint32_t signature, uint32_t key, int32_t index, intptr_t simpleProperty,
                             Handle complexProperty);
} PropertyProcs;

// The parameter record of filter modules.
typedef struct FilterRecord {
    int32_t serialNumber;
    TestAbortProc abortProc;
    ProgressProc progressProc;
    Handle parameters;
    Point16 imageSize;
    int16_t planes;
    Rect16 filterRect;
    uint8_t background[4];
    uint8_t foreground[4];
    int32_t maxSpace;
    int32_t bufferSpace;
    Rect16 inRect;
    int16_t inLoPlane, inHiPlane;
    Rect16 outRect;
    int16_t outLoPlane, outHiPlane;
    void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;
    uint8_t isFloating;
    uint8_t haveMask;
    uint8_t autoMask;
    Rect16 maskRect;
    void* maskData;
    int32_t maskRowBytes;
    uint8_t backColor[4];
    uint8_t foreColor[4];
    uint32_t hostSig;
    void* hostProc;
    int16_t imageMode;
    Fixed imageHRes;
    Fixed imageVRes;
    Point16 floatCoord;
    Point16 wholeSize;
    void* monitor;
    HWND platformData;
    BufferProcs* bufferProcs;
    void* resourceProcs;
    ProcessEventProc processEvent;
    DisplayPixelsProc displayPixels;
    HandleProcs* handleProcs;
    uint8_t supportsDummyChannels;
    uint8_t supportsAlternateLayouts;
    int16_t wantLayout;
    int16_t filterCase;
    int16_t dummyPlaneValue;
    void* premiereHook;
    AdvanceStateProc advanceState;
    uint8_t supportsAbsolute;
    uint8_t wantsAbsolute;
    uint8_t cannotUndo;
    uint8_t supportsPadding;
    int16_t inputPadding;
    int16_t outputPadding;
    int16_t maskPadding;
    uint8_t samplingSupport;
    ColorServicesProc colorServices;
    int32_t inColumnBytes;
    int32_t inPlaneBytes;
    int32_t outColumnBytes;
    int32_t outPlaneBytes;
    ImageServicesProcs* imageServicesProcs;
    PropertyProcs* propertyProcs;
    int16_t inTileHeight, inTileWidth;
    Point16 inTileOrigin;
    Fixed inputRate;
    Fixed maskRate;
    int16_t inLayerPlanes, inTransparencyMask, inLayerMasks, inInvertedLayerMasks, inNonLayerPlanes;
    int16_t outLayerPlanes, outTransparencyMask, outLayerMasks, outInvertedLayerMasks, outNonLayerPlanes;
    SpareProc spare;
} FilterRecord;

// The parameter record of import (acquire) modules.
typedef struct AcquireRecord {
    int32_t serialNumber;
    TestAbortProc abortProc;
    ProgressProc progressProc;
    int32_t maxData;
    int16_t imageMode;
    Point16 imageSize;
    int16_t depth;
    int16_t planes;
    Fixed imageHRes;
    Fixed imageVRes;
    uint8_t redLUT[256];
    uint8_t greenLUT[256];
    uint8_t blueLUT[256];
    void* data;
    Rect16 theRect;
    int16_t loPlane, hiPlane;
    int16_t colBytes;
    int32_t rowBytes;
    uint8_t planeMap[16];
    uint8_t canTranspose;
    uint8_t needTranspose;
    uint8_t acquireAgain;
    uint8_t wantFinalize;
    char hostSig[4];
    HWND platformData;
    BufferProcs* bufferProcs;
    HandleProcs* handleProcs;
    PropertyProcs* propertyProcs;
} AcquireRecord;

// The parameter record of export modules.
typedef struct ExportRecord {
    int32_t serialNumber;
    TestAbortProc abortProc;
    ProgressProc progressProc;
    int32_t maxData;
    int16_t imageMode;
    Point16 imageSize;
    int16_t depth;
    int16_t planes;
    Fixed imageHRes;
    Fixed imageVRes;
    uint8_t redLUT[256];
    uint8_t greenLUT[256];
    uint8_t blueLUT[256];
    Rect16 theRect;
    int16_t loPlane, hiPlane;
    void* data;
    int32_t rowBytes;
    char filename[64];
    uint8_t haveMask;
    char hostSig[4];
    HWND platformData;
    BufferProcs* bufferProcs;
    HandleProcs* handleProcs;
    PropertyProcs* propertyProcs;
} ExportRecord;

// A plug-in's entry point.
typedef void (*ApsEntryProc)(int16_t selector, void* record, intptr_t* data, int16_t* result);

// The listing of one plug-in for the filter catalog (200 bytes).
typedef struct ApsRecord {
    char tag[8];   // +0 "QuarrAps", no terminator
    int32_t index; // +8 the plug-in's index in the host context
    int32_t zero12;
    char name[64];     // +16
    char category[64]; // +80
    int32_t eight;     // +144 8
    int32_t zero148;
    int32_t modes; // +152 APS_MODE_*
    int32_t zero156;
    int32_t caseFlags; // +160 8 when the floating-selection case flags have 0x08, else 2
    int32_t one164;    // +164 1
    uint32_t valid;    // +168 APS_RECORD_VALID
    int32_t one172;    // +172 1
    int32_t two176;    // +176 2
    int32_t minus180;  // +180 -1
    uint8_t rest[16];
} ApsRecord;
static_assert(sizeof(ApsRecord) == 200, "ApsRecord is 200 bytes");
static_assert(offsetof(ApsRecord, index) == 8);
static_assert(offsetof(ApsRecord, name) == 16);
static_assert(offsetof(ApsRecord, category) == 80);
static_assert(offsetof(ApsRecord, eight) == 144);
static_assert(offsetof(ApsRecord, modes) == 152);
static_assert(offsetof(ApsRecord, caseFlags) == 160);
static_assert(offsetof(ApsRecord, valid) == 168);
static_assert(offsetof(ApsRecord, minus180) == 180);

#define APS_RECORD_TAG "QuarrAps"
#define APS_RECORD_VALID 0x80000000u

// The optional host callback record of a run or scan (20 bytes of state).
typedef int(CALLBACK* ApsCallbackProc)(int code, intptr_t value, int zero, intptr_t user);
typedef struct ApsCallbackRecord {
    int32_t enabled; // progress and the Esc key
    ApsCallbackProc proc;
    intptr_t user;
    int32_t start, end; // progress range
} ApsCallbackRecord;

typedef void* ApsHost;   // the host context
typedef void* HBUF32IMG; // an image buffer of the suite

// Codes of the host callback record.
#define APS_CB_PROGRESS_BEGIN 1
#define APS_CB_PROGRESS 2
#define APS_CB_PROGRESS_END 4
#define APS_CB_ACTION 1007       // value: the action block of the run
#define APS_CB_ITEM_COUNT 1010   // answer: the number of export items
#define APS_CB_ITEMS 1012        // value: room for that many, to fill
#define APS_CB_ENTRY_COUNT 1005  // answer: the number of export entries
#define APS_CB_ENTRIES 1006      // value: room for that many, to fill
#define APS_CB_IMPORTED 1013     // value: the imported image buffer; 0 refuses it
// An import whose image the callback refused.
#define APS_ERR_IMPORT_REFUSED 5807

// The host's first list of an export run (192 bytes an item): the names of
// the image's channels, item i naming channel i ('nmch').
typedef struct ApsExportItem {
    char name[64];
    uint8_t reserved[128];
} ApsExportItem;
static_assert(sizeof(ApsExportItem) == 192, "an export item is 192 bytes");
// The host's second list of an export run (12 bytes an entry), handed to the
// run as it came.
typedef struct ApsExportEntry {
    int32_t value[3];
} ApsExportEntry;
static_assert(sizeof(ApsExportEntry) == 12, "an export entry is 12 bytes");
// The work area of an export run: the name of the file it writes.
typedef struct ApsExportWork {
    char fileName[260];
    uint8_t reserved[108];
} ApsExportWork;
static_assert(sizeof(ApsExportWork) == 368, "the export work area is 368 bytes");

// What one run is given (z32Action builds it).
typedef struct ApsActionBlock {
    int32_t mode;   // 2: no parameters selector; otherwise it runs first (the dialog)
    int32_t option; // 8: a filter sees the case of a flat image with a selection
    HBUF32IMG* result;
    HBUF32IMG source;
    HBUF32IMG mask; // one byte per pixel, or null
    int32_t width, height, bytesPerPixel;
    int32_t one;   // 1
    int32_t plane; // -2 all planes; 0 or more: that plane alone, as grey
    float hres, vres;
    uint32_t background, foreground; // 0x00BBGGRR
    HWND window;
    const struct ApsCallbackRecord* callback;
    // Export runs only.
    int32_t itemCount;
    ApsExportItem* items;
    int32_t entryCount;
    ApsExportEntry* entries;
    ApsExportWork* work;
} ApsActionBlock;

// Colour spaces and selectors of the colour services. Components are 0 to
// 255, except hue (0 to 359); CMYK components are amounts of ink.
#define plugIncolorServicesChooseColor 0
#define plugIncolorServicesConvertColor 1
#define plugIncolorServicesSamplePoint 2
#define plugIncolorServicesChosenSpace (-1)
#define plugIncolorServicesRGBSpace 0
#define plugIncolorServicesHSBSpace 1
#define plugIncolorServicesCMYKSpace 2
#define plugIncolorServicesGraySpace 4

// What a test may ask of a record in the context.
typedef struct ApsPluginInfo {
    int32_t position;
    int32_t kind; // 0 filter, 1 import, 2 export
    int32_t modes;
    int32_t nameOffset, categoryOffset, fileOffset, folderOffset;
    int32_t caseInfo[3];
    char entryName[32];
    int32_t fromPipl;
    int32_t categoryMarker, nameMarker;
    char name[64], category[64], file[260];
} ApsPluginInfo;

APS_API int aps32PluginInit(ApsHost* contextOut, const char* folders, const ApsCallbackRecord* progress);
APS_API void aps32PluginEnd(ApsHost context);
APS_API int aps32GetAllRecords(ApsHost context, ApsRecord* records);
APS_API int aps32GetPluginInfo(ApsHost context, int index, ApsPluginInfo* info);
APS_API HANDLE aps32NewHandle(ApsHost context, int index, const void* data, int size);
APS_API int aps32CopyHandle(ApsHost context, int index, void** dst);
APS_API void aps32DisposeHandle(HANDLE handle);
APS_API int aps32KillRecord(ApsHost context, int index);
APS_API HANDLE z32NewHandle(ApsHost context, const ApsRecord* record, const void* data, int size);
APS_API int z32CopyHandle(ApsHost context, const ApsRecord* record, void** dst);
APS_API int z32KillRecord(ApsHost context, const ApsRecord* record);
// Runs plug-in `index` of the context with a block: the host procedures
// installed, the index checked (-1002), the plug-in bound and run by its
// kind. The block's callback record, when it names one, becomes the
// progress state. 0 success, else the standard's or the host's code.
APS_API int aps32Action(ApsHost context, unsigned index, HANDLE parameters, ApsActionBlock* block);
APS_API int z32Action(ApsHost context, const ApsRecord* record, HWND window, int mode, HANDLE parameters,
                      int option, void* source, void* mask, void** result, const ApsCallbackRecord* callback);
