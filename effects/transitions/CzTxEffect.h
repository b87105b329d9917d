#pragma once
// The transition catalog: the effects of the ".VFX" modules in "VFX_PLUG"
// beside the library, their folder tree, the GETEFF record of one
// transition placed in a project with its packed form, and the rendering of
// a transition frame tile by tile.
//
// Stored forms (little-endian, fixed): DSEFFENUMITEM (300 bytes, written
// whole into the cache "ZLVFX40.DAT"), the cache (12-byte signature, a
// 32-bit count, 308 bytes per effect) and the packed GETEFF (120-byte fixed
// part with its pointer fields as 4 zero bytes, step count, key count, a
// reserved word, 8 bytes per key, then the option data: 132 + 8n + option
// size bytes). GETEFF, the folder tree and the apply records are in-memory
// records with natural types.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

#ifdef TRANSITIONS_BUILDING
#define VX_API __attribute__((visibility("default")))
#else
#define VX_API
#endif

// Capability flags of an effect (DSEFFENUMITEM::caps).
#define VXCAP_MASK 0x4
#define VXCAP_FLAG80 0x80
#define VXCAP_OPTIONS 0x100
#define VXCAP_HARDWARE 0x800
#define VXCAP_KEEP 0x1000

// Mask sources of a GETEFF.
#define VXMASK_NONE 0
#define VXMASK_BUILTIN (-16)
#define VXMASK_FILE 15

// The interface level a module must answer in the probe.
#define VX_INTERFACE_LEVEL 40

// Known-effect states.
#define VXSTATE_NEW 0
#define VXSTATE_CACHED 1
#define VXSTATE_CHANGED 2
#define VXSTATE_SAME 3

// One effect as a module describes it (300 bytes, stored whole in the cache).
typedef struct tagDSEFFENUMITEM {
    char folder[28];       // +0   folder (category) of the effect
    DWORD number;          // +28  position in the sorted table
    char module[13];       // +32  module file name, upper case
    char name[20];         // +45  effect name (preview title)
    char description[131]; // +65
    DWORD type;            // +196 transition type
    DWORD identity;        // +200 checked when a GETEFF is unpacked
    DWORD parameter;       // +204
    DWORD unused208;       // +208
    DWORD caps;            // +212 VXCAP_*
    DWORD initialFlags;    // +216
    BYTE unused220[28];    // +220
    DWORD value248;        // +248
    DWORD number2;         // +252 position again
    DWORD hardwareId;      // +256 with VXCAP_HARDWARE
    DWORD optionSize;      // +260 with VXCAP_OPTIONS
    DWORD level;           // +264 VX_INTERFACE_LEVEL
    BYTE unused268[32];    // +268
} DSEFFENUMITEM;

static_assert(sizeof(DSEFFENUMITEM) == 300, "DSEFFENUMITEM is 300 bytes");
static_assert(offsetof(DSEFFENUMITEM, number) == 28);
static_assert(offsetof(DSEFFENUMITEM, module) == 32);
static_assert(offsetof(DSEFFENUMITEM, name) == 45);
static_assert(offsetof(DSEFFENUMITEM, description) == 65);
static_assert(offsetof(DSEFFENUMITEM, type) == 196);
static_assert(offsetof(DSEFFENUMITEM, identity) == 200);
static_assert(offsetof(DSEFFENUMITEM, caps) == 212);
static_assert(offsetof(DSEFFENUMITEM, initialFlags) == 216);
static_assert(offsetof(DSEFFENUMITEM, value248) == 248);
static_assert(offsetof(DSEFFENUMITEM, number2) == 252);
static_assert(offsetof(DSEFFENUMITEM, hardwareId) == 256);
static_assert(offsetof(DSEFFENUMITEM, optionSize) == 260);
static_assert(offsetof(DSEFFENUMITEM, level) == 264);

// Bytes of the cache: signature and count, then one record per effect.
#define VXCACHE_HEAD 16
#define VXCACHE_RECORD 308

// The progress curve of a transition: positions in steps, progress 0 ... 1.
typedef struct tagVXCURVEKEY {
    DWORD position;
    float progress;
} VXCURVEKEY;
typedef struct tagVXCURVE {
    DWORD steps;
    DWORD count;
    VXCURVEKEY keys[1]; // count keys
} VXCURVE;

// One transition with its settings; the curve and the option data are owned.
typedef struct tagGETEFF {
    int number;       // effect number, -1 when not bound
    char name[20];    // effect name
    char module[13];  // module file name
    char baseName[9]; // module name up to its first '.'
    BYTE unused46[2];
    DWORD direction; // 0 from A to B
    DWORD setting52; // default 0
    DWORD setting56; // default 100
    DWORD columns;   // tiles, default 1
    DWORD rows;
    DWORD colour; // default 0x0000FF00
    DWORD setting72;
    DWORD identity;  // of the effect record
    DWORD caps;      // of the effect record
    DWORD parameter; // of the effect record
    DWORD flags;     // initial flags | 0x80 | 0x4 (mask) | 0x100 (options)
    int maskSource;  // VXMASK_*
    DWORD value96;
    float position1; // default 0.5
    float position2;
    VXCURVE* curve;
    DWORD optionSize;
    void* optionData; // plug-in bytes, or the mask file path
} GETEFF;

#define VXPACK_FIXED 120
#define VXPACK_HEAD 132

// The folder tree of vxCreateFolderInfo.
typedef struct tagDSEFFITEM {
    WORD number; // 0xFFFF: the effect's module is gone
    char name[25];
    char module[13];
    WORD nameLength;
    DWORD state; // VXSTATE_*
    int mark;    // -1 for cached and changed effects
} DSEFFITEM;
typedef struct tagDSEFFFOLDERENTRY {
    WORD index;
    WORD count;
    char name[32];
    DSEFFITEM* items;
} DSEFFFOLDERENTRY;
typedef struct tagDSEFFFOLDER {
    WORD count;
    DSEFFFOLDERENTRY* folders;
    DWORD noCache; // 1 when vxInit found no readable cache
} DSEFFFOLDER;

// The record of one rendered tile, handed to vxDLLApplyEffect (mode 1).
typedef struct tagVXAPPLYREC {
    BITMAPINFOHEADER* output;
    void* outputBits;
    BITMAPINFOHEADER* first; // A, or B when the direction is not 0
    void* firstBits;
    BITMAPINFOHEADER* second;
    void* secondBits;
    BYTE* mask; // 8-bit, output size, for mask transitions
    DWORD parameter;
    DWORD flags;
    DWORD colour;
    DWORD setting72;
    float position1;
    float position2;
    float progress;
    int left;
    int top;
    int width;
    int height;
    DWORD zero;
    void* optionData;
    DWORD value;  // the host's value given to vxApply
    DWORD* state; // the host's state word
    BYTE reserved[32];
} VXAPPLYREC;

// The sample callback handed to a module's option query.
typedef LRESULT(CALLBACK* VxSampleProc)(DWORD first, DWORD second, DWORD third, DWORD message);

// The host's record of an option query (mode 0).
typedef struct tagOPTIONDATA {
    DWORD reserved0;
    DWORD reserved4;
    DWORD reserved8;
    DWORD zero12; // set to 0 with the callback
    VxSampleProc sample;
    void* host; // the rest is the host's
} OPTIONDATA;

// Hardware data of a transition.
typedef struct tagHWPARAM {
    DWORD forward; // 1 when the direction is 0
    DWORD parameter;
    DWORD flags;
    DWORD columns;
    DWORD rows;
    DWORD colour;
    DWORD setting72;
    float position1;
    float position2;
    char module[13];
} HWPARAM;
typedef struct tagHWOPTION {
    DWORD reserved;
    HWPARAM* param;
    DWORD optionSize;
    void* options;
    DWORD keyCount;
    VXCURVEKEY* keys;
} HWOPTION;

// Module exports.
typedef int (*VxGetEffInfoProc)(void* record);
typedef void (*VxGetDefaultProc)(void* options);
typedef int (*VxApplyEffectProc)(int mode, void* record, int value);

class VX_API CzTxEffect : public CObject {
    DECLARE_DYNCREATE(CzTxEffect)
public:
    CzTxEffect();
    ~CzTxEffect() override;

    virtual int vxEnumerate(CString& fileName);

    int vxInit(const char* iniPath, int unused = 0);
    int vxEnd();
    int vxCreateFolderInfo(DSEFFFOLDER** tree);
    void vxDeleteFolderInfo(DSEFFFOLDER* tree);
    int vxGetEffEnumItem(int n, DSEFFENUMITEM* out);
    int vxGetPreviewTitle(int n, char* text);
    int vxGetEffDescription(const GETEFF* effect, char* text);
    int vxGetTEType(const GETEFF* effect, int* type);
    int vxGetEffectNo(int* number, const char* folder, const char* name);
    int vxGetEffectIDByName(int* number, const char* module);
    int vxIsHWVFX(const GETEFF* effect, DWORD* id);
    int vxGetString(const GETEFF* effect, char* text);
    int vxGetDefaultDIB(int type, BITMAPINFOHEADER** out);
    int vxClipAdd(GETEFF* effect);
    int vxClipDelete(GETEFF* effect);
    int vxPack(const GETEFF* effect, BYTE* out);
    int vxUnpack(GETEFF* effect, const BYTE* in, int length);
    int vxCompareGeteff(const GETEFF* a, const GETEFF* b);
    int vxGetDirection(const GETEFF* effect, int* direction);
    int vxSetDirection(GETEFF* effect, int direction);

    // Rendering.
    DWORD vxApplyBegin(const GETEFF* effect, DWORD unused = 0);
    int vxApply(DWORD slot, BITMAPINFOHEADER* output, void* outputBits, BITMAPINFOHEADER* a, void* aBits,
                BITMAPINFOHEADER* b, void* bBits, int frameCount, int frame, int value, DWORD hostValue,
                DWORD* state);
    int vxApplyEnd(DWORD slot);
    int vxGetMask(GETEFF* effect, BITMAPINFOHEADER** mask);
    int vxOptionDB(const GETEFF* effect, OPTIONDATA* data);
    int vxFillInHWEffectData(const GETEFF* effect, DWORD unused, HWOPTION* data);

    // The progress of frame f of n frames on a curve.
    static float vxCurveProgress(const VXCURVE* curve, int frame, int frameCount);

protected:
    HMODULE vxGetDLLHandle(int number);

private:
    struct Impl;
    Impl* m_impl;
};

// The effect count of the shared catalog (for tests and the importer).
extern "C" VX_API int vxCatalogCount();
// The number of modules the shared module list holds loaded.
extern "C" VX_API int vxLoadedModuleCount();
