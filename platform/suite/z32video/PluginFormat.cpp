// A video I/O plug-in as one of the library's formats.

#include <cstring>

#include "platform/base/Strings.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Format.h"

namespace z32video {
namespace {

// A missing export comes back as null, and that null is what Load and the forwarding methods test.
// The cast checks nothing: Proc must match the signature the plug-in really exports, or a call
// through it is undefined.
template <class Proc> Proc Entry(HMODULE module, const char* name) {
    return reinterpret_cast<Proc>(GetProcAddress(module, name));
}

int LibraryGetFileInfo(LPVIOFILEINFO info) {
    return zVideoGetFileInfo(info);
}
int LibraryFreeFileInfo(LPVIOFILEINFO info) {
    return zVideoFreeFileInfo(info);
}
int LibraryGetFileFmtNum() {
    return zVideoGetFileFmtNum();
}

// Static storage keeps the table at one address, so the pointer that Load hands out stays good
// after Load returns. The first member is the table's own size; the others lead back into the
// library's public functions.
const ZVIDEOTABLE kTable = {sizeof(ZVIDEOTABLE), LibraryGetFileInfo, LibraryFreeFileInfo,
                            LibraryGetFileFmtNum};

// Most virtual methods forward to an export of the module. Load must have succeeded first: it
// finds the exports, starts the plug-in and insists on those that its reading or saving needs,
// which is why some methods call through without a test. Other exports are tested at the call and
// have a fallback result. The module handle is kept but not released here.
class PluginFormat : public Format {
public:
    explicit PluginFormat(HMODULE module) : module_(module) {}
    ~PluginFormat() override {
        // exit_ is null when there is no zvExit or when zvInit refused. A plug-in that started but
        // failed a later check in Load is still ended here.
        if (exit_)
            exit_();
    }

    // Looks up the exports, then calls zvInit, zvSetZVideo, zvGetFileFmtNum and zvGetFormatInfo in
    // that order, and last compares the exports with what the plug-in says it can do. The failures
    // share code 4029; the second number, 601 to 606, tells which step stopped.
    bool Load() {
        init_ = Entry<ZVINITPROC>(module_, "zvInit");
        exit_ = Entry<ZVEXITPROC>(module_, "zvExit");
        auto count = Entry<ZVGETFILEFMTNUMPROC>(module_, "zvGetFileFmtNum");
        auto formatInfo = Entry<ZVGETFORMATINFOPROC>(module_, "zvGetFormatInfo");
        // Needed from readers and savers alike, since without them there is no format record to
        // judge the plug-in by.
        if (!count || !formatInfo)
            return Fail(4029, 601);
        checkFormat_ = Entry<ZVCHECKFORMATPROC>(module_, "zvCheckFormat");
        getFileInfo_ = Entry<ZVGETFILEINFOPROC>(module_, "zvGetFileInfo");
        freeFileInfo_ = Entry<ZVFREEFILEINFOPROC>(module_, "zvFreeFileInfo");
        getPreview_ = Entry<ZVGETPREVIEWPROC>(module_, "zvGetPreview");
        getMiscData_ = Entry<ZVGETMISCDATAPROC>(module_, "zvGetMiscData");
        readBegin_ = Entry<ZVREADVIDEOBEGINPROC>(module_, "zvReadVideoBegin");
        read_ = Entry<ZVREADVIDEOPROC>(module_, "zvReadVideo");
        readEnd_ = Entry<ZVREADVIDEOENDPROC>(module_, "zvReadVideoEnd");
        saveVideo_ = Entry<ZVSAVEVIDEOPROC>(module_, "zvSaveVideo");
        saveAudio_ = Entry<ZVSAVEVIDEOPROC>(module_, "zvSaveAudio");
        getSaveOptions_ = Entry<ZVGETSAVEOPTIONINFOPROC>(module_, "zvGetSaveOptionInfo");
        freeSaveOptions_ = Entry<ZVFREESAVEOPTIONINFOPROC>(module_, "zvFreeSaveOptionInfo");
        extraPage_ = Entry<ZVGETEXTRASAVEPSPGPROC>(module_, "zvGetExtraSavePSPG");
        showOpenOption_ = Entry<ZVSHOWOPENOPTIONPROC>(module_, "zvShowOpenOption");
        package_ = Entry<ZVPACKAGEPROC>(module_, "zvPackage");
        pack_ = Entry<ZVPACKSAVEDATAPROC>(module_, "zvPackSaveData");
        unpack_ = Entry<ZVUNPACKSAVEDATAPROC>(module_, "zvUnPackSaveData");
        checkAndLink_ = Entry<ZVCHECKANDLINKPROC>(module_, "zvCheckAndLink");
        settings_ = Entry<ZVSETSETTINGSBUFPROC>(module_, "zvSetSettingsBufFromSaveData");
        compare_ = Entry<ZVCOMPAREVIOSETTINGSPROC>(module_, "zvCompareVioSettings");
        // zvInit is optional; a plug-in without it counts as started.
        if (init_ && init_() <= 0) {
            exit_ = nullptr; // a plug-in that refused to start is not ended
            return Fail(4029, 602);
        }
        // Handed over before the format record is asked for, so the plug-in already has the
        // library's functions when zvGetFormatInfo runs.
        if (auto setTable = Entry<ZVSETZVIDEOPROC>(module_, "zvSetZVideo"))
            setTable(const_cast<ZVIDEOTABLE*>(&kTable));
        // The plug-in may count several formats, but one record is fetched and kept. CanRead and
        // CanSave are asked only after this call has filled it.
        if (count() < 1 || formatInfo(&info) <= 0)
            return Fail(4029, 603);
        // The plug-in fills the record; only its own fields are kept.
        if (CanRead() && !(checkFormat_ && getFileInfo_ && freeFileInfo_ && readBegin_ && read_ && readEnd_))
            return Fail(4029, 604);
        // zvSaveAudio is not required, because SaveAudio falls back on zvSaveVideo.
        if (CanSave() && !(saveVideo_ && getSaveOptions_ && freeSaveOptions_))
            return Fail(4029, 605);
        if (!CanRead() && !CanSave())
            return Fail(4029, 606);
        // A plug-in may fill these arrays to the last byte. Patterns reads szName as a C string
        // and needs the terminator.
        info.szName[sizeof info.szName - 1] = '\0';
        info.szDesc[sizeof info.szDesc - 1] = '\0';
        return true;
    }

    // A plug-in that does not take the file records why; the record is put
    // back as it was, since the file may well be another format's.
    bool Claims(const std::string& path, const std::vector<BYTE>&) override {
        if (!checkFormat_)
            return false;
        char text[C32_ERRTEXT_SIZE] = {0};
        int code = 0, severity = 0, module = 0, function = 0, place = 0;
        // Copied out before the check, which may overwrite the record. When the plug-in takes the
        // file, nothing is put back.
        c32GetDLLErrorInfo(text, &code, &severity, &module, &function, &place);
        if (checkFormat_(path.c_str()) > 0)
            return true;
        // Code 0 means that no error stood before the check, so the record is cleared instead of
        // rewritten.
        if (code)
            c32SetDLLErrInfo(text[0] ? text : nullptr, code, severity, module, function, place);
        else
            c32ResetDLLErrInfo();
        return false;
    }
    int GetFileInfo(LPVIOFILEINFO i) override { return getFileInfo_(i); }
    int FreeFileInfo(LPVIOFILEINFO i) override { return freeFileInfo_ ? freeFileInfo_(i) : 0; }
    int GetMiscData(LPVIOFILEINFO i, int item, void* buffer, int size) override {
        return getMiscData_ ? getMiscData_(i, item, static_cast<LPSTR>(buffer), size) : 0;
    }
    int GetPreview(LPVIOFILEINFO i, LPBITMAPINFOHEADER* out) override {
        return getPreview_ ? getPreview_(i, out) : 0;
    }
    int CheckAndLink(HWND owner, LPVIOFILEINFO i, int flag) override {
        return checkAndLink_ ? checkAndLink_(owner, i, flag) : 1;
    }
    int Package(LPCSTR path, int mode) override {
        return package_ ? package_(0, path, mode) : Fail(4030, 611);
    }
    int ShowOpenOption(HWND owner) override { return showOpenOption_ ? showOpenOption_(owner, 0) : 0; }
    int ReadVideoBegin(LPVIOFILEINFO i, int* flags, void** handle) override {
        return readBegin_(i, flags, handle, 0);
    }
    int ReadVideo(LPVIOFILEINFO i, int n, LPBITMAPINFOHEADER* colour, LPBITMAPINFOHEADER* mask,
                  void* handle) override {
        return read_(i, n, colour, mask, handle);
    }
    int ReadVideoEnd(LPVIOFILEINFO i, void* handle) override { return readEnd_(i, handle); }
    int GetSaveOptionInfo(LPVIOSAVEINFO s) override { return getSaveOptions_(s); }
    int FreeSaveOptionInfo(LPVIOSAVEINFO s) override { return freeSaveOptions_(s); }
    int GetExtraSavePSPG(LPVIOSAVEINFO s, LPPROPSHEETPAGEA page, int flag) override {
        return extraPage_ ? extraPage_(s, page, flag) : 0;
    }
    // Without zvPackSaveData the block is empty and the call still succeeds. zVideoPackSaveData
    // then stores length 0, which zVideoUnPackSaveData answers with GetSaveOptionInfo.
    int PackSaveData(LPVIOSAVEINFO s, void* target, int* size) override {
        if (!pack_) {
            *size = 0;
            return 1;
        }
        return pack_(s, target, size);
    }
    int UnPackSaveData(LPVIOSAVEINFO s, const void* source, int size) override {
        if (!unpack_)
            return GetSaveOptionInfo(s);
        // The plug-in reads its own block's size; it must have that many bytes.
        int own = 0;
        // A null target makes this a sizing call. If the plug-in's block takes 120 bytes and only
        // 100 were stored, unpacking would read past the end, so it is refused. Without
        // zvPackSaveData there is no size to compare.
        if (pack_ && pack_(s, nullptr, &own) > 0 && own > size)
            return Fail(4020, 612);
        return unpack_(s, source, size);
    }
    int SetSettingsBuf(LPVIOSAVEINFO s, void* target, int* size) override {
        if (!settings_) {
            *size = 0;
            return 1;
        }
        return settings_(s, target, size);
    }
    // zVideoCompareVioSettings comes here only when two blocks of one format differ in bytes or
    // length. Unequal lengths give 2, the same answer as for different formats; equal lengths with
    // no export to judge them give 4. The export is not told the lengths, so it is called only
    // when they match.
    int CompareSettings(const void* a, int na, const void* b, int nb) override {
        if (!compare_ || na != nb)
            return na == nb ? 4 : 2;
        return compare_(a, b);
    }
    int SaveVideo(HWND owner, LPVIOSAVEINFO s, VIOSAVEPROC proc) override {
        return saveVideo_(owner, s, proc);
    }
    int SaveAudio(HWND owner, LPVIOSAVEINFO s, VIOSAVEPROC proc) override {
        if (!(info.dwSaveCaps & VIO_SAVE_AUDIO))
            return Fail(4030, 613);
        // Both exports share one signature, so zvSaveVideo can take the audio save with the same
        // record and callback.
        return saveAudio_ ? saveAudio_(owner, s, proc) : saveVideo_(owner, s, proc);
    }
    std::vector<std::string> Patterns() const override {
        std::string ext = info.szName;
        // "AVI" becomes "*.avi". The cast to unsigned char is needed because tolower is undefined
        // for negative values, which a plain char above 127 may have.
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return {"*." + ext};
    }

private:
    HMODULE module_;
    ZVINITPROC init_ = nullptr;
    ZVEXITPROC exit_ = nullptr;
    ZVCHECKFORMATPROC checkFormat_ = nullptr;
    ZVGETFILEINFOPROC getFileInfo_ = nullptr;
    ZVFREEFILEINFOPROC freeFileInfo_ = nullptr;
    ZVGETPREVIEWPROC getPreview_ = nullptr;
    ZVGETMISCDATAPROC getMiscData_ = nullptr;
    ZVREADVIDEOBEGINPROC readBegin_ = nullptr;
    ZVREADVIDEOPROC read_ = nullptr;
    ZVREADVIDEOENDPROC readEnd_ = nullptr;
    ZVSAVEVIDEOPROC saveVideo_ = nullptr;
    ZVSAVEVIDEOPROC saveAudio_ = nullptr;
    ZVGETSAVEOPTIONINFOPROC getSaveOptions_ = nullptr;
    ZVFREESAVEOPTIONINFOPROC freeSaveOptions_ = nullptr;
    ZVGETEXTRASAVEPSPGPROC extraPage_ = nullptr;
    ZVSHOWOPENOPTIONPROC showOpenOption_ = nullptr;
    ZVPACKAGEPROC package_ = nullptr;
    ZVPACKSAVEDATAPROC pack_ = nullptr;
    ZVUNPACKSAVEDATAPROC unpack_ = nullptr;
    ZVCHECKANDLINKPROC checkAndLink_ = nullptr;
    ZVSETSETTINGSBUFPROC settings_ = nullptr;
    ZVCOMPAREVIOSETTINGSPROC compare_ = nullptr;
};

} // namespace

std::unique_ptr<Format> MakePluginFormat(HMODULE module, const std::string&) {
    auto format = std::make_unique<PluginFormat>(module);
    // On failure the object is destroyed on return, which ends a plug-in that had started. The
    // module itself is left to the caller.
    if (!format->Load())
        return nullptr;
    return format;
}

} // namespace z32video
