#pragma once
// Inside the video file library: a format, as the built-in ones and the
// plug-in adapter implement it, and the helpers they share.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/suite/z32video/VioPlugin.h"
#include "platform/suite/z32video/Z32Video.h"

namespace z32video {

// Module number of the library's own error records.
constexpr int kModule = 17000;

// Records an error of the library and returns 0.
int Fail(int code, int place);

class Format {
public:
    virtual ~Format() = default;
    VIOFORMATINFO info{};
    int index = 0;

    DWORD Identifier() const { return info.dwFormatCode; }
    bool CanRead() const { return info.dwReadCaps != 0; }
    bool CanSave() const { return info.dwSaveCaps != 0; }

    // Files. Claims looks at the file's contents only (the first bytes)
    // and records nothing.
    virtual bool Claims(const std::string& path, const std::vector<BYTE>& head) = 0;
    virtual int GetFileInfo(LPVIOFILEINFO info) = 0;
    virtual int FreeFileInfo(LPVIOFILEINFO info) = 0;
    virtual int GetMiscData(LPVIOFILEINFO, int, void*, int) { return 0; }
    virtual int GetPreview(LPVIOFILEINFO, LPBITMAPINFOHEADER*) { return 0; }
    virtual int CheckAndLink(HWND, LPVIOFILEINFO, int) { return 1; }
    virtual int Package(LPCSTR, int) { return Fail(4030, 101); }
    virtual int ShowOpenOption(HWND) { return 0; }

    // Reading.
    virtual int ReadVideoBegin(LPVIOFILEINFO, int*, void**) { return Fail(4030, 102); }
    virtual int ReadVideo(LPVIOFILEINFO, int, LPBITMAPINFOHEADER*, LPBITMAPINFOHEADER*, void*) {
        return Fail(4030, 103);
    }
    // Without compressed frames of its own a format gives the decoded frame.
    virtual int ReadCompVideo(LPVIOFILEINFO info, int frame, LPBITMAPINFOHEADER* out, int* key, void* handle) {
        if (key)
            *key = 1;
        return ReadVideo(info, frame, out, nullptr, handle);
    }
    virtual int ReadVideoEnd(LPVIOFILEINFO, void*) { return 1; }
    virtual int ReadAudioBegin(LPVIOFILEINFO, void**) { return Fail(4030, 104); }
    virtual int ReadAudio(LPVIOFILEINFO, int, int, void**, void*) { return Fail(4030, 105); }
    virtual int ReadAudioEnd(LPVIOFILEINFO, void*) { return 1; }

    // Saving.
    virtual int GetSaveOptionInfo(LPVIOSAVEINFO) { return 1; }
    virtual int FreeSaveOptionInfo(LPVIOSAVEINFO) { return 1; }
    virtual int GetExtraSavePSPG(LPVIOSAVEINFO, LPPROPSHEETPAGEA, int) { return 0; }
    virtual int PackSaveData(LPVIOSAVEINFO, void*, int* size) {
        *size = 0;
        return 1;
    }
    virtual int UnPackSaveData(LPVIOSAVEINFO info, const void*, int) { return GetSaveOptionInfo(info); }
    virtual int SetSettingsBuf(LPVIOSAVEINFO, void*, int* size) {
        *size = 0;
        return 1;
    }
    // Two settings parts of this format (sizes checked by the caller).
    virtual int CompareSettings(const void*, int, const void*, int) { return 4; }
    virtual int SaveVideo(HWND, LPVIOSAVEINFO, VIOSAVEPROC) { return Fail(4030, 106); }
    virtual int SaveAudio(HWND owner, LPVIOSAVEINFO info, VIOSAVEPROC proc) {
        if (!(this->info.dwSaveCaps & VIO_SAVE_AUDIO))
            return Fail(4030, 107);
        return SaveVideo(owner, info, proc);
    }
    // Where the format's files are found by the dialogs ("*.avi").
    virtual std::vector<std::string> Patterns() const = 0;
};

std::unique_ptr<Format> MakeAviFormat();
std::unique_ptr<Format> MakeWaveFormat();
std::unique_ptr<Format> MakeMpegAudioFormat();
// The adapter of one plug-in; null (error 4029 recorded) when it lacks the
// entries of its kind.
std::unique_ptr<Format> MakePluginFormat(HMODULE module, const std::string& path);

// The formats while the library is initialised.
Format* FormatAt(int index);
int FormatCount();
// The format of a file record (by its dwFormat), or null.
Format* FormatOf(const VIOFILEINFO* info);

// Held while the library's tables are used.
std::recursive_mutex& LibraryLock();
// Which format attached a save record's private block.
void NoteSaveBlock(const VIOSAVEINFO* info, Format* owner);
Format* SaveBlockOwner(const VIOSAVEINFO* info);
void ForgetSaveBlock(const void* block);

// A movable block holding a copy of bytes, locked; null when memory is short.
void* LockedCopy(const void* data, size_t size);
// Frees a locked movable block given by its pointer (null is ignored).
void FreeLocked(void* pointer);

// Copies a text into a caller's buffer as misc data: the size needed with a
// null buffer, else at most size - 1 bytes and a zero.
int CopyText(const std::string& text, void* buffer, int size);
// Copies bytes as misc data: the size with a null buffer, else at most size.
int CopyBytes(const void* data, size_t bytes, void* buffer, int size);

// Audio from a host: asks message 13 (samples in out2, the frames given in
// dwAudioGiven), then message 2 when that gave none; false when neither
// gives samples.
bool PullAudio(LPVIOSAVEINFO info, VIOSAVEPROC proc, int first, int count, const BYTE** samples, int* given);

// A silent or recorded wave format of a save's output.
struct PcmFormat {
    int channels = 2;
    int bits = 16;
    int rate = 44100;
    int BlockAlign() const { return channels * bits / 8; }
};
PcmFormat OutputAudio(const VIOSAVEINFO& info);

// Writes `bytes` to `path` through a temporary file in the same folder
// that replaces the old file only when complete.
std::string TemporaryBeside(const std::string& path);
bool ReplaceWith(const std::string& temporary, const std::string& path);

} // namespace z32video
