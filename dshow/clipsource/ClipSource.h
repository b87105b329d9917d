#pragma once
// clipsource: an edit of MPEG-1 elementary-stream files played without
// writing it out. A file clip (IMFileClip) makes pieces (IClipsourceElement)
// from mark-in and mark-out frames; a cut list (IMpegCutList) joins pieces
// into one continuous byte stream, with the GOP time codes rewritten so
// that the stream counts on from one piece to the next; the MPEG source
// filter (IMpegSourceFilter) serves a video and an audio cut list through
// IAsyncReader to the MPEG-1 splitter and decoders of a graph of its own.
//
// The interfaces' methods follow IUnknown's three in the order declared
// here. The MPEG playback module knows three of the slots by other names:
// GetGraphBuilder is GetGraph, AddElement is Append and MakeElementAt is
// CreateElementEx; the order is the same.

#include "platform/directshow/DShow.h"
#include "platform/suite/sepa/Sepa.h"

DEFINE_GUID(CLSID_MpegSourceFilter, 0xD9706FA6, 0x2BDF, 0x4DC2, 0x94, 0x59, 0x5F, 0x58, 0xAE, 0xB0, 0xEF, 0xD3);
DEFINE_GUID(IID_IMpegSourceFilter, 0x867BC875, 0x9B20, 0x4828, 0xAE, 0xBC, 0xD9, 0x67, 0x0C, 0x2A, 0xAA, 0x19);
// The reader filters inside the source filter's graph (not creatable).
DEFINE_GUID(CLSID_MpegCutListReader, 0xC21DE6A4, 0xB78C, 0x4EDB, 0x96, 0xF4, 0x2D, 0xC7, 0x0F, 0xD9, 0x1F, 0x51);
DEFINE_GUID(CLSID_ClipsourceElement, 0xC059A439, 0x7174, 0x4DB2, 0x93, 0x3E, 0xE4, 0x05, 0xC8, 0xEB, 0xE8, 0xB8);
DEFINE_GUID(IID_IClipsourceElement, 0x0D55CAF4, 0x1793, 0x4C70, 0xB5, 0xF4, 0xD2, 0x33, 0x31, 0xC4, 0xC1, 0xA6);
DEFINE_GUID(CLSID_MFileClip, 0x72D63026, 0xD64F, 0x4187, 0x9D, 0xFF, 0x9C, 0xD6, 0x4D, 0xE2, 0xFD, 0x48);
DEFINE_GUID(IID_IMFileClip, 0x4AD00861, 0x0433, 0x4EF9, 0xA2, 0x7F, 0x50, 0x8C, 0xA3, 0x8A, 0xDD, 0xDC);
DEFINE_GUID(CLSID_MpegCutList, 0x25C53EE8, 0x2DA6, 0x4026, 0xA6, 0x9D, 0x3E, 0x5D, 0x0A, 0x58, 0x26, 0x8E);
DEFINE_GUID(IID_IMpegCutList, 0xC653360C, 0x2EBF, 0x4B2F, 0xB6, 0x99, 0xFB, 0xE3, 0xF1, 0x7F, 0x78, 0x72);

// One piece of a file. Its two methods have no behaviour and answer S_OK.
struct IClipsourceElement : public IUnknown {
    STDMETHOD(Reserved1)(DWORD dwValue) PURE;
    STDMETHOD(Reserved2)(DWORD dwValue) PURE;

protected:
    ~IClipsourceElement() = default;
};

// One MPEG-1 video or audio elementary-stream file.
struct IMFileClip : public IUnknown {
    // The file, whether it is video (else audio), and the edit's frame rate
    // times 1000 (29970 for 29.97 frames a second).
    STDMETHOD(SetFile)(LPCWSTR pszPath, BOOL bVideo, DWORD dwRate) PURE;
    // A piece of frames mark-in .. mark-out - 1 (video) or mark-in ..
    // mark-out (audio, in video frames), found by scanning the file.
    // E_FAIL when the file has no usable range for the marks.
    STDMETHOD(CreateElement)(IClipsourceElement** ppElement, float fMarkIn, float fMarkOut) PURE;
    // The same with the byte positions a seek found; no scanning.
    // E_INVALIDARG for files of 4 GiB or more.
    STDMETHOD(CreateElementEx)
    (IClipsourceElement** ppElement, float fMarkIn, float fMarkOut, const MPEGSEEKPOS* pSeekPos) PURE;
    // The file's stream type (no format block).
    STDMETHOD(GetMediaType)(AM_MEDIA_TYPE* pmt) PURE;

protected:
    ~IMFileClip() = default;
};

// The ordered pieces of an edit, read as one stream.
struct IMpegCutList : public IUnknown {
    STDMETHOD(Append)(IClipsourceElement* pElement) PURE;
    // Not supported: E_POINTER for null, else E_FAIL; changes nothing.
    STDMETHOD(Insert)(IClipsourceElement* pElement) PURE;
    // The first and last pieces, with a reference added; E_FAIL when empty.
    STDMETHOD(GetFirst)(IClipsourceElement** ppElement) PURE;
    STDMETHOD(GetLast)(IClipsourceElement** ppElement) PURE;
    // The stream's type (no format block), and a type to take over (with its
    // format block).
    STDMETHOD(GetMediaType)(AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(SetMediaType)(const AM_MEDIA_TYPE* pmt) PURE;

protected:
    ~IMpegCutList() = default;
};

// The MPEG source filter: a graph that plays a video and an audio cut list.
struct IMpegSourceFilter : public IUnknown {
    // The graph, with a reference added; E_FAIL before BuildGraph.
    STDMETHOD(GetGraph)(IGraphBuilder** ppGraph) PURE;
    // E_FAIL for null or when the stream has a list already.
    STDMETHOD(SetVideoCutList)(IMpegCutList* pList, DWORD dwReserved) PURE;
    STDMETHOD(SetAudioCutList)(IMpegCutList* pList, DWORD dwReserved) PURE;
    // E_FAIL for null or another list than the one set.
    STDMETHOD(RemoveVideoCutList)(IMpegCutList* pList) PURE;
    STDMETHOD(RemoveAudioCutList)(IMpegCutList* pList) PURE;
    // Makes the graph and renders the reader of every stream with a list.
    STDMETHOD(BuildGraph)() PURE;

protected:
    ~IMpegSourceFilter() = default;
};
