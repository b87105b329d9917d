#pragma once
// The installable compressor interface: video compressors and decompressors
// addressed by type ('vidc') and four-character code.
//
// The installed compressors are a catalogue of the codecs behind the layer:
// encoders (and decoders) for 'cvid', 'msvc' (also opened as 'MSVC', 'CRAM'
// and 'WHAM'), 'MJPG', 'mp42', 'DIV3', 'XVID', 'DX50', 'FMP4', 'dvsd',
// 'HFYU' and 'FFV1', then one decode-only entry for every other codec that
// can be decoded, listed under its usual code; any other code known for
// such a codec opens it as well. Codes are matched without regard to case.
// The uncompressed compressor ('DIB ', also 'RAW ', 'RGB ' and 0) opens by
// code but is not listed.
//
// Frames are device-independent bitmaps: 8 bits with a colour table after
// the header, 16 bits 5-5-5 (or 5-6-5 with BI_BITFIELDS masks), 24 and 32
// bits; rows bottom-up for a positive height, top-down for a negative one.
// A compressed format is a BITMAPINFOHEADER whose biSize counts the codec's
// extra data that follows it. The catalogue's compressors have no About or
// Configure box and no state to keep.
//
// ICInstall with ICINSTALL_FUNCTION adds a compressor implemented by a
// driver procedure (DRV_OPEN receives the ICOPEN record and answers the
// driver id given to every later message; DRV_CLOSE ends it); ICRemove
// takes a compressor out of the list, and ICInstall with ICINSTALL_DRIVER
// puts a catalogue compressor back.

#include "platform/gdi/GdiTypes.h"
#include "platform/mm/MmSystem.h"

DECLARE_HANDLE(HIC);

#define ICTYPE_VIDEO mmioFOURCC('v', 'i', 'd', 'c')
#define ICTYPE_AUDIO mmioFOURCC('a', 'u', 'd', 'c')
#define ICVERSION 0x0104

#define ICERR_OK 0
#define ICERR_DONTDRAW 1
#define ICERR_NEWPALETTE 2
#define ICERR_GOTOKEYFRAME 3
#define ICERR_STOPDRAWING 4
#define ICERR_UNSUPPORTED (-1)
#define ICERR_BADFORMAT (-2)
#define ICERR_MEMORY (-3)
#define ICERR_INTERNAL (-4)
#define ICERR_BADFLAGS (-5)
#define ICERR_BADPARAM (-6)
#define ICERR_BADSIZE (-7)
#define ICERR_BADHANDLE (-8)
#define ICERR_CANTUPDATE (-9)
#define ICERR_ABORT (-10)
#define ICERR_ERROR (-100)
#define ICERR_BADBITDEPTH (-200)
#define ICERR_BADIMAGESIZE (-201)

#define ICMODE_COMPRESS 1
#define ICMODE_DECOMPRESS 2
#define ICMODE_FASTDECOMPRESS 3
#define ICMODE_QUERY 4
#define ICMODE_FASTCOMPRESS 5
#define ICMODE_DRAW 8

#define VIDCF_QUALITY 0x0001
#define VIDCF_CRUNCH 0x0002
#define VIDCF_TEMPORAL 0x0004
#define VIDCF_COMPRESSFRAMES 0x0008
#define VIDCF_DRAW 0x0010
#define VIDCF_FASTTEMPORALC 0x0020
#define VIDCF_FASTTEMPORALD 0x0080

#define ICQUALITY_LOW 0
#define ICQUALITY_HIGH 10000
#define ICQUALITY_DEFAULT 0xFFFFFFFFu

#define DRV_LOAD 0x0001
#define DRV_ENABLE 0x0002
#define DRV_OPEN 0x0003
#define DRV_CLOSE 0x0004
#define DRV_DISABLE 0x0005
#define DRV_FREE 0x0006
#define DRV_USER 0x4000

#define ICM_USER (DRV_USER + 0x0000)
#define ICM_RESERVED_LOW (DRV_USER + 0x1000)
#define ICM_RESERVED ICM_RESERVED_LOW
#define ICM_GETSTATE (ICM_RESERVED + 0)
#define ICM_SETSTATE (ICM_RESERVED + 1)
#define ICM_GETINFO (ICM_RESERVED + 2)
#define ICM_CONFIGURE (ICM_RESERVED + 10)
#define ICM_ABOUT (ICM_RESERVED + 11)
#define ICM_GETDEFAULTQUALITY (ICM_RESERVED + 30)
#define ICM_GETQUALITY (ICM_RESERVED + 31)
#define ICM_SETQUALITY (ICM_RESERVED + 32)
#define ICM_COMPRESS_GET_FORMAT (ICM_USER + 4)
#define ICM_COMPRESS_GET_SIZE (ICM_USER + 5)
#define ICM_COMPRESS_QUERY (ICM_USER + 6)
#define ICM_COMPRESS_BEGIN (ICM_USER + 7)
#define ICM_COMPRESS (ICM_USER + 8)
#define ICM_COMPRESS_END (ICM_USER + 9)
#define ICM_DECOMPRESS_GET_FORMAT (ICM_USER + 10)
#define ICM_DECOMPRESS_QUERY (ICM_USER + 11)
#define ICM_DECOMPRESS_BEGIN (ICM_USER + 12)
#define ICM_DECOMPRESS (ICM_USER + 13)
#define ICM_DECOMPRESS_END (ICM_USER + 14)
#define ICM_GETDEFAULTKEYFRAMERATE (ICM_USER + 42)

#define ICMF_CONFIGURE_QUERY 0x00000001
#define ICMF_ABOUT_QUERY 0x00000001

#define ICCOMPRESS_KEYFRAME 0x00000001
#define ICDECOMPRESS_HURRYUP 0x80000000u
#define ICDECOMPRESS_UPDATE 0x40000000u
#define ICDECOMPRESS_PREROLL 0x20000000u
#define ICDECOMPRESS_NULLFRAME 0x10000000u
#define ICDECOMPRESS_NOTKEYFRAME 0x08000000u

#define ICINSTALL_FUNCTION 0x0001
#define ICINSTALL_DRIVER 0x0002
#define ICINSTALL_HDRV 0x0004

#ifndef AVIIF_KEYFRAME
#define AVIIF_KEYFRAME 0x00000010
#endif

typedef LRESULT(CALLBACK* DRIVERPROC)(DWORD_PTR dwDriverId, HDRVR hdrvr, UINT msg, LPARAM lParam1,
                                      LPARAM lParam2);

typedef struct {
    DWORD dwSize;
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwVersion;
    DWORD dwVersionICM;
    WCHAR szName[16];
    WCHAR szDescription[128];
    WCHAR szDriver[128];
} ICINFO;
static_assert(sizeof(ICINFO) == 568, "ICINFO is 568 bytes");

typedef struct {
    DWORD dwSize;
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwVersion;
    DWORD dwFlags;
    LRESULT dwError;
    LPVOID pV1Reserved;
    LPVOID pV2Reserved;
    DWORD dnDevNode;
} ICOPEN;

typedef struct {
    DWORD dwFlags;
    LPBITMAPINFOHEADER lpbiOutput;
    LPVOID lpOutput;
    LPBITMAPINFOHEADER lpbiInput;
    LPVOID lpInput;
    LPDWORD lpckid;
    LPDWORD lpdwFlags;
    LONG lFrameNum;
    DWORD dwFrameSize;
    DWORD dwQuality;
    LPBITMAPINFOHEADER lpbiPrev;
    LPVOID lpPrev;
} ICCOMPRESS;

typedef struct {
    DWORD dwFlags;
    LPBITMAPINFOHEADER lpbiInput;
    LPVOID lpInput;
    LPBITMAPINFOHEADER lpbiOutput;
    LPVOID lpOutput;
    DWORD ckid;
} ICDECOMPRESS;

// fccHandler below 65536 is the number of the compressor to report (0 the
// first); otherwise it is a four-character code.
KN_EXPORT BOOL ICInfo(DWORD fccType, DWORD fccHandler, ICINFO* lpicinfo);
KN_EXPORT HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT wMode);
KN_EXPORT LRESULT ICClose(HIC hic);
KN_EXPORT LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2);
// The bytes of ICINFO copied (at most cb), 0 on failure.
KN_EXPORT LRESULT ICGetInfo(HIC hic, ICINFO* picinfo, DWORD cb);
KN_EXPORT BOOL ICInstall(DWORD fccType, DWORD fccHandler, LPARAM lParam, LPSTR szDesc, UINT wFlags);
KN_EXPORT BOOL ICRemove(DWORD fccType, DWORD fccHandler, UINT wFlags);

// Compresses one frame into lpData; lpbiOutput->biSizeImage receives the
// size and *lpdwFlags AVIIF_KEYFRAME for a key frame. dwQuality is 0..10000
// or ICQUALITY_DEFAULT; dwFrameSize a size to aim at, 0 for none.
KN_EXPORT DWORD ICCompress(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiOutput, LPVOID lpData,
                           LPBITMAPINFOHEADER lpbiInput, LPVOID lpBits, LPDWORD lpckid, LPDWORD lpdwFlags,
                           LONG lFrameNum, DWORD dwFrameSize, DWORD dwQuality, LPBITMAPINFOHEADER lpbiPrev,
                           LPVOID lpPrev);
// Decompresses lpbiFormat->biSizeImage bytes of lpData into lpBits; with
// no bytes the frame repeats the previous one and lpBits is left as it is.
// An uncompressed frame shorter than its picture is ICERR_BADSIZE.
KN_EXPORT DWORD ICDecompress(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiFormat, LPVOID lpData,
                             LPBITMAPINFOHEADER lpbi, LPVOID lpBits);

// The first compressor of the type that can handle lpbiIn (and lpbiOut when
// given) in the mode (ICMODE_DECOMPRESS, ICMODE_COMPRESS …), trying
// fccHandler first; null when none can. No compressor here draws by
// itself, so ICMODE_DRAW finds nothing and no ICINFO carries VIDCF_DRAW.
KN_EXPORT HIC ICLocate(DWORD fccType, DWORD fccHandler, LPBITMAPINFOHEADER lpbiIn, LPBITMAPINFOHEADER lpbiOut,
                       WORD wFlags);

// The drawing messages of compressors that draw by themselves (none here
// does: every one answers ICERR_UNSUPPORTED).
#define ICM_DRAW_BEGIN (ICM_USER + 15)
#define ICM_DRAW_END (ICM_USER + 21)
#define ICM_DRAW_START (ICM_USER + 18)
#define ICM_DRAW_STOP (ICM_USER + 19)
#define ICM_DRAW (ICM_USER + 33)
#define ICM_DRAW_WINDOW (ICM_USER + 34)
#define ICM_DRAW_FLUSH (ICM_USER + 38)
#define ICDRAW_QUERY 0x00000001
#define ICDRAW_FULLSCREEN 0x00000002
#define ICDRAW_HDC 0x00000004
#define ICDRAW_HURRYUP 0x80000000
#define ICDRAW_UPDATE 0x40000000
#define ICDRAW_NOTKEYFRAME 0x10000000

typedef struct {
    DWORD dwFlags;
    HPALETTE hpal;
    HWND hwnd;
    HDC hdc;
    INT xDst, yDst, dxDst, dyDst;
    LPBITMAPINFOHEADER lpbi;
    INT xSrc, ySrc, dxSrc, dySrc;
    DWORD dwRate, dwScale;
} ICDRAWBEGIN;

typedef struct {
    DWORD dwFlags;
    LPVOID lpFormat;
    LPVOID lpData;
    DWORD cbData;
    LONG lTime;
} ICDRAW;

// The message helpers.
inline LRESULT ICCompressBegin(HIC hic, LPVOID lpbiInput, LPVOID lpbiOutput) {
    return ICSendMessage(hic, ICM_COMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(lpbiInput),
                         reinterpret_cast<DWORD_PTR>(lpbiOutput));
}
inline LRESULT ICCompressQuery(HIC hic, LPVOID lpbiInput, LPVOID lpbiOutput) {
    return ICSendMessage(hic, ICM_COMPRESS_QUERY, reinterpret_cast<DWORD_PTR>(lpbiInput),
                         reinterpret_cast<DWORD_PTR>(lpbiOutput));
}
// With a null output: the bytes of the output format.
inline LRESULT ICCompressGetFormat(HIC hic, LPVOID lpbiInput, LPVOID lpbiOutput) {
    return ICSendMessage(hic, ICM_COMPRESS_GET_FORMAT, reinterpret_cast<DWORD_PTR>(lpbiInput),
                         reinterpret_cast<DWORD_PTR>(lpbiOutput));
}
inline DWORD ICCompressGetFormatSize(HIC hic, LPVOID lpbi) {
    return static_cast<DWORD>(ICCompressGetFormat(hic, lpbi, nullptr));
}
inline DWORD ICCompressGetSize(HIC hic, LPVOID lpbiInput, LPVOID lpbiOutput) {
    return static_cast<DWORD>(ICSendMessage(hic, ICM_COMPRESS_GET_SIZE,
                                            reinterpret_cast<DWORD_PTR>(lpbiInput),
                                            reinterpret_cast<DWORD_PTR>(lpbiOutput)));
}
inline LRESULT ICCompressEnd(HIC hic) {
    return ICSendMessage(hic, ICM_COMPRESS_END, 0, 0);
}
inline LRESULT ICDecompressBegin(HIC hic, LPVOID lpbiInput, LPVOID lpbiOutput) {
    return ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(lpbiInput),
                         reinterpret_cast<DWORD_PTR>(lpbiOutput));
}
inline LRESULT ICDecompressQuery(HIC hic, LPVOID lpbiInput, LPVOID lpbiOutput) {
    return ICSendMessage(hic, ICM_DECOMPRESS_QUERY, reinterpret_cast<DWORD_PTR>(lpbiInput),
                         reinterpret_cast<DWORD_PTR>(lpbiOutput));
}
inline LRESULT ICDecompressGetFormat(HIC hic, LPVOID lpbiInput, LPVOID lpbiOutput) {
    return ICSendMessage(hic, ICM_DECOMPRESS_GET_FORMAT, reinterpret_cast<DWORD_PTR>(lpbiInput),
                         reinterpret_cast<DWORD_PTR>(lpbiOutput));
}
inline DWORD ICDecompressGetFormatSize(HIC hic, LPVOID lpbi) {
    return static_cast<DWORD>(ICDecompressGetFormat(hic, lpbi, nullptr));
}
inline LRESULT ICDecompressEnd(HIC hic) {
    return ICSendMessage(hic, ICM_DECOMPRESS_END, 0, 0);
}
inline LRESULT ICGetState(HIC hic, LPVOID pv, DWORD cb) {
    return ICSendMessage(hic, ICM_GETSTATE, reinterpret_cast<DWORD_PTR>(pv), cb);
}
inline LRESULT ICGetStateSize(HIC hic) {
    return ICGetState(hic, nullptr, 0);
}
inline LRESULT ICSetState(HIC hic, LPVOID pv, DWORD cb) {
    return ICSendMessage(hic, ICM_SETSTATE, reinterpret_cast<DWORD_PTR>(pv), cb);
}
inline DWORD ICGetDefaultQuality(HIC hic) {
    DWORD value = 0;
    ICSendMessage(hic, ICM_GETDEFAULTQUALITY, reinterpret_cast<DWORD_PTR>(&value), sizeof(DWORD));
    return value;
}
inline DWORD ICGetDefaultKeyFrameRate(HIC hic) {
    DWORD value = 0;
    ICSendMessage(hic, ICM_GETDEFAULTKEYFRAMERATE, reinterpret_cast<DWORD_PTR>(&value), 0);
    return value;
}
inline BOOL ICQueryAbout(HIC hic) {
    return ICSendMessage(hic, ICM_ABOUT, static_cast<DWORD_PTR>(-1), ICMF_ABOUT_QUERY) == ICERR_OK;
}
inline LRESULT ICAbout(HIC hic, HWND hwnd) {
    return ICSendMessage(hic, ICM_ABOUT, reinterpret_cast<DWORD_PTR>(hwnd), 0);
}
inline BOOL ICQueryConfigure(HIC hic) {
    return ICSendMessage(hic, ICM_CONFIGURE, static_cast<DWORD_PTR>(-1), ICMF_CONFIGURE_QUERY) == ICERR_OK;
}
inline LRESULT ICConfigure(HIC hic, HWND hwnd) {
    return ICSendMessage(hic, ICM_CONFIGURE, reinterpret_cast<DWORD_PTR>(hwnd), 0);
}
