#pragma once
// The AVI file library: AVI files read and written stream by stream, video
// frames decoded through the installed compressors, and compressing
// streams that encode frames on their way into a file.
//
// Files are our own RIFF reader and writer with 64-bit positions. Reading
// takes the OpenDML indexes ("indx" super indexes and their "ix##" chunks)
// of files of any size, the AVI 1.0 "idx1" index (offsets from the "movi"
// list or from the start of the file), and, for a file without a usable
// index, the chunks found by walking the "movi" lists. Every count, size
// and offset is checked against the file; index entries that point outside
// it are dropped. Writing makes an AVI 1.0 file with an "idx1" index whose
// entries carry the key-frame flags the writer gives; when the file passes
// 1 GiB it goes on in "AVIX" parts with OpenDML indexes, so that it can
// grow without limit.
//
// Streams of a file opened for writing are created before or between their
// writes; their headers are written when the file is released. Room for
// them is kept in front of the first data; a stream or extra data that no
// longer fits there is refused with AVIERR_FILEWRITE.
//
// Stream positions are the stream's own units: frames for video, blocks of
// dwSampleSize bytes for audio (chunks when dwSampleSize is 0).

#include "platform/com/Guid.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mm/MmSystem.h"

struct IAVIFile;
struct IAVIStream;
struct IStream;
struct IGetFrame;
typedef IAVIFile* PAVIFILE;
typedef IAVIStream* PAVISTREAM;
typedef IGetFrame* PGETFRAME;

#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define streamtypeAUDIO mmioFOURCC('a', 'u', 'd', 's')
#define streamtypeMIDI mmioFOURCC('m', 'i', 'd', 's')
#define streamtypeTEXT mmioFOURCC('t', 'x', 't', 's')
// One stream of interleaved DV frames, sound and picture together.
#define streamtypeINTERLEAVED mmioFOURCC('i', 'a', 'v', 's')

#define AVICOMPRESSF_INTERLEAVE 0x00000001
#define AVICOMPRESSF_DATARATE 0x00000002
#define AVICOMPRESSF_KEYFRAMES 0x00000004
#define AVICOMPRESSF_VALID 0x00000008

#ifndef AVIIF_KEYFRAME
#define AVIIF_KEYFRAME 0x00000010
#endif
#define AVIIF_LIST 0x00000001
#define AVIIF_NOTIME 0x00000100

#define AVISTREAMREAD_CONVENIENT (-1L)
#define AVIGETFRAMEF_BESTDISPLAYFMT 1

#ifndef OF_READ
#define OF_READ 0x00000000
#define OF_WRITE 0x00000001
#define OF_READWRITE 0x00000002
#define OF_SHARE_DENY_WRITE 0x00000020
#define OF_CREATE 0x00001000
#endif

#define MAKE_AVIERR(error) static_cast<HRESULT>(0x80040000u | (0x4000u + (error)))
#define AVIERR_OK 0
#define AVIERR_UNSUPPORTED MAKE_AVIERR(101)
#define AVIERR_BADFORMAT MAKE_AVIERR(102)
#define AVIERR_MEMORY MAKE_AVIERR(103)
#define AVIERR_INTERNAL MAKE_AVIERR(104)
#define AVIERR_BADFLAGS MAKE_AVIERR(105)
#define AVIERR_BADPARAM MAKE_AVIERR(106)
#define AVIERR_BADSIZE MAKE_AVIERR(107)
#define AVIERR_BADHANDLE MAKE_AVIERR(108)
#define AVIERR_FILEREAD MAKE_AVIERR(109)
#define AVIERR_FILEWRITE MAKE_AVIERR(110)
#define AVIERR_FILEOPEN MAKE_AVIERR(111)
#define AVIERR_COMPRESSOR MAKE_AVIERR(112)
#define AVIERR_NOCOMPRESSOR MAKE_AVIERR(113)
#define AVIERR_READONLY MAKE_AVIERR(114)
#define AVIERR_NODATA MAKE_AVIERR(115)
#define AVIERR_BUFFERTOOSMALL MAKE_AVIERR(116)
#define AVIERR_CANTCOMPRESS MAKE_AVIERR(117)
#define AVIERR_ERROR MAKE_AVIERR(199)
#define AVIERR_CLASSNOTREG static_cast<HRESULT>(0x80040154u)

// The handler classes that may be named: the AVI file handler and the
// compressed-stream handler. A null class means the same.
DEFINE_GUID(CLSID_AVIFile, 0x00020000, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(CLSID_AVICmpStream, 0x00020001, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

typedef struct {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwKeyFrameEvery;
    DWORD dwQuality;
    DWORD dwBytesPerSecond;
    DWORD dwFlags;
    LPVOID lpFormat;
    DWORD cbFormat;
    LPVOID lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
} AVICOMPRESSOPTIONS, *LPAVICOMPRESSOPTIONS;

typedef struct _AVIFILEINFOW {
    DWORD dwMaxBytesPerSec;
    DWORD dwFlags;
    DWORD dwCaps;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwLength;
    DWORD dwEditCount;
    WCHAR szFileType[64];
} AVIFILEINFOW, *LPAVIFILEINFOW;

typedef struct _AVISTREAMINFOW {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    WCHAR szName[64];
} AVISTREAMINFOW, *LPAVISTREAMINFOW;

#define AVIFILEINFO_HASINDEX 0x00000010
#define AVIFILEINFO_ISINTERLEAVED 0x00000100
#define AVIFILECAPS_CANREAD 0x00000001
#define AVIFILECAPS_CANWRITE 0x00000002

// Kept for callers that pair them; the library needs no set-up.
KN_EXPORT void AVIFileInit();
KN_EXPORT void AVIFileExit();

// mode: OF_READ, or OF_CREATE | OF_WRITE to make a new file (an existing
// one is replaced). Editing a file in place is not offered.
KN_EXPORT HRESULT AVIFileOpen(PAVIFILE* ppfile, LPCSTR szFile, UINT mode, LPCLSID pclsidHandler);
KN_EXPORT ULONG AVIFileAddRef(PAVIFILE pfile);
// The last release of a file written completes it on disk.
KN_EXPORT ULONG AVIFileRelease(PAVIFILE pfile);
KN_EXPORT HRESULT AVIFileInfo(PAVIFILE pfile, LPAVIFILEINFOW pfi, LONG lSize);
// The lParam-th stream (0 the first) of the type, or of any type for 0.
KN_EXPORT HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam);
KN_EXPORT HRESULT AVIFileCreateStream(PAVIFILE pfile, PAVISTREAM* ppavi, LPAVISTREAMINFOW psi);
// A chunk of the file's own (a "LIST" of information texts, say), written
// in front of the streams' data.
KN_EXPORT HRESULT AVIFileWriteData(PAVIFILE pfile, DWORD ckid, LPVOID lpData, LONG cbData);

KN_EXPORT ULONG AVIStreamAddRef(PAVISTREAM pavi);
KN_EXPORT ULONG AVIStreamRelease(PAVISTREAM pavi);
KN_EXPORT HRESULT AVIStreamInfo(PAVISTREAM pavi, LPAVISTREAMINFOW psi, LONG lSize);
// With a null lpFormat, *lpcbFormat receives the format's size.
KN_EXPORT HRESULT AVIStreamReadFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG* lpcbFormat);
KN_EXPORT HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG cbFormat);
KN_EXPORT LONG AVIStreamStart(PAVISTREAM pavi);
// The stream's length in its units, or -1 for no stream.
KN_EXPORT LONG AVIStreamLength(PAVISTREAM pavi);
// Reads lSamples units from lStart (video: one frame). AVISTREAMREAD_CONVENIENT
// reads as many units as fit in the buffer. With a null buffer the bytes and
// units that would be read are reported. At or past the end nothing is read
// and the call succeeds; a buffer too small for one unit is
// AVIERR_BUFFERTOOSMALL.
KN_EXPORT HRESULT AVIStreamRead(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer, LONG cbBuffer,
                                LONG* plBytes, LONG* plSamples);
// Appends lSamples units (one chunk) with the flags (AVIIF_KEYFRAME).
KN_EXPORT HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer, LONG cbBuffer,
                                 DWORD dwFlags, LONG* plSampWritten, LONG* plBytesWritten);

// The chunks of a stream of a file opened for reading: how many there are,
// and for chunk n the offset of its data in the file, its size and its
// flags (AVIIF_KEYFRAME). Streams of files being written, and compressing
// streams, have none (-1, AVIERR_UNSUPPORTED).
KN_EXPORT LONG AVIStreamChunkCount(PAVISTREAM pavi);
KN_EXPORT HRESULT AVIStreamChunkInfo(PAVISTREAM pavi, LONG lChunk, LONGLONG* plOffset, DWORD* pdwSize,
                                     DWORD* pdwFlags);

// Decoding video frames to bitmaps. With no wanted format (null or
// AVIGETFRAMEF_BESTDISPLAYFMT) an uncompressed stream comes out in its own
// depth (8 bits with its colour table) and a compressed one as 24 bits.
// A frame is a packed bitmap: the header, the colour table of 8 bits, the
// rows bottom-up; it stays valid until the next call. A frame away from
// the last one decoded is reached from the key frame before it.
KN_EXPORT PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, LPBITMAPINFOHEADER lpbiWanted);
KN_EXPORT LPVOID AVIStreamGetFrame(PGETFRAME pg, LONG lPos);
KN_EXPORT HRESULT AVIStreamGetFrameClose(PGETFRAME pg);

// A stream that compresses the frames written to it into psSource with
// the compressor the options name (an uncompressed handler passes frames
// through). Its format is set with the uncompressed bitmap format of the
// frames; each frame written is compressed and written to the source
// stream flagged as a key frame when the compressor made one (every frame
// of a compressor without inter-frame compression). Key frames are forced
// every dwKeyFrameEvery frames with AVICOMPRESSF_KEYFRAMES.
KN_EXPORT HRESULT AVIMakeCompressedStream(PAVISTREAM* ppsCompressed, PAVISTREAM psSource,
                                          AVICOMPRESSOPTIONS* lpOptions, LPCLSID pclsidHandler);

namespace kn::avi {

// An AVI file read from, or written to, a stream instead of a named file
// (the stream of a media filter's peer, say); the stream is held until the
// last release, which completes a file written.
KN_EXPORT HRESULT OpenFileOnStream(IStream* stream, bool write, PAVIFILE* ppfile);
// Whether a file being written carries the AVI 1.0 "idx1" index, as it does
// unless told otherwise; without it the OpenDML indexes are the index.
// Before the first chunk is written.
KN_EXPORT HRESULT SetOldIndex(PAVIFILE pfile, bool oldIndex);
// The rate of a stream being written, whose header is written at the end.
KN_EXPORT HRESULT SetStreamRate(PAVISTREAM pavi, DWORD scale, DWORD rate);

} // namespace kn::avi
