// Opening files as documents, Save and Save As through the video file
// library, reloading a document from the file just written, and drawing a
// preview picture.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEFileIO.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "audioeditor/core/AEVideoLib.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/CommonDialogs.h"

namespace {

// One record serves two users in turn, OpenOne and AESaveDocTo. Each clears it before use, so
// nothing in it may be relied on after either returns.
VIOFILEINFO gScratch; // a file probed before it becomes a document's, and Save As's target
VIOSAVEINFO gSaveInfo;

// The record holds plain pointers to locked global blocks, so the handle is looked up from the
// pointer before unlocking and freeing. Each pointer is then nulled, which makes a second call on
// the same record harmless.
void FreeSaveCopies(VIOSAVEINFO& info) {
    for (void** block : {&info.pText101, &info.pText102, &info.pPreview})
        if (*block) {
            HGLOBAL h = GlobalHandle(*block);
            GlobalUnlock(h);
            GlobalFree(h);
            *block = nullptr;
        }
}

// Keeps a usable folder in the edge cases: "a.wav" gives ".", "/a.wav" gives "/", and "/x/a.wav"
// gives "/x".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The buffer starts zeroed, so a failed call yields an empty string instead of stray bytes.
std::string CurrentFolder() {
    char folder[AE_MAX_PATH] = {0};
    GetCurrentDirectory(sizeof folder, folder);
    return folder;
}

// Activates the open document at a position of the opening order and puts
// its window on top.
void ActivateOpen(int position, LPCSTR path) {
    // The argument is a place in the opening order, not a slot number. AEDocOrder turns it into
    // the slot whose window is brought up.
    AEActivateDoc(position);
    const AEDocSlot* d = AEDoc(AEDocOrder[position]);
    if (d && d->hwnd && AEhwndMDIClient)
        SendMessageA(AEhwndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(d->hwnd), 0);
    AERememberFile(path);
}

// Opens one file that is no document yet; code is the 2084 code.
int OpenOne(LPCSTR path, int noSoundCode) {
    // The slot is taken before the file is probed, so each failure below has to give it back. Slot
    // 0 means that none was available.
    const int slot = AENewDocSlot(0, 0, path);
    if (!slot)
        return 0;
    std::memset(&gScratch, 0, sizeof gScratch);
    gScratch.dwSize = sizeof gScratch;
    std::snprintf(gScratch.szFileName, sizeof gScratch.szFileName, "%s", path);
    if (AEVideo->GetFileInfo(&gScratch) <= 0) {
        AEFreeDocSlot(slot);
        return 0;
    }
    // The probe succeeded here, so its file information must be freed as well as the slot. The
    // failed probe above frees the slot alone.
    if (!gScratch.wHasAudio) {
        AEMsg(2084, MB_ICONSTOP, 6003, 1, noSoundCode, path);
        AEVideo->FreeFileInfo(&gScratch);
        AEFreeDocSlot(slot);
        return 0;
    }
    AEDocSlot* d = AEDoc(slot);
    // The probe result passes to the document by plain copy. From now on the document's copy is
    // the one that is freed, guarded by fileInfoValid, and gScratch must not be freed too.
    d->fileInfo = gScratch;
    d->fileInfoValid = 1;
    HCURSOR old = SetCursor(AEDraw.waitCursor);
    const int buffer = AELoadAudio(slot);
    SetCursor(old);
    if (!buffer) {
        AEFreeDocSlot(slot);
        return 0;
    }
    // The current document and its buffer are set before the window is created. A failure from
    // this point goes through AEDiscardDoc, not AEFreeDocSlot.
    AECurDoc = slot;
    d->buffer = buffer;
    if (!AECreateDocWindow(slot)) {
        AEDiscardDoc(slot);
        return 0;
    }
    AEReadFileTexts(slot);
    AEReadCues(&d->fileInfo, slot);
    AERememberFile(path);
    return 1;
}

// A path that is already open is only activated and still counts as success, so one file never
// gets two documents by this route.
int OpenNamed(LPCSTR path, int noSoundCode) {
    int position = 0;
    if (AEFindOpenDoc(path, &position)) {
        ActivateOpen(position, path);
        return 1;
    }
    return OpenOne(path, noSoundCode);
}

// The target's length in the record's audio frames: its video's length,
// rounded to the nearest audio frame.
DWORD VideoLengthInAudioFrames(const VIOFILEINFO& target, DWORD saveRate) {
    // The rate is a divisor below, so a target without one reports length 0.
    if (!target.dwRate)
        return 0;
    // dwRate counts video frames per 1000 seconds. With 100 frames at 29970 this is about 3.3367
    // seconds, and at 44100 audio frames per second the result rounds to 147147.
    const double seconds = static_cast<double>(target.dwFrames) * 1000.0 / target.dwRate;
    return static_cast<DWORD>(std::llround(seconds * saveRate));
}

// The product is formed in 64 bits because it soon outgrows 32: 1000000 frames from 44100 to 22050
// pass through 22050000000 before the division gives 500000. Fractions are cut off, and a source
// rate of 0 leaves the count unchanged.
DWORD FramesAtRate(DWORD frames, DWORD from, DWORD to) {
    if (!from)
        return frames;
    return static_cast<DWORD>(static_cast<ULONGLONG>(frames) * to / from);
}

} // namespace

// With a path it opens that one file; with null it shows the dialog and opens every name chosen
// there. Both ways end in OpenNamed, and recording and playing are waited for first. The code 2 or
// 3 passed along tells the two ways apart in the message about a file without sound.
int AEOpenFile(HWND owner, LPCSTR path) {
    AEWaitRecordStop();
    AEWaitPlayStop();
    if (path)
        return OpenNamed(path, 2);

    // The Open command: the library's open dialog, several files at once.
    const std::string section = AEString(1200);
    char initial[AE_MAX_PATH] = {0};
    // The folder used last is kept in the settings file, and the current directory stands in when
    // no entry is found.
    GetPrivateProfileString(section.c_str(), "INIT_OPEN", "", initial, sizeof initial, AEIniPath);
    const std::string folder = initial[0] ? initial : CurrentFolder();
    ZVFILEDLG dialog{};
    dialog.dwKind = 263;
    dialog.dwFlags = 42;
    dialog.pszInitialDir = folder.c_str();
    dialog.nFormat = -1;
    dialog.dwMultiSelect = 1;
    dialog.dwOfnFlags = OFN_SHOWHELP;
    dialog.pfnCallback = AEFileDialogCallback;
    // The count is raised just for the length of the dialog call and lowered before any return, so
    // the early exit below cannot leave it raised.
    ++AEDialogOpen;
    const int chosen = zVideoGetOpenFileNameA(owner ? owner : AEhwndFrame, &dialog);
    --AEDialogOpen;
    if (chosen < 1 || !dialog.pszFiles || dialog.nFiles == 0)
        return 0;
    std::vector<std::string> names;
    // A single name without a quotation mark is taken whole. Otherwise the text is a run of
    // zero-terminated strings closed by an empty one, and the loop steps over each terminator to
    // reach the next.
    if (dialog.nFiles == 1 && dialog.pszFiles[0] != '"') {
        names.emplace_back(dialog.pszFiles);
    } else {
        for (const char* at = dialog.pszFiles; *at; at += std::strlen(at) + 1) {
            const char* quote = std::strchr(at, '"');
            std::string name = quote ? quote + 1 : at;
            // Names that do not begin with a slash are relative and are joined to the folder given
            // to the dialog.
            if (!name.empty() && name[0] != '/')
                name = kn::JoinPath(folder, name);
            names.push_back(name);
        }
    }
    if (!names.empty())
        WritePrivateProfileString(section.c_str(), "INIT_OPEN", FolderOf(names.front()).c_str(), AEIniPath);
    // One file that cannot be opened does not stop the rest; the result is 1 as soon as at least
    // one opened or was open already.
    int opened = 0;
    for (const std::string& name : names)
        if (OpenNamed(name.c_str(), 3))
            opened = 1;
    return opened;
}

// Throws away everything held from the old file and reads the document again from path, keeping
// its slot and window. The old data goes first, so a return of 0 after that leaves a document
// without sound, and both saving functions then close its window. The path is passed separately
// because Save As stores the new one in the document only after this succeeds.
int AEReloadAfterSave(HWND docWindow, int slot, LPCSTR path) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return 0;
    // The flag is cleared with the release, so a failure further down cannot lead to the same
    // information being freed twice.
    if (d->fileInfoValid) {
        AEVideo->FreeFileInfo(&d->fileInfo);
        d->fileInfoValid = 0;
    }
    if (d->buffer) {
        AEFreeBuffer(d->buffer);
        d->buffer = 0;
    }
    // The preview and both peak caches belong to the old contents. The nulled handles show that
    // they have to be made again.
    for (HGLOBAL* block : {&d->preview, &d->viewPeaks, &d->ovPeaks})
        if (*block) {
            GlobalFree(*block);
            *block = nullptr;
        }
    d->cueCount = 0;
    RECT client{};
    GetClientRect(docWindow, &client);
    // The waveform gets what the label column leaves, less one pixel: a client width of 800 with
    // labels of 40 gives 759. The lower limit of 1 covers a window too small to have any client
    // area left.
    d->viewWidth = std::max(1, static_cast<int>(client.right) - AEDraw.labelWidth - 1);
    std::memset(&d->fileInfo, 0, sizeof d->fileInfo);
    d->fileInfo.dwSize = sizeof d->fileInfo;
    std::snprintf(d->fileInfo.szFileName, sizeof d->fileInfo.szFileName, "%s", path);
    if (AEVideo->GetFileInfo(&d->fileInfo) <= 0)
        return 0;
    d->fileInfoValid = 1;
    const int buffer = AELoadAudio(slot);
    if (!buffer)
        return 0;
    d->buffer = buffer;
    AEReadCues(&d->fileInfo, slot);
    // This must precede the overview refresh below, which lays itself out from the length of the
    // current document.
    AECurDoc = slot;
    AEReadFileTexts(slot);
    AEMarkChanged(slot, -1, 0);
    d->framesPerPixel = 0;
    AELayoutDocWindow(docWindow, slot, 1);
    // The command is sent, not posted, so it has been handled before the overview is refreshed. An
    // empty document is merely repainted.
    if (AEDocFrames(slot))
        SendMessageA(AEhwndFrame, WM_COMMAND, 5004, 0);
    else
        InvalidateRect(AEWaveWindow(slot), nullptr, TRUE);
    AERefreshOverview();
    AEShowDocStatus(slot);
    return 1;
}

// Writes the document over its own file. It runs the checks and questions first, builds the save
// record, runs the save and then brings the document's file information up to date. A refusal or a
// question not answered with yes returns 0 before anything is written. With reload set, a change
// in length makes the document read its new file again.
int AESaveDoc(int slot, int reload) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || !AEBuffer(d->buffer))
        return 0;
    AESetSaveSlot(slot);
    // An untitled document has no file of its own to write over.
    if (d->untitled)
        return AESaveDocAs(slot);
    const DWORD kind = d->fileInfo.dwFileKind;
    // Layer 3 files are refused with a message; they are not converted to something else.
    if ((kind == AE_FORMAT_MPEG || kind == AE_FORMAT_OTHER) && AEIsLayer3File(d->path)) {
        AEMsg(2126, MB_ICONEXCLAMATION, 6003, 3, 3);
        return 0;
    }
    // A wave file read in reduced form (wider or floating-point samples, or
    // compressed ones, held here as 16-bit PCM) is written back as 16-bit
    // PCM only when the user agrees.
    const bool reduced = kind == AE_FORMAT_WAVE && AEWaveReducedOnRead(d->path);
    if (reduced && AEMsg(2129, MB_YESNO | MB_ICONQUESTION, 6003, 2, 4) != IDYES)
        return 0;
    VIOSAVEINFO& info = gSaveInfo;
    std::memset(&info, 0, sizeof info);
    info.dwSize = sizeof info;
    info.dwStreams = 2;
    // For a sound without video this function leaves the all-ones values as they are. The video
    // branch further down replaces the rate, compression, width and height.
    info.dwRate = info.dwCompression = 0xFFFFFFFFu;
    info.dwFormatTag = 0xFFFFFFFFu;
    info.wWidth = info.wHeight = info.w36 = 0xFFFF;
    info.dwFormat = d->fileInfo.dwFormat;
    AEVideo->GetSaveFileInfo(&info);
    AEFillSaveRecord(slot, &info, 1);
    // Set after AEFillSaveRecord so that the file's own format tag has the last word, with PCM
    // when the file gave none.
    info.dwFormatTag = d->fileInfo.dwFormatTag ? d->fileInfo.dwFormatTag : WAVE_FORMAT_PCM;
    if (reduced)
        info.dwFormatTag = WAVE_FORMAT_PCM;

    const AEBufferRec* b = AEBuffer(d->buffer);
    const DWORD rate = b->format.wf.nSamplesPerSec;
    // Both lengths are counted in hundredths of a second, so they can be compared across different
    // rates: 441000 frames at 44100 and 110250 at 11025 both give 1000. A rate of 0 gives length
    // 0.
    const LONGLONG fileLength =
        d->fileInfo.dwSamplesPerSec ? static_cast<LONGLONG>(d->fileInfo.dwAudioFrames) * 100 / d->fileInfo.dwSamplesPerSec : 0;
    const LONGLONG docLength = rate ? static_cast<LONGLONG>(b->frames) * 100 / rate : 0;
    const bool lengthsDiffer = fileLength != docLength;
    // One hundredth is tolerated to absorb rounding. Against a file of 1000, a document of 1001
    // passes without a question and one of 1002 asks. Wave files never ask, because their kind is
    // tested before the message is shown.
    if (docLength > fileLength + 1 && kind != AE_FORMAT_WAVE &&
        AEMsg(2110, MB_YESNO | MB_ICONQUESTION, 6003, 2, 2) != IDYES) {
        FreeSaveCopies(info);
        return 0;
    }
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", d->path);
    // The record points into the document, so this information must stay valid until AERunSave has
    // returned. It is released only after that.
    info.pSource = &d->fileInfo;
    info.dwFormat = d->fileInfo.dwFormat;
    // A movie keeps its picture: the video's size, rate, frame count and compression are taken
    // over from the file being replaced.
    if (d->fileInfo.wHasVideo) {
        info.wHasVideo = d->fileInfo.wHasVideo;
        info.dwStreams = 3;
        info.dwRate = d->fileInfo.dwRate;
        info.wWidth = d->fileInfo.wWidth;
        info.wHeight = d->fileInfo.wHeight;
        info.wBitCount = d->fileInfo.wBitCount;
        info.dwFrames = d->fileInfo.dwFrames;
        info.dwCompression = d->fileInfo.dwCompression;
    }
    // The record may ask for another rate than the buffer has, so the frame count is converted to
    // the record's rate.
    info.dwAudioFrames = FramesAtRate(b->frames, rate, info.dwSamplesPerSec);
    HCURSOR old = SetCursor(AEDraw.waitCursor);
    const int result = AERunSave(&info);
    if (result) {
        d->modified = 0;
        // Cues in a file that is not a wave file bring up a notice. It comes before the reload,
        // which resets the cue count to 0.
        if (kind != AE_FORMAT_WAVE && d->cueCount > 0)
            AEMsg(2118, MB_ICONINFORMATION, 6003, 2, 3);
        // Equal lengths, or a caller that wants no reload, keep the samples in memory. Only the
        // file information is then read again, so that the next save compares against the file as
        // it now is.
        if (lengthsDiffer && reload) {
            // After a failed reload the document has no sound left. The close message is posted,
            // so the window outlives this function, which still has work to do.
            if (!AEReloadAfterSave(d->hwnd, slot, d->path) && d->hwnd)
                PostMessageA(d->hwnd, WM_CLOSE, 0, 0);
        } else {
            if (d->fileInfoValid)
                AEVideo->FreeFileInfo(&d->fileInfo);
            std::memset(&d->fileInfo, 0, sizeof d->fileInfo);
            d->fileInfo.dwSize = sizeof d->fileInfo;
            std::snprintf(d->fileInfo.szFileName, sizeof d->fileInfo.szFileName, "%s", d->path);
            // A failed probe leaves the document open with the flag at 0, so nothing is freed for
            // it later.
            d->fileInfoValid = AEVideo->GetFileInfo(&d->fileInfo) > 0 ? 1 : 0;
        }
    }
    AEVideo->FreeSaveFileInfo(&info);
    SetCursor(old);
    AEUpdateTopMenus();
    return result;
}

// Writes the document to path in the format with the given index, then turns the document into
// that file by reloading it. The target decides what is written: a readable file with video keeps
// its video and receives the sound, while anything else becomes sound alone.
int AESaveDocTo(int slot, LPCSTR path, int formatIndex) {
    AEDocSlot* d = AEDoc(slot);
    const AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    if (!d || !b)
        return 0;
    AESetSaveSlot(slot);
    int position = 0;
    // A file that is open as a document is not overwritten, since that document would no longer
    // match it.
    if (AEFindOpenDoc(path, &position)) {
        AEMsg(2122, MB_ICONEXCLAMATION, 6003, 2, 10, path);
        return 1;
    }
    VIOSAVEINFO& info = gSaveInfo;
    AEFillSaveRecord(slot, &info, 0);
    info.dwFormat = static_cast<DWORD>(formatIndex);
    if (d->fileInfoValid && d->fileInfo.dwFormatTag)
        info.dwFormatTag = d->fileInfo.dwFormatTag;
    else
        info.dwFormatTag = WAVE_FORMAT_PCM;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path);
    HCURSOR old = SetCursor(AEDraw.waitCursor);
    info.dwRate = info.dwCompression = 0xFFFFFFFFu;
    info.wWidth = info.wHeight = info.w36 = 0xFFFF;
    info.dwStreams = 2;
    // Read after AEFillSaveRecord has filled the record. Both the sound's length and the video's
    // length are expressed at this rate, which makes them comparable below.
    const DWORD saveRate = info.dwSamplesPerSec;
    info.dwAudioFrames = FramesAtRate(b->frames, b->format.wf.nSamplesPerSec, saveRate);

    auto audioOnly = [&](int code) {
        VIOFORMATINFO format{};
        format.dwVersion = sizeof format;
        // The chosen format has to be able to hold sound without video, or the save stops with a
        // message. The code passed in shows which of the two callers failed.
        if (AEVideo->GetFormatInfo(formatIndex, &format) <= 0 || !(format.dwSaveCaps & VIO_SAVE_AUDIO)) {
            AEMsg(2090, MB_ICONSTOP, 6003, 2, code);
            return false;
        }
        info.wHasVideo = 0;
        info.pSource = nullptr;
        return true;
    };
    bool usedScratch = false;
    std::memset(&gScratch, 0, sizeof gScratch);
    gScratch.dwSize = sizeof gScratch;
    std::snprintf(gScratch.szFileName, sizeof gScratch.szFileName, "%s", path);
    bool go = true;
    // The attributes are tested first, so a missing file is never probed. A file that exists but
    // cannot be read is handled like a new one.
    if (GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES || AEVideo->GetFileInfo(&gScratch) <= 0) {
        go = audioOnly(13);
    } else {
        // Marks that the probe succeeded and gScratch needs freeing later, even if audioOnly sets
        // pSource back to null.
        usedScratch = true;
        info.pSource = &gScratch;
        if (gScratch.wHasVideo) {
            // The sound written into a movie lasts as long as its video: the
            // video's length rounded to the nearest audio frame.
            const DWORD videoFrames = VideoLengthInAudioFrames(gScratch, saveRate);
            // Only sound longer than the video needs consent. With a video of 220500 audio frames,
            // a document of 300000 asks first, while one of 100000 takes the video's length
            // without a question.
            if (videoFrames < info.dwAudioFrames &&
                AEMsg(2110, MB_YESNO | MB_ICONQUESTION, 6003, 2, 14) != IDYES)
                go = false;
            if (go) {
                info.dwAudioFrames = videoFrames;
                info.wHasVideo = gScratch.wHasVideo;
                info.wWidth = gScratch.wWidth;
                info.wHeight = gScratch.wHeight;
                info.wBitCount = gScratch.wBitCount;
                info.dwStreams = 3;
                info.dwFrames = gScratch.dwFrames;
                info.dwRate = gScratch.dwRate;
                info.dwCompression = gScratch.dwCompression;
            }
        } else {
            go = audioOnly(15);
        }
    }
    // The format's own options are made now, from the video they will
    // write (a movie's frames are copied in their stored form).
    if (go && AEVideo->GetSaveFileInfo(&info) <= 0)
        go = false;
    int result = go ? AERunSave(&info) : 0;
    // The record's source may point at gScratch, so it is freed only after the save has run.
    if (usedScratch)
        AEVideo->FreeFileInfo(&gScratch);
    AEVideo->FreeSaveFileInfo(&info);
    SetCursor(old);
    if (!result)
        return 0;
    // Clearing the flag here keeps AEReloadAfterSave from freeing the same information again.
    if (d->fileInfoValid) {
        AEVideo->FreeFileInfo(&d->fileInfo);
        d->fileInfoValid = 0;
    }
    d->modified = 0;
    const int waveIndex = AEVideo->GetFormatIndex(0, AE_FORMAT_WAVE);
    // This has to come before the reload, which sets the cue count to 0 and reads the cues of the
    // new file.
    if (formatIndex != waveIndex && d->cueCount > 0)
        AEMsg(2118, MB_ICONINFORMATION, 6003, 2, 5);
    result = AEReloadAfterSave(d->hwnd, slot, path);
    d->untitled = 0;
    if (result) {
        // The document takes its new path, title and place among the remembered files only once
        // the reload has worked. Otherwise its window is closed.
        std::snprintf(d->path, sizeof d->path, "%s", path);
        AERememberFile(path);
        if (d->hwnd)
            AESetDocTitle(d->hwnd);
    } else if (d->hwnd) {
        PostMessageA(d->hwnd, WM_CLOSE, 0, 0);
    }
    AEUpdateTopMenus();
    return result;
}

int CALLBACK AEFileDialogCallback(HWND dialog, void*, int request, INT_PTR* inout) {
    static HGLOBAL picked = nullptr; // the last picture handed to the dialog, which copies it
    switch (request) {
    case ZVDLG_PICTURE: {
        // A bitmap file of the user's for the preview.
        std::string filter = AEString(1054);
        // The filter's last character names its separator, as in "Bitmaps|*.bmp|". Turning each
        // separator into a zero gives the pairs the dialog expects, and the string's own
        // terminator supplies the second zero that closes the list. It is copied first because the
        // loop overwrites it.
        const char separator = filter.empty() ? '|' : filter.back();
        for (char& c : filter)
            if (c == separator)
                c = 0;
        const std::string section = AEString(1200);
        char folder[AE_MAX_PATH] = {0};
        GetPrivateProfileString(section.c_str(), "BMP_INIT_DIR", "", folder, sizeof folder, AEIniPath);
        const std::string initial = folder[0] ? folder : CurrentFolder();
        char file[AE_MAX_PATH] = {0};
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = dialog;
        ofn.lpstrFilter = filter.c_str();
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = initial.c_str();
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        if (!GetOpenFileNameA(&ofn))
            return -1; // the old picture stays
        WritePrivateProfileString(section.c_str(), "BMP_INIT_DIR", FolderOf(file).c_str(), AEIniPath);
        HGLOBAL picture = nullptr;
        if (!AEReadPreviewFile(file, &picture))
            return -1;
        // The earlier picture is freed only once the new file has been read, so cancelling or
        // choosing an unreadable file leaves it in place.
        if (picked)
            GlobalFree(picked);
        picked = picture;
        *inout = reinterpret_cast<INT_PTR>(GlobalLock(picture));
        GlobalUnlock(picture);
        return 1;
    }
    // The static handle would outlive the dialog, so the last picture is released here and the
    // next dialog starts with none.
    case ZVDLG_END:
        if (picked) {
            GlobalFree(picked);
            picked = nullptr;
        }
        return 0;
    case ZVDLG_OPENHELP:
    case ZVDLG_SAVEHELP:
        AEHelpOpened = 1;
        WinHelpA(dialog, AEHelpSecondary.c_str(), HELP_CONTEXT, 1088);
        return 1;
    case ZVDLG_OPTIONHELP:
        AEHelpOpened = 1;
        WinHelpA(dialog, AEHelpSecondary.c_str(), HELP_CONTEXT, 1112);
        return 1;
    default:
        return 0;
    }
}

// Shows the Save As dialog on a record of its own, moves the texts and picture chosen there into
// the document, and hands over to AESaveDocTo. That function builds its record from the document
// again, which is why the choices are stored there first. They stay changed even if the save then
// fails.
int AESaveDocAs(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || !AEBuffer(d->buffer))
        return 0;
    AESetSaveSlot(slot);
    VIOSAVEINFO dialogRecord{};
    AEFillSaveRecord(slot, &dialogRecord, 0);
    if (d->fileInfoValid)
        dialogRecord.dwFormatTag = d->fileInfo.dwFormatTag;
    const std::string section = AEString(1200);
    char initial[AE_MAX_PATH] = {0};
    GetPrivateProfileString(section.c_str(), "INIT_DIR", "", initial, sizeof initial, AEIniPath);
    const std::string folder = initial[0] ? initial : CurrentFolder();
    int format = static_cast<int>(dialogRecord.dwFormat);
    // Picks the format the dialog starts with. Untitled documents and records without a format get
    // wave. An MPEG document gets the AE_FORMAT_OTHER format if the library has one, and wave if
    // that index is negative.
    if (d->untitled || format < 0 || static_cast<DWORD>(format) == 0xFFFFFFFFu)
        format = AEVideo->GetFormatIndex(0, AE_FORMAT_WAVE);
    else if (d->fileInfo.dwFileKind == AE_FORMAT_MPEG)
        format = AEVideo->GetFormatIndex(0, AE_FORMAT_OTHER) >= 0 ? AEVideo->GetFormatIndex(0, AE_FORMAT_OTHER)
                                                                    : AEVideo->GetFormatIndex(0, AE_FORMAT_WAVE);
    ZVFILEDLG dialog{};
    dialog.dwKind = 256;
    dialog.dwFlags = 8;
    dialog.pszInitialDir = folder.c_str();
    dialog.pRecord = &dialogRecord;
    dialog.hInstance = AEhInstance;
    dialog.nFormat = format;
    dialog.dwOfnFlags = OFN_OVERWRITEPROMPT | OFN_SHOWHELP;
    dialog.pfnCallback = AEFileDialogCallback;
    ++AEDialogOpen;
    const int chosen = zVideoGetSaveFileNameA(AEhwndFrame, &dialog);
    --AEDialogOpen;
    if (chosen >= 1) {
        // The texts and the picture chosen in the dialog become the document's.
        auto text = [](const void* block, char* into, size_t size) {
            std::snprintf(into, size, "%s", block ? static_cast<const char*>(block) : "");
        };
        text(dialogRecord.pText101, d->infoTitle, sizeof d->infoTitle);
        text(dialogRecord.pText102, d->infoText, sizeof d->infoText);
        // The old picture goes in any case, so a picture removed in the dialog is removed from the
        // document too.
        if (d->preview) {
            GlobalFree(d->preview);
            d->preview = nullptr;
        }
        if (dialogRecord.pPreview) {
            const HGLOBAL source = GlobalHandle(dialogRecord.pPreview);
            const SIZE_T bytes = GlobalSize(source);
            // The document needs its own block because the record's is freed just below. If the
            // allocation fails, the document is left without a preview.
            if (HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
                std::memcpy(GlobalLock(copy), dialogRecord.pPreview, bytes);
                GlobalUnlock(copy);
                d->preview = copy;
            }
        }
    }
    // Done before the result is tested, so a cancelled dialog releases its copies as well.
    FreeSaveCopies(dialogRecord);
    if (chosen < 1) {
        AEVideo->FreeSaveFileInfo(&dialogRecord);
        return 0;
    }
    // The path is copied out before the record is released.
    const std::string path = dialogRecord.szFileName;
    AEVideo->FreeSaveFileInfo(&dialogRecord);
    WritePrivateProfileString(section.c_str(), "INIT_DIR", FolderOf(path).c_str(), AEIniPath);
    return AESaveDocTo(slot, path.c_str(), dialog.nFormat);
}

// Draws a packed bitmap centred in the box, reduced by a whole factor where needed and framed by a
// thin border. A missing or rejected picture draws nothing, and each exit after the lock unlocks
// it again.
void AEDrawPreview(HWND, HDC dc, HGLOBAL picture, const RECT* box) {
    if (!picture || !box)
        return;
    const BYTE* packed = static_cast<const BYTE*>(GlobalLock(picture));
    if (!packed)
        return;
    const SIZE_T bytes = GlobalSize(picture);
    // The header is read only after this check accepts the block, since the sizes and offsets
    // below are worked out from its fields.
    if (AECheckPreviewBitmap(packed, bytes) != 0) {
        GlobalUnlock(picture);
        return;
    }
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(packed);
    const int width = header->biWidth;
    // A negative height marks a bitmap stored from the top down, so its absolute value is used for
    // the layout.
    const int height = std::abs(header->biHeight);
    const int boxWidth = std::max<int>(1, box->right - box->left);
    const int boxHeight = std::max<int>(1, box->bottom - box->top);
    // Each quotient is rounded up so that the picture fits both ways, and the 1 prevents
    // enlarging. A picture of 640 by 480 in a box of 200 by 150 gets factor 4 and is drawn at 160
    // by 120, 20 pixels in and 15 down.
    const int factor = std::max({1, (width + boxWidth - 1) / boxWidth, (height + boxHeight - 1) / boxHeight});
    const int w = width / factor, h = height / factor;
    const int x = box->left + (boxWidth - w) / 2, y = box->top + (boxHeight - h) / 2;
    int colours = 0;
    // A colour count of 0 means the full table, so 8 bits give 256 entries of 4 bytes. The pixels
    // then begin 1024 bytes after the header.
    if (header->biBitCount <= 8)
        colours = header->biClrUsed ? static_cast<int>(header->biClrUsed) : 1 << header->biBitCount;
    const BYTE* bits = packed + header->biSize + colours * 4;
    StretchDIBits(dc, x, y, w, h, 0, 0, width, height, bits, reinterpret_cast<const BITMAPINFO*>(packed),
                  DIB_RGB_COLORS, SRCCOPY);
    // The border runs one pixel outside the picture, grey on the left and top and white on the
    // right and bottom, which makes it look sunken. The old pen is put back because the two pens
    // are shared.
    HGDIOBJ oldPen = SelectObject(dc, AEDraw.greyPen);
    MoveToEx(dc, x - 1, y + h, nullptr);
    LineTo(dc, x - 1, y - 1);
    LineTo(dc, x + w, y - 1);
    SelectObject(dc, AEDraw.whitePen);
    LineTo(dc, x + w, y + h);
    LineTo(dc, x - 1, y + h);
    SelectObject(dc, oldPen);
    GlobalUnlock(picture);
}
