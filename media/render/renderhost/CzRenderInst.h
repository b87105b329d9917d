#pragma once
// The render instance behind every request: it picks, per segment of the
// timeline, the render plug-in or the render source that makes a frame,
// and stitches sound segment by segment from the audio renderer.

#include <cstdint>
#include <vector>

#include "media/render/renderhost/RenderApi.h"
#include "platform/base/Export.h"

constexpr int kRenderPluginSlots = 10;
constexpr int kRenderPluginsMax = 9;

// The render plug-in interface (all six must be exported).
typedef int (*HVINITPROC)(DSAPIENTRYFORHVRENDER* table);
typedef int (*HVUNINITPROC)();
typedef int (*HVGETVIDEOBEGINPROC)(void** instance, int time, DSGV* request);
typedef int (*HVGETVIDEOSETMISCDATAPROC)(void* instance, int id, const void* data);
typedef int (*HVGETVIDEOPROC)(void* instance, int time, BITMAPINFOHEADER** frame);
typedef int (*HVGETVIDEOENDPROC)(void* instance);

// One loaded render plug-in.
class KN_EXPORT CzRenderPlug {
public:
    HVINITPROC hvInit = nullptr;
    HVUNINITPROC hvUninit = nullptr;
    HVGETVIDEOBEGINPROC hvGetVideoBegin = nullptr;
    HVGETVIDEOSETMISCDATAPROC hvGetVideoSetMiscData = nullptr;
    HVGETVIDEOPROC hvGetVideo = nullptr;
    HVGETVIDEOENDPROC hvGetVideoEnd = nullptr;
    HMODULE m_hModule = nullptr;
    char m_szPath[260] = {};
    DWORD m_dwCoverage = 0;
};

class KN_EXPORT CzRenderInst {
public:
    CzRenderInst();
    ~CzRenderInst();
    CzRenderInst& operator=(const CzRenderInst& other);

    // Loads the render plug-ins that the INI file names; 1 however many
    // failed (each failure recorded), the last result when memory ran out.
    static int fnInit(const char* iniPath, DSAPIENTRYFORHVRENDER* table);
    static int fnUninit();

    int fnGetVideoBegin(const DSGV* request);
    int fnGetVideoSetMiscData(int id, const void* data);
    int fnGetVideo(int time, BITMAPINFOHEADER** frame, BYTE** mask, int pass, int* passOut);
    int fnGetVideoEnd();
    int fnGetClipVideoBegin(const DSGCV* request);
    int fnGetClipVideoSetMiscData(int id, const void* data);
    int fnGetClipVideo(int time, BITMAPINFOHEADER** frame, BYTE** mask, int pass, int* passOut);
    int fnGetClipVideoEnd();
    int fnGetAudioBegin(const DSGA* request);
    int fnGetAudio(int first, int count, unsigned char** data, int pass);
    int fnGetAudioEnd();
    int fnGetClipAudioBegin(const DSGCA* request);
    int fnGetClipAudio(int first, int count, unsigned char** data);
    int fnGetClipAudioEnd();

    // Operation 10 for the render source: the kept plug-in frame, if any.
    bool TakePluginFrame(BITMAPINFOHEADER** frame, int* tracks);

    static CzRenderPlug* m_pRenderPlugin[kRenderPluginSlots];
    static int m_nRenderPlugins;

    int m_nType = 0; // 1 timeline video, 2 clip video, 3 timeline audio, 4 clip audio
    void* m_pSource = nullptr;
    std::vector<BYTE> m_request;
    std::vector<BYTE> m_misc1, m_misc2, m_misc6, m_misc7;
    DWORD m_dwTag = 0;
    BITMAPINFOHEADER* m_pPluginFrame = nullptr;
    DWORD m_dwPluginCoverage = 0;
    int m_nProject = 0;
    int m_nAudioSegs = 0, m_nVideoSegs = 0;
    std::vector<DSSEGITEM> m_audioSegs;
    std::vector<DSSEGSLOT> m_videoSegs;
    int m_nSampleRate = 44100, m_nChannels = 2;
    WAVEFORMATEX m_format{};
    DWORD m_dwAudioSelection = DSSEL_ALL;
    size_t m_stitchSize = 0;
    int m_nBytesPerSample = 2;
    std::vector<BYTE> m_stitch;

private:
    int fnPluginBegin2(int time, void** instance, int* index, int mode);
    int fnChangePlugin(int* out);
    int fnGetAudioSegInfo();
    int fnGetVideoSegInfo();
    int fnGetVideoSegIdx(int time, int* index);
    int fnTimeToSample(int time, int* sample);
    int fnSampleToTime(int sample, int* time);
    int fnTimeCompare(int a, int b, int* sign);
    void* Context() const;
    DWORD Selection() const;
};
