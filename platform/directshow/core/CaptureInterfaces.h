/*
 * Declares the binary contracts through which an application builds and controls a capture graph;
 * there is no implementation here. A caller typically lists devices with ICreateDevEnum, hands the
 * resulting filters to a capture graph builder, and lets that builder render streams and find
 * further interfaces on filters and pins. Pins are told apart by the category GUIDs, which are
 * read through IKsPropertySet. The settings interfaces are reached by QueryInterface with the IIDs
 * below, so an IID, the order of its methods and their signatures belong together. Changing one of
 * them without the others breaks callers built against the usual DirectShow layout.
 */
#pragma once
// The interfaces of capture graphs: the capture graph builder and the
// device enumerator, stream control, the multiplexer and file sink
// settings, the DV decoder's resolution, and the interfaces that capture
// device filters offer (stream formats, dropped-frame counts, compression,
// driver dialogs, crossbars, tuners, kernel-streaming properties, external
// transports and property pages).

#include "platform/base/Geometry.h"
#include "platform/com/Moniker.h"
#include "platform/directshow/core/DShowInterfaces.h"

// Pin categories (read through IKsPropertySet with AMPROPSETID_Pin).
DEFINE_GUID(AMPROPSETID_Pin, 0x9B00F101, 0x1567, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
// The category GUIDs differ only in the low byte of the first field, which jumps from 0x85 to
// 0x8A, so a new one cannot be had by counting on. They are compared by value with what a driver
// reports.
DEFINE_GUID(PIN_CATEGORY_CAPTURE, 0xFB6C4281, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_PREVIEW, 0xFB6C4282, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_ANALOGVIDEOIN, 0xFB6C4283, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16,
            0xBA);
DEFINE_GUID(PIN_CATEGORY_VBI, 0xFB6C4284, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_VIDEOPORT, 0xFB6C4285, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_STILL, 0xFB6C428A, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
DEFINE_GUID(PIN_CATEGORY_TIMECODE, 0xFB6C428B, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
// The property id to pass with AMPROPSETID_Pin; the value read back is one of the category GUIDs
// above.
#define AMPROPERTY_PIN_CATEGORY 0
// These bits are what QuerySupported reports, and they combine: 3 means the property can be both
// read and written.
#define KSPROPERTY_SUPPORT_GET 1
#define KSPROPERTY_SUPPORT_SET 2

// FindInterface's search directions.
DEFINE_GUID(LOOK_UPSTREAM_ONLY, 0xAC798BE0, 0x98E3, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
// The direction GUIDs travel in FindInterface's pCategory argument, so a call names either a pin
// category or a direction there.
DEFINE_GUID(LOOK_DOWNSTREAM_ONLY, 0xAC798BE1, 0x98E3, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);

DEFINE_GUID(IID_ICaptureGraphBuilder, 0xBF87B6E0, 0x8C27, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
DEFINE_GUID(IID_ICaptureGraphBuilder2, 0x93E5A4E0, 0x2D50, 0x11D2, 0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D);
DEFINE_GUID(IID_IAMCopyCaptureFileProgress, 0x670D1D20, 0xA068, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61,
            0xC5);
DEFINE_GUID(IID_ICreateDevEnum, 0x29840822, 0x5B84, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(IID_IAMStreamControl, 0x36B73881, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IConfigAviMux, 0x5ACD6AA0, 0xF482, 0x11CE, 0x8B, 0x67, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);
DEFINE_GUID(IID_IConfigInterleaving, 0xBEE3D220, 0x157B, 0x11D0, 0xBD, 0x23, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(IID_IFileSinkFilter, 0xA2104830, 0x7C70, 0x11CF, 0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);
DEFINE_GUID(IID_IFileSinkFilter2, 0x00855B90, 0xCE1B, 0x11D0, 0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(IID_IIPDVDec, 0xB8E8BD60, 0x0BFE, 0x11D0, 0xAF, 0x91, 0x00, 0xAA, 0x00, 0xB6, 0x7A, 0x42);
DEFINE_GUID(IID_IAMStreamConfig, 0xC6E13340, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMVideoCompression, 0xC6E13343, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMDroppedFrames, 0xC6E13344, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMCrossbar, 0xC6E13380, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
DEFINE_GUID(IID_IAMVfwCaptureDialogs, 0xD8D715A0, 0x6E5E, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
DEFINE_GUID(IID_IAMTunerNotification, 0x211A8760, 0x03AC, 0x11D1, 0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39);
DEFINE_GUID(IID_IAMTuner, 0x211A8761, 0x03AC, 0x11D1, 0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39);
DEFINE_GUID(IID_IAMTVTuner, 0x211A8766, 0x03AC, 0x11D1, 0x8D, 0x13, 0x00, 0xAA, 0x00, 0xBD, 0x83, 0x39);
DEFINE_GUID(IID_IKsPropertySet, 0x31EFAC30, 0x515C, 0x11D0, 0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93);
DEFINE_GUID(IID_IAMExtDevice, 0xB5730A90, 0x1A2C, 0x11CF, 0x8C, 0x23, 0x00, 0xAA, 0x00, 0x6B, 0x68, 0x14);
DEFINE_GUID(IID_IAMExtTransport, 0xA03CD5F0, 0x3045, 0x11CF, 0x8C, 0x44, 0x00, 0xAA, 0x00, 0x6B, 0x68, 0x14);
DEFINE_GUID(IID_ISpecifyPropertyPages, 0xB196B28B, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

// The top bit is clear, so SUCCEEDED is true for this code. A caller that cares whether the
// preview came from a capture pin must compare with it explicitly.
#define VFW_S_NOPREVIEWPIN _HRESULT_TYPEDEF_(0x0004027EL)
// The top bit is set, so this one is a failure: the operation needs a stopped filter.
#define VFW_E_NOT_STOPPED _HRESULT_TYPEDEF_(0x80040224L)

// ---- the capture graph builder ---------------------------------------------

struct IAMCopyCaptureFileProgress : public IUnknown {
    STDMETHOD(Progress)(int iProgress) PURE;

protected:
    // The destructor is protected and not virtual, here and in the interfaces below. It adds no
    // slot to the method table, which would shift the COM layout, and it stops callers from
    // deleting through an interface pointer; lifetime goes through Release.
    ~IAMCopyCaptureFileProgress() = default;
};

// Declared ahead because SetOutputFileName takes a pointer to it before its definition further
// down.
struct IFileSinkFilter;

// The first form: a filter category and a source filter or pin.
struct ICaptureGraphBuilder : public IUnknown {
    // Comes before the building calls when the application has its own graph, since those act on
    // the graph the builder holds.
    STDMETHOD(SetFiltergraph)(IGraphBuilder* pfg) PURE;
    STDMETHOD(GetFiltergraph)(IGraphBuilder** ppfg) PURE;
    // The type chooses the container. For AVI, ppf receives the multiplexer to render streams into
    // and ppSink the file writer's interface; the caller releases both.
    STDMETHOD(SetOutputFileName)
    (const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf, IFileSinkFilter** ppSink) PURE;
    STDMETHOD(FindInterface)(const GUID* pCategory, IBaseFilter* pf, REFIID riid, void** ppint) PURE;
    // The source is a plain IUnknown so that one parameter can take either a filter or a pin. The
    // compressor may be null for a stream that is to stay as it is.
    STDMETHOD(RenderStream)
    (const GUID* pCategory, IUnknown* pSource, IBaseFilter* pfCompressor, IBaseFilter* pfRenderer) PURE;
    // The cookies are 16 bits wide here but DWORDs in IAMStreamControl, so values above 65535 do
    // not survive this route. They let the application match a later stream control event to its
    // request.
    STDMETHOD(ControlStream)
    (const GUID* pCategory, IBaseFilter* pFilter, REFERENCE_TIME* pstart, REFERENCE_TIME* pstop, WORD wStartCookie,
     WORD wStopCookie) PURE;
    // Reserves the file before capture so that the disk need not extend it while samples arrive.
    // The size is in bytes and 64 bits wide, so it can pass 4 GB.
    STDMETHOD(AllocCapFile)(LPCOLESTR lpstr, DWORDLONG dwlSize) PURE;
    // Copies the media data out of a preallocated capture file, leaving the unused remainder
    // behind. A callback object, when given, is told of the progress.
    STDMETHOD(CopyCaptureFile)
    (LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int fAllowEscAbort, IAMCopyCaptureFileProgress* pCallback) PURE;

protected:
    ~ICaptureGraphBuilder() = default;
};

// The second form adds a media type beside the category, and FindPin.
struct ICaptureGraphBuilder2 : public IUnknown {
    // This interface derives from IUnknown and not from the first form, so pointers to the two are
    // not interchangeable; ask for the second with its own IID.
    STDMETHOD(SetFiltergraph)(IGraphBuilder* pfg) PURE;
    STDMETHOD(GetFiltergraph)(IGraphBuilder** ppfg) PURE;
    STDMETHOD(SetOutputFileName)
    (const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf, IFileSinkFilter** ppSink) PURE;
    // The type narrows the search beside the category, which helps where one category exists for
    // both audio and video; null leaves the type open.
    STDMETHOD(FindInterface)
    (const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid, void** ppint) PURE;
    STDMETHOD(RenderStream)
    (const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pfCompressor,
     IBaseFilter* pfRenderer) PURE;
    STDMETHOD(ControlStream)
    (const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFERENCE_TIME* pstart, REFERENCE_TIME* pstop,
     WORD wStartCookie, WORD wStopCookie) PURE;
    STDMETHOD(AllocCapFile)(LPCOLESTR lpstr, DWORDLONG dwlSize) PURE;
    STDMETHOD(CopyCaptureFile)
    (LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int fAllowEscAbort, IAMCopyCaptureFileProgress* pCallback) PURE;
    // The number counts from 0 among the pins that match the other conditions, so 1 asks for the
    // second match. A null category or type does not restrict the search.
    STDMETHOD(FindPin)
    (IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType, BOOL fUnconnected,
     int num, IPin** ppPin) PURE;

protected:
    ~ICaptureGraphBuilder2() = default;
};

// ---- the system device enumerator -------------------------------------------

#define CDEF_CLASS_DEFAULT 0x0001
#define CDEF_BYPASS_CLASS_MANAGER 0x0002

// S_FALSE passes the SUCCEEDED test, so callers must compare with S_OK before they use the
// enumerator.
struct ICreateDevEnum : public IUnknown {
    // S_FALSE (and no enumerator) when the category has no device.
    STDMETHOD(CreateClassEnumerator)(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker, DWORD dwFlags) PURE;

protected:
    ~ICreateDevEnum() = default;
};

// ---- stream control -----------------------------------------------------------

#define AM_STREAM_INFO_START_DEFINED 0x00000001
// The flags combine and 0x8 is not used here: 0x7 means that a start and a stop are set and that
// samples are being discarded at present.
#define AM_STREAM_INFO_STOP_DEFINED 0x00000002
#define AM_STREAM_INFO_DISCARDING 0x00000004
#define AM_STREAM_INFO_STOP_SEND_EXTRA 0x00000010

typedef struct {
    // A time and its cookie mean something only while the matching DEFINED flag is set in dwFlags,
    // since 0 is itself a possible time.
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStartCookie;
    DWORD dwStopCookie;
    DWORD dwFlags;
} AM_STREAM_INFO;

// A pin's start and stop in reference time; MAXLONGLONG never comes, a
// null time is now.
struct IAMStreamControl : public IUnknown {
    // The cookie comes back with EC_STREAM_CONTROL_STARTED, which lets the application tell its
    // requests apart.
    STDMETHOD(StartAt)(const REFERENCE_TIME* ptStart, DWORD dwCookie) PURE;
    // bSendExtra lets one more sample through after the stop time. A filter downstream that stops
    // the same stream needs to see a sample beyond that time to know it has been reached.
    STDMETHOD(StopAt)(const REFERENCE_TIME* ptStop, BOOL bSendExtra, DWORD dwCookie) PURE;
    STDMETHOD(GetInfo)(AM_STREAM_INFO* pInfo) PURE;

protected:
    ~IAMStreamControl() = default;
};

// Event codes of stream control.
#define EC_STREAM_CONTROL_STOPPED 0x1A
#define EC_STREAM_CONTROL_STARTED 0x1B

// ---- the AVI multiplexer and the file writer ------------------------------------

struct IConfigAviMux : public IUnknown {
    // The stream (by input number) whose length the others follow; -1 none.
    STDMETHOD(SetMasterStream)(LONG iStream) PURE;
    STDMETHOD(GetMasterStream)(LONG* pStream) PURE;
    // TRUE: the AVI 1.0 "idx1" index is written besides the OpenDML ones.
    STDMETHOD(SetOutputCompatibilityIndex)(BOOL fOldIndex) PURE;
    STDMETHOD(GetOutputCompatibilityIndex)(BOOL* pfOldIndex) PURE;

protected:
    ~IConfigAviMux() = default;
};

// The values are not in order of strictness: 3 is again a mode without interleaving, so do not
// compare modes with less or greater. Capture mode interleaves loosely to keep the cost low during
// live capture, while full mode holds to the requested spacing.
typedef enum _AM_INTERLEAVE_MODE {
    INTERLEAVE_NONE = 0,
    INTERLEAVE_CAPTURE = 1,
    INTERLEAVE_FULL = 2,
    INTERLEAVE_NONE_BUFFERED = 3
} InterleavingMode;

struct IConfigInterleaving : public IUnknown {
    STDMETHOD(put_Mode)(InterleavingMode mode) PURE;
    STDMETHOD(get_Mode)(InterleavingMode* pMode) PURE;
    // Both times are in units of 100 ns, so interleaving by one second is 10,000,000. The preroll
    // is how far audio runs ahead of video in the file.
    STDMETHOD(put_Interleaving)(const REFERENCE_TIME* prtInterleave, const REFERENCE_TIME* prtPreroll) PURE;
    STDMETHOD(get_Interleaving)(REFERENCE_TIME* prtInterleave, REFERENCE_TIME* prtPreroll) PURE;

protected:
    ~IConfigInterleaving() = default;
};

struct IFileSinkFilter : public IUnknown {
    STDMETHOD(SetFileName)(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) PURE;
    // The name is allocated for the caller, who frees it with CoTaskMemFree. The media type is
    // filled in place, so its format block must be freed but not the structure itself.
    STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) PURE;

protected:
    ~IFileSinkFilter() = default;
};

// With this flag the writer starts a new file; without it, an existing file is opened and kept,
// which a file reserved by AllocCapFile depends on.
#define AM_FILE_OVERWRITE 0x00000001

// Derives from the first form, so its pointer also serves wherever an IFileSinkFilter is expected.
struct IFileSinkFilter2 : public IFileSinkFilter {
    STDMETHOD(SetMode)(DWORD dwFlags) PURE;
    STDMETHOD(GetMode)(DWORD* pdwFlags) PURE;

protected:
    ~IFileSinkFilter2() = default;
};

// ---- the DV video decoder ---------------------------------------------------------

#define DVRESOLUTION_FULL 1000
// Each of the first steps halves both dimensions: for NTSC, 720x480 becomes 360x240 and then
// 180x120. The DC setting decodes just the mean value of each block, which is fastest and
// coarsest.
#define DVRESOLUTION_HALF 1001
#define DVRESOLUTION_QUARTER 1002
#define DVRESOLUTION_DC 1003

struct IIPDVDec : public IUnknown {
    // Despite its name, displayPix carries one of the DVRESOLUTION codes and not a number of
    // pixels.
    STDMETHOD(get_IPDisplay)(int* displayPix) PURE;
    STDMETHOD(put_IPDisplay)(int displayPix) PURE;

protected:
    ~IIPDVDec() = default;
};

// ---- what capture device filters offer ----------------------------------------------

typedef struct _VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;
    // A mask of analog video standards, so several can be set at once.
    ULONG VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    // Sizes go from the minimum to the maximum in these steps. With a minimum width of 160 and a
    // step of 16, widths of 160 and 176 are allowed but 170 is not.
    int CropGranularityX;
    int CropGranularityY;
    // The alignment limits where the cropping rectangle may begin, whereas the granularity limits
    // its size.
    int CropAlignX;
    int CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    int OutputGranularityX;
    int OutputGranularityY;
    // Taps tell the quality of scaling: 0 means that it cannot scale that way, 1 that pixels are
    // repeated or dropped, and 2 or more that neighbours are blended.
    int StretchTapsX;
    int StretchTapsY;
    int ShrinkTapsX;
    int ShrinkTapsY;
    // Intervals are in units of 100 ns and run opposite to frame rates: the smallest interval is
    // the highest rate, so 333,333 is about 30 frames per second.
    LONGLONG MinFrameInterval;
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
} VIDEO_STREAM_CONFIG_CAPS;

typedef struct _AUDIO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG MinimumChannels;
    ULONG MaximumChannels;
    // As with video sizes, the granularity is the step between minimum and maximum. A range of
    // 11025 to 44100 Hz in steps of 11025 gives 11025, 22050, 33075 and 44100.
    ULONG ChannelsGranularity;
    ULONG MinimumBitsPerSample;
    ULONG MaximumBitsPerSample;
    ULONG BitsPerSampleGranularity;
    ULONG MinimumSampleFrequency;
    ULONG MaximumSampleFrequency;
    ULONG SampleFrequencyGranularity;
} AUDIO_STREAM_CONFIG_CAPS;

// The format of a capture pin. GetFormat hands out a type the caller
// deletes with DeleteMediaType; SetFormat (while stopped) makes the pin
// offer that type first.
struct IAMStreamConfig : public IUnknown {
    STDMETHOD(SetFormat)(AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(GetFormat)(AM_MEDIA_TYPE** ppmt) PURE;
    // The size tells which capability structure the pin uses. Compare it with the size of the
    // expected video or audio structure before calling GetStreamCaps, whose buffer must hold that
    // many bytes.
    STDMETHOD(GetNumberOfCapabilities)(int* piCount, int* piSize) PURE;
    // The index runs from 0 to the count less one. The buffer is passed as bytes because its
    // structure depends on the pin; the media type is the caller's to delete, as with GetFormat.
    STDMETHOD(GetStreamCaps)(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) PURE;

protected:
    ~IAMStreamConfig() = default;
};

struct IAMDroppedFrames : public IUnknown {
    STDMETHOD(GetNumDropped)(long* plDropped) PURE;
    STDMETHOD(GetNumNotDropped)(long* plNotDropped) PURE;
    // lSize is the capacity of the array in elements, not bytes. Just the first plNumCopied
    // entries, each the number of a dropped frame, are filled in.
    STDMETHOD(GetDroppedInfo)(long lSize, long* plArray, long* plNumCopied) PURE;
    STDMETHOD(GetAverageFrameSize)(long* plAverageSize) PURE;

protected:
    ~IAMDroppedFrames() = default;
};

// Bits of GetInfo's pCapabilities, to be tested before the matching setting is used: 0x15 means
// quality, key frame rate and window, without crunching or B frames.
#define CompressionCaps_CanQuality 0x01
#define CompressionCaps_CanCrunch 0x02
#define CompressionCaps_CanKeyFrame 0x04
#define CompressionCaps_CanBFrame 0x08
#define CompressionCaps_CanWindow 0x10

struct IAMVideoCompression : public IUnknown {
    // The spacing of key frames in frames; a negative value leaves the choice to the compressor.
    STDMETHOD(put_KeyFrameRate)(long KeyFrameRate) PURE;
    STDMETHOD(get_KeyFrameRate)(long* pKeyFrameRate) PURE;
    STDMETHOD(put_PFramesPerKeyFrame)(long PFramesPerKeyFrame) PURE;
    STDMETHOD(get_PFramesPerKeyFrame)(long* pPFramesPerKeyFrame) PURE;
    // Runs from 0.0 to 1.0, and -1.0 asks for the compressor's default.
    STDMETHOD(put_Quality)(double Quality) PURE;
    STDMETHOD(get_Quality)(double* pQuality) PURE;
    // The window is a number of frames over which the data rate is held as an average, so single
    // frames may exceed their share.
    STDMETHOD(put_WindowSize)(DWORDLONG WindowSize) PURE;
    STDMETHOD(get_WindowSize)(DWORDLONG* pWindowSize) PURE;
    // The two pcb counts are in bytes, not characters, and go both ways: the buffer size in, the
    // size of the string out.
    STDMETHOD(GetInfo)
    (WCHAR* pszVersion, int* pcbVersion, LPWSTR pszDescription, int* pcbDescription, long* pDefaultKeyFrameRate,
     long* pDefaultPFramesPerKey, double* pDefaultQuality, long* pCapabilities) PURE;
    STDMETHOD(OverrideKeyFrame)(long FrameNumber) PURE;
    STDMETHOD(OverrideFrameSize)(long FrameNumber, long Size) PURE;

protected:
    ~IAMVideoCompression() = default;
};

typedef enum tagVfwCaptureDialogs {
    VfwCaptureDialog_Source = 0x01,
    VfwCaptureDialog_Format = 0x02,
    VfwCaptureDialog_Display = 0x04
} VfwCaptureDialogs;

struct IAMVfwCaptureDialogs : public IUnknown {
    // S_OK when the driver has the dialog, S_FALSE when not.
    STDMETHOD(HasDialog)(int iDialog) PURE;
    // Stop the graph first, because a driver's dialog can change the format under a connected pin.
    // The window becomes the owner of the dialog.
    STDMETHOD(ShowDialog)(int iDialog, HWND hwnd) PURE;
    STDMETHOD(SendDriverMessage)(int iDialog, int uMsg, long dw1, long dw2) PURE;

protected:
    ~IAMVfwCaptureDialogs() = default;
};

// Connector types of crossbar pins: video below 4096, audio from 4096.
typedef enum tagPhysicalConnectorType {
    // The names that follow count up from 1, so PhysConn_Video_Black is 15. A name inserted in the
    // middle would renumber the rest and no longer match what drivers report.
    PhysConn_Video_Tuner = 1,
    PhysConn_Video_Composite,
    PhysConn_Video_SVideo,
    PhysConn_Video_RGB,
    PhysConn_Video_YRYBY,
    PhysConn_Video_SerialDigital,
    PhysConn_Video_ParallelDigital,
    PhysConn_Video_SCSI,
    PhysConn_Video_AUX,
    PhysConn_Video_1394,
    PhysConn_Video_USB,
    PhysConn_Video_VideoDecoder,
    PhysConn_Video_VideoEncoder,
    PhysConn_Video_SCART,
    PhysConn_Video_Black,
    // Restarts the count at 4096, which lets a comparison with 0x1000 separate audio from video;
    // the last name, PhysConn_Audio_AudioDecoder, is 0x1009.
    PhysConn_Audio_Tuner = 0x1000,
    PhysConn_Audio_Line,
    PhysConn_Audio_Mic,
    PhysConn_Audio_AESDigital,
    PhysConn_Audio_SPDIFDigital,
    PhysConn_Audio_SCSI,
    PhysConn_Audio_AUX,
    PhysConn_Audio_1394,
    PhysConn_Audio_USB,
    PhysConn_Audio_AudioDecoder
} PhysicalConnectorType;

struct IAMCrossbar : public IUnknown {
    // The output comes before the input here and in the routing methods below. Both are plain
    // longs, so swapped arguments compile without complaint.
    STDMETHOD(get_PinCounts)(long* OutputPinCount, long* InputPinCount) PURE;
    // S_OK when the input can be routed to the output, S_FALSE when not.
    STDMETHOD(CanRoute)(long OutputPinIndex, long InputPinIndex) PURE;
    STDMETHOD(Route)(long OutputPinIndex, long InputPinIndex) PURE;
    STDMETHOD(get_IsRoutedTo)(long OutputPinIndex, long* InputPinIndex) PURE;
    // The flag says which side PinIndex counts on, since inputs and outputs are numbered
    // separately. The related pin is the one that belongs with it, such as the audio input that
    // goes with a video input.
    STDMETHOD(get_CrossbarPinInfo)
    (BOOL IsInputPin, long PinIndex, long* PinIndexRelated, long* PhysicalType) PURE;

protected:
    ~IAMCrossbar() = default;
};

// Negative so that they cannot collide with real subchannel numbers, which start at 0.
typedef enum tagAMTunerSubChannel { AMTUNER_SUBCHAN_NO_TUNE = -2, AMTUNER_SUBCHAN_DEFAULT = -1 } AMTunerSubChannel;
typedef enum tagAMTunerSignalStrength {
    AMTUNER_HASNOSIGNALSTRENGTH = -1,
    AMTUNER_NOSIGNAL = 0,
    AMTUNER_SIGNALPRESENT = 1
} AMTunerSignalStrength;
// Apart from the default of 0, the modes are bits: GetAvailableModes reports 0x3 for a tuner with
// TV and FM radio, while put_Mode takes a single one.
typedef enum tagAMTunerModeType {
    AMTUNER_MODE_DEFAULT = 0,
    AMTUNER_MODE_TV = 0x1,
    AMTUNER_MODE_FM_RADIO = 0x2,
    AMTUNER_MODE_AM_RADIO = 0x4,
    AMTUNER_MODE_DSS = 0x8
} AMTunerModeType;
typedef enum tagAMTunerEventType { AMTUNER_EVENT_CHANGED = 0x1 } AMTunerEventType;
typedef enum tagTunerInputType { TunerInputCable = 0, TunerInputAntenna = 1 } TunerInputType;

struct IAMTunerNotification : public IUnknown {
    STDMETHOD(OnEvent)(AMTunerEventType Event) PURE;

protected:
    ~IAMTunerNotification() = default;
};

struct IAMTuner : public IUnknown {
    // Either subchannel may be an AMTunerSubChannel value, for instance the default when the
    // broadcast has no subchannels.
    STDMETHOD(put_Channel)(long lChannel, long lVideoSubChannel, long lAudioSubChannel) PURE;
    STDMETHOD(get_Channel)(long* plChannel, long* plVideoSubChannel, long* plAudioSubChannel) PURE;
    STDMETHOD(ChannelMinMax)(long* lChannelMin, long* lChannelMax) PURE;
    STDMETHOD(put_CountryCode)(long lCountryCode) PURE;
    STDMETHOD(get_CountryCode)(long* plCountryCode) PURE;
    STDMETHOD(put_TuningSpace)(long lTuningSpace) PURE;
    STDMETHOD(get_TuningSpace)(long* plTuningSpace) PURE;
    STDMETHOD(Logon)(HANDLE hCurrentUser) PURE;
    STDMETHOD(Logout)() PURE;
    STDMETHOD(SignalPresent)(long* plSignalStrength) PURE;
    STDMETHOD(put_Mode)(AMTunerModeType lMode) PURE;
    STDMETHOD(get_Mode)(AMTunerModeType* plMode) PURE;
    STDMETHOD(GetAvailableModes)(long* plModes) PURE;
    // lEvents is a mask of AMTunerEventType values. Pair the call with
    // UnRegisterNotificationCallBack before the callback object goes away.
    STDMETHOD(RegisterNotificationCallBack)(IAMTunerNotification* pNotify, long lEvents) PURE;
    STDMETHOD(UnRegisterNotificationCallBack)(IAMTunerNotification* pNotify) PURE;

protected:
    ~IAMTuner() = default;
};

struct IAMTVTuner : public IAMTuner {
    // Reports a mask of the supported standards, whereas get_TVFormat reports the one in use.
    STDMETHOD(get_AvailableTVFormats)(long* lAnalogVideoStandard) PURE;
    STDMETHOD(get_TVFormat)(long* plAnalogVideoStandard) PURE;
    // Searches for the channel's exact frequency and reports whether a signal was found. The
    // result is kept beyond this use only when StoreAutoTune follows.
    STDMETHOD(AutoTune)(long lChannel, long* plFoundSignal) PURE;
    STDMETHOD(StoreAutoTune)() PURE;
    STDMETHOD(get_NumInputConnections)(long* plNumInputConnections) PURE;
    // The index names an input connection, from 0 to the count of get_NumInputConnections less
    // one.
    STDMETHOD(put_InputType)(long lIndex, TunerInputType InputType) PURE;
    STDMETHOD(get_InputType)(long lIndex, TunerInputType* pInputType) PURE;
    STDMETHOD(put_ConnectInput)(long lIndex) PURE;
    STDMETHOD(get_ConnectInput)(long* plIndex) PURE;
    STDMETHOD(get_VideoFrequency)(long* lFreq) PURE;
    STDMETHOD(get_AudioFrequency)(long* lFreq) PURE;

protected:
    ~IAMTVTuner() = default;
};

// Properties of a driver's property sets (a pin's category, a device's
// own commands).
struct IKsPropertySet : public IUnknown {
    STDMETHOD(Set)
    (REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
     DWORD cbPropData) PURE;
    // To read a pin's category, pass AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, no instance data
    // and a GUID as the 16-byte buffer; pcbReturned tells how much of it was written.
    STDMETHOD(Get)
    (REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
     DWORD cbPropData, DWORD* pcbReturned) PURE;
    STDMETHOD(QuerySupported)(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) PURE;

protected:
    ~IKsPropertySet() = default;
};

// External devices (a camcorder or deck) and their transport.
struct IAMExtDevice : public IUnknown {
    STDMETHOD(GetCapability)(long Capability, long* pValue, double* pdblValue) PURE;
    // The string is allocated for the caller, who frees it with CoTaskMemFree.
    STDMETHOD(get_ExternalDeviceID)(LPOLESTR* ppszData) PURE;
    STDMETHOD(get_ExternalDeviceVersion)(LPOLESTR* ppszData) PURE;
    STDMETHOD(put_DevicePower)(long PowerMode) PURE;
    STDMETHOD(get_DevicePower)(long* pPowerMode) PURE;
    STDMETHOD(Calibrate)(HEVENT hEvent, long Mode, long* pStatus) PURE;
    STDMETHOD(put_DevicePort)(long DevicePort) PURE;
    STDMETHOD(get_DevicePort)(long* pDevicePort) PURE;

protected:
    ~IAMExtDevice() = default;
};

struct IAMExtTransport : public IUnknown {
    STDMETHOD(GetCapability)(long Capability, long* pValue, double* pdblValue) PURE;
    STDMETHOD(put_MediaState)(long State) PURE;
    STDMETHOD(get_MediaState)(long* pState) PURE;
    STDMETHOD(put_LocalControl)(long State) PURE;
    STDMETHOD(get_LocalControl)(long* pState) PURE;
    STDMETHOD(GetStatus)(long StatusItem, long* pValue) PURE;
    // The parameter decides which output carries the answer, the number or the string, so a caller
    // must know the kind of the parameter it asks for.
    STDMETHOD(GetTransportBasicParameters)(long Param, long* pValue, LPOLESTR* ppszData) PURE;
    STDMETHOD(SetTransportBasicParameters)(long Param, long Value, LPCOLESTR pszData) PURE;
    STDMETHOD(GetTransportVideoParameters)(long Param, long* pValue) PURE;
    STDMETHOD(SetTransportVideoParameters)(long Param, long Value) PURE;
    STDMETHOD(GetTransportAudioParameters)(long Param, long* pValue) PURE;
    STDMETHOD(SetTransportAudioParameters)(long Param, long Value) PURE;
    STDMETHOD(put_Mode)(long Mode) PURE;
    STDMETHOD(get_Mode)(long* pMode) PURE;
    STDMETHOD(put_Rate)(double dblRate) PURE;
    STDMETHOD(get_Rate)(double* pdblRate) PURE;
    STDMETHOD(GetChase)(long* pEnabled, long* pOffset, HEVENT* phEvent) PURE;
    STDMETHOD(SetChase)(long Enable, long Offset, HEVENT hEvent) PURE;
    // A bump is a brief change of speed for a set duration, used to bring one transport into step
    // with another.
    STDMETHOD(GetBump)(long* pSpeed, long* pDuration) PURE;
    STDMETHOD(SetBump)(long Speed, long Duration) PURE;
    STDMETHOD(get_AntiClogControl)(long* pEnabled) PURE;
    STDMETHOD(put_AntiClogControl)(long Enable) PURE;
    STDMETHOD(GetEditPropertySet)(long EditID, long* pState) PURE;
    // The id goes by pointer, unlike in GetEditPropertySet, so that the device can hand one back.
    // The edit property methods below then use this id, so the set must exist first.
    STDMETHOD(SetEditPropertySet)(long* pEditID, long State) PURE;
    STDMETHOD(GetEditProperty)(long EditID, long Param, long* pValue) PURE;
    STDMETHOD(SetEditProperty)(long EditID, long Param, long Value) PURE;
    STDMETHOD(get_EditStart)(long* pValue) PURE;
    STDMETHOD(put_EditStart)(long Value) PURE;

protected:
    ~IAMExtTransport() = default;
};

// A counted array of class ids (the pages of ISpecifyPropertyPages),
// allocated with CoTaskMemAlloc and freed by the caller.
typedef struct tagCAUUID {
    // Counts GUIDs, not bytes: three pages make an array of 48 bytes.
    ULONG cElems;
    GUID* pElems;
} CAUUID;

struct ISpecifyPropertyPages : public IUnknown {
    // The caller supplies the structure itself and frees just pElems, with CoTaskMemFree.
    STDMETHOD(GetPages)(CAUUID* pPages) PURE;

protected:
    ~ISpecifyPropertyPages() = default;
};
