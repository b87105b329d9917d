/*
 * Runs the modal dialog in which the user defines an output: names and formats, picture size,
 * color depth, frame rate and audio format. DlgOutput works on its own copy of the caller's
 * QOutSet and copies it back only after OK with no pending error, while the last-used folders and
 * extensions in Prefs() change at once and so outlive a Cancel. The free functions share one
 * OutputState; as a rule, Show and Write functions go from record to controls, and Read functions
 * go back. Controls written by code can raise their own change events, so guards mute the matching
 * handlers meanwhile. A new video format leads to new save options, then a new codec line and
 * depth list.
 */
#include "converter/app/dialogs/wOutput.h"

#include "converter/app/dialogs/DialogUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "converter/app/dialogs/wGeometry.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/windows/CtlHelpers.h"
#include "converter/engine/base/SafeProc.h"
#include "converter/engine/base/ValueList.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/formats/conform.h"
#include "converter/engine/image/ImgGeometry.h"
#include "converter/engine/sound/SndBasic.h"
#include "converter/engine/ui/VCLUtils.h"
#include "platform/kernel/Files.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmOutput, TFormDialog)

namespace {

// The limit applies to the completed name, folder and extension included, so a short typed name
// can still fail once a long folder is put before it.
constexpr size_t kMaxName = 255; // a short text of the record
constexpr const char* kNameTooLong =
    "The completed file name is longer than 255 characters. Please choose a shorter name or folder.";
constexpr const char* kNoCodec = "Video file name (or file type) is not selected.";

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for the negative values a
    // plain char can hold.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Keeps the closing slash, so folder plus name gives the path again: "/out/clip.avi" gives
// "/out/". A name with no slash gives an empty string, which callers take to mean that no folder
// was typed.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The part after the last slash; empty for a path that ends in one, such as "/out/".
std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of a file name with its dot ("." for a bare trailing dot),
// or empty.
std::string ExtOf(const std::string& path) {
    // Only the last path part is searched, so the dot in "/a.b/clip" is not taken for an
    // extension. With several dots the last one counts: "a.tar.gz" gives ".gz".
    const std::string name = NameOf(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool FolderExists(const std::string& folder) {
    if (folder.empty())
        return false;
    const DWORD a = GetFileAttributes(folder.c_str());
    // The failure value has every bit set, so the directory bit alone would also pass for a
    // missing path; it must be ruled out first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// What the handlers share while the dialog runs. The record and the form are borrowed pointers;
// the format lists and the preview image are released by DlgOutput at its end. The rows of depths
// are the ones offered by the Select button, in the same order.
struct OutputState {
    QOutSet* data = nullptr;
    TfrmOutput* form = nullptr;
    QSafeRec modeGuard, vidGuard, audGuard;
    std::vector<QDepthEntry> depths;
    QVList videoFormats, audioFormats;
    // Holds an image to free only when havePreview is true. It is fetched at the first use of Crop
    // and then kept for later ones.
    Qimg preview{};
    bool havePreview = false;

    // Gives a separate copy of the save options. Changes to it do not reach the record until
    // SetOpts puts them back, which lets callers try a setting and drop it.
    QffSaveOpts Opts() const { return OutGetSaveOpts(*data); }
    void SetOpts(const QffSaveOpts& o) { OutPutSaveOpts(*data, o); }
};

// Holds the three guards while the dialog writes its own controls.
struct AllGuards {
    OutputState& s;
    // The results of SafeEnter are ignored on purpose: a guard may already be held by a
    // surrounding Guarded call, and the entries nest. Each entry is paired with one leave in the
    // destructor, also when an exception passes.
    explicit AllGuards(OutputState& state) : s(state) {
        SafeEnter(s.modeGuard);
        SafeEnter(s.vidGuard);
        SafeEnter(s.audGuard);
    }
    ~AllGuards() {
        SafeLeave(s.audGuard);
        SafeLeave(s.vidGuard);
        SafeLeave(s.modeGuard);
    }
};

// Runs a handler under one guard, unless it is held.
template <class Body> void Guarded(QSafeRec& guard, Body&& body) {
    // A true result means the guard was already held, so this call comes from inside another
    // handler and is dropped, not queued. The entry was counted all the same and must be left
    // again before returning.
    if (SafeEnter(guard)) {
        SafeLeave(guard);
        return;
    }
    try {
        body();
    } catch (...) {
        // Without this leave, an exception in the body would keep the guard held and mute the
        // handler for the rest of the dialog.
        SafeLeave(guard);
        throw;
    }
    SafeLeave(guard);
}

// --- Names ---

// Completes the record's name (video or audio) and writes it into the edit;
// false when the completed name does not fit the record.
bool WriteName(OutputState& s, bool video) {
    BYTE* field = video ? s.data->vidFile : s.data->audFile;
    const std::string folder = video ? Prefs().videoSaveDir : Prefs().audioSaveDir;
    const std::string ext = video ? Prefs().lastVideoExt : Prefs().lastAudioExt;
    // With folder "/out/" and extension ".avi", a typed "clip" becomes "/out/clip.avi". An empty
    // name stays empty.
    const std::string completed = CompleteOutputName(OutStr(field), folder, ext);
    // Nothing has been written yet at this point, so on failure both the record and the typed text
    // stay as they were.
    if (completed.size() > kMaxName)
        return false;
    // The record is set before the edit. Callers hold the field's guard, so the SetText below does
    // not send the name through ReadName again.
    OutSetStr(field, completed);
    (video ? s.form->edVidFile : s.form->edAudFile)->SetText(completed);
    return true;
}

// The edit's text becomes the record's name; true when the format changed.
bool ReadName(OutputState& s, bool video) {
    // Unlike WriteName, this leaves the edit alone, so it can run at every keystroke without
    // changing the text under the user's cursor. No extension is added here either.
    QOutSet& d = *s.data;
    std::string name = TrimmedText((video ? s.form->edVidFile : s.form->edAudFile)->Text());
    std::string& lastFolder = video ? Prefs().videoSaveDir : Prefs().audioSaveDir;
    // A typed folder becomes the new default; a bare name is given the last one. An empty text
    // stays empty and does not turn into a bare folder.
    if (!FolderOf(name).empty())
        lastFolder = FolderOf(name);
    else if (!name.empty())
        name = AddBS(lastFolder) + name;
    if (name.size() > kMaxName)
        name = name.substr(0, kMaxName); // the edit holds at most 255; the folder can add more
    // The format is found from the name, so half-typed extensions pass through here too and may
    // give kUnsetMark.
    const LONG format = FFGetType(name, kTableSave);
    const std::string ext = ExtOf(name);
    if (video) {
        OutSetStr(d.vidFile, name);
        const bool changed = format != d.vidFormat;
        d.vidFormat = format;
        // Only a real change of format sets the options' type again; further typing within the
        // same format leaves the chosen codec settings alone.
        if (changed) {
            QffSaveOpts o = s.Opts();
            FFSaveSetType(o, format);
            s.SetOpts(o);
        }
        // Remembered only for a format that can be saved and for more than a bare dot, so that an
        // unfinished extension is not used to complete later names.
        if (format != kUnsetMark && FFCanSave(format) && ext.size() > 1)
            Prefs().lastVideoExt = Lower(ext);
        return changed;
    }
    OutSetStr(d.audFile, name);
    // The audio side folds a known format that cannot be saved into kUnsetMark, while the video
    // side above stores what FFGetType returned.
    const LONG audFormat = format != kUnsetMark && FFCanSave(format) ? format : kUnsetMark;
    const bool changed = audFormat != d.audFormat;
    d.audFormat = audFormat;
    if (audFormat != kUnsetMark && ext.size() > 1)
        Prefs().lastAudioExt = Lower(ext);
    return changed;
}

void SelectFormatLine(TComboBox* combo, const QVList& formats, LONG format) {
    // Column 2 of the format lists holds the format number. A format that is unset or not in the
    // list gives -1, which clears the selection.
    combo->SetItemIndex(format == kUnsetMark ? -1 : VList_FindInt(formats, 2, format, -1));
}

// --- Codec, depth and colour boxes ---

void ShowCodec(OutputState& s) {
    const QffSaveOpts o = s.Opts();
    // Both kUnsetMark and 0 count as no format; SaveDepthList uses the same test, so the codec
    // line and the depth list agree.
    const bool unset = o.FormatId == kUnsetMark || o.FormatId == 0;
    s.form->btnVideoCodec->SetEnabled(o.HasOptions != 0 && !unset);
    if (unset) {
        s.form->labVideoCodec->SetCaption(kNoCodec);
        return;
    }
    std::string name;
    FFSaveCodecName(o, name);
    s.form->labVideoCodec->SetCaption(name);
}

void ColourRule(OutputState& s) {
    TfrmOutput& f = *s.form;
    // A palette choice matters only for 8-bit color output. The depth comes from the record but
    // grayscale from the box itself, so a click must be followed by this call to take effect.
    const bool palette = s.data->colorDepth == 8 && !f.chkGrayscale->Checked();
    f.chkDither->SetEnabled(palette);
    f.chkSinglePal->SetEnabled(palette);
}

void ShowDepth(OutputState& s) {
    TfrmOutput& f = *s.form;
    // An empty list means that no format is set or that it accepts none of the offered depths. The
    // recorded depth is then left untouched.
    if (s.depths.empty()) {
        f.btnSelColorDepth->SetEnabled(false);
        f.edColorDepth->SetText("?");
    } else {
        auto it = std::find_if(s.depths.begin(), s.depths.end(),
                               [&](const QDepthEntry& e) { return e.depth == s.data->colorDepth; });
        // A depth the format cannot take is replaced by the first entry, the deepest one
        // available. With 24 and 8 in the list, a recorded 16 becomes 24.
        if (it == s.depths.end())
            it = s.depths.begin();
        f.btnSelColorDepth->SetEnabled(true);
        f.edColorDepth->SetText(it->text);
        // This display step also writes the record, so the depth shown is the one that will be
        // used.
        s.data->colorDepth = it->depth;
    }
    ColourRule(s);
}

void RebuildDepths(OutputState& s) {
    // Needed after each change of format, since the list is worked out by trying each depth
    // against the current save options.
    s.depths = SaveDepthList(*s.data);
    ShowDepth(s);
}

void WriteColourBoxes(OutputState& s) {
    TfrmOutput& f = *s.form;
    f.chkSinglePal->SetChecked(s.data->singlePalette != 0);
    f.chkDither->SetChecked(s.data->dithering != 0);
    f.chkGrayscale->SetChecked(s.data->grayscale != 0);
    ColourRule(s);
}

void ReadColourBoxes(OutputState& s) {
    TfrmOutput& f = *s.form;
    // Flags in the record are -1 for true and 0 for false; readers test them against 0.
    s.data->singlePalette = f.chkSinglePal->Checked() ? -1 : 0;
    s.data->dithering = f.chkDither->Checked() ? -1 : 0;
    s.data->grayscale = f.chkGrayscale->Checked() ? -1 : 0;
}

void FormatChanged(OutputState& s) {
    // Both steps read the save options from the record, so the caller must have stored the new
    // type with SetOpts first.
    ShowCodec(s);
    RebuildDepths(s);
    ColourRule(s);
}

// --- Geometry ---

void ShowGeometry(OutputState& s) {
    TfrmOutput& f = *s.form;
    const QOutSet& d = *s.data;
    std::string text;
    ResolutionToText(d.scaleWidth, d.scaleHeight, text);
    f.labRescale->SetCaption(text);
    f.labCrop->SetCaption(CropText(d));
    f.labRotate->SetCaption(RotationText(d.rotation));
    ResolutionToText(d.finalWidth, d.finalHeight, text);
    f.edFinalRes->SetText(" Final Size:  " + text);
}

void SelectCrop(OutputState& s) {
    CursorWait();
    try {
        // The image is asked for once per dialog; if none was available, the next click tries
        // again.
        if (!s.havePreview) {
            s.havePreview = GetPreviewImage(s.preview);
        }
        // The crop is chosen on the rescaled picture, so the preview is brought to the scale size
        // first. It is skipped when the size already fits, as on a second click with no rescale
        // between.
        if (s.havePreview && ImgValid(s.preview) &&
            (s.preview.Width != s.data->scaleWidth || s.preview.Height != s.data->scaleHeight)) {
            Qimg scaled{};
            ImgResize(s.preview, scaled, s.data->scaleWidth, s.data->scaleHeight);
            // The old image is freed only after the resize has returned, so an exception in
            // ImgResize leaves the kept preview valid for the final release.
            ImgFree(s.preview);
            s.preview = scaled;
        }
    } catch (...) {
        CursorNormal();
        throw;
    }
    CursorNormal();
    // Without a preview the dialog gets an empty image. Only an accepted crop leads to a new final
    // size.
    if (DlgCrop(*s.data, s.preview)) {
        CalcFinalSize(*s.data);
        ShowGeometry(s);
    }
}

// --- Frame rate, interleave, audio ---

void WriteInterleave(OutputState& s) {
    // The interleave is at least 1 frame; a stored 0 shows as 1.
    TEdit_SetInt(s.form->edInter, std::max<LONG>(1, LONG{s.data->interleave}));
}

void WriteFrameRate(OutputState& s) {
    TfrmOutput& f = *s.form;
    f.chkAutoFPS->SetChecked(s.data->autoFPS != 0);
    f.edFPS->SetText(ShortestFloatToStr(s.data->fps, 3));
    f.chkKeepDuration->SetChecked(s.data->keepDuration != 0);
}

void ReadFrameRate(OutputState& s) {
    TfrmOutput& f = *s.form;
    QOutSet& d = *s.data;
    d.autoFPS = f.chkAutoFPS->Checked() ? -1 : 0;
    const double rate = TEdit_GetFloat(f.edFPS, d.fps);
    // The finite test comes first because clamp would let a NaN through and turn an infinity into
    // 1000000. Such input keeps the old rate; a typed 0 becomes 0.001.
    d.fps = std::isfinite(rate) ? std::clamp(rate, 0.001, 1000000.0) : d.fps;
    d.keepDuration = f.chkKeepDuration->Checked() ? -1 : 0;
    if (f.chkAutoInter->Checked()) {
        // The automatic interleave is the whole number of frames in a second: 29.97 gives 29. A
        // rate below 1, such as 0.5, would give 0 and is raised to 1.
        d.interleave = std::max<LONG>(1, static_cast<LONG>(std::trunc(d.fps)));
        WriteInterleave(s);
    }
    // Written back so that the user sees the rate in use after the limits were applied.
    f.edFPS->SetText(ShortestFloatToStr(d.fps, 3));
}

void WriteAudio(OutputState& s) {
    TfrmOutput& f = *s.form;
    const WAVEFORMATEX& w = s.data->waveFormat;
    TEdit_SetInt(f.edAudioRate, static_cast<LONG>(w.nSamplesPerSec));
    f.radAudioMono->SetChecked(w.nChannels == 1);
    // Any channel count other than 1 shows as stereo, and any sample size other than 8 as 16 bit.
    // ReadAudio builds the format from these buttons, so a 6-channel, 24-bit record is stored as
    // 16-bit stereo on OK.
    f.radAudioStereo->SetChecked(w.nChannels != 1);
    f.radAudio8bit->SetChecked(w.wBitsPerSample == 8);
    f.radAudio16bit->SetChecked(w.wBitsPerSample != 8);
    f.chkAutoFreq->SetChecked(s.data->autoRate != 0);
    f.chkAutoChan->SetChecked(s.data->autoChannels != 0);
    f.chkAutoBits->SetChecked(s.data->autoBits != 0);
    f.chkAutoInter->SetChecked(s.data->autoInterleave != 0);
}

void ReadAudio(OutputState& s) {
    TfrmOutput& f = *s.form;
    // Rates are held between 8000 and 48000, so a typed 96000 is stored and shown as 48000. The
    // format is then rebuilt as a whole, which keeps its parts in step.
    const LONG rate = std::clamp<LONG>(TEdit_GetInt(f.edAudioRate, 44100), 8000, 48000);
    const LONG channels = f.radAudioMono->Checked() ? 1 : 2;
    const LONG bits = f.radAudio8bit->Checked() ? 8 : 16;
    WaveMakeFormat(s.data->waveFormat, rate, channels, bits);
    TEdit_SetInt(f.edAudioRate, rate);
}

// An Automatic box: its flag (what it returns), and the other controls of
// its group enabled only when it is not checked.
BOOL AutoRule(TCheckBox* box) {
    // The group is whatever shares the box's parent, so each Automatic box needs its own group
    // box, and a control added to that box is switched along with the rest.
    TWinControl* group = box->Parent();
    for (int i = 0; group && i < group->ControlCount(); ++i) {
        TControl* c = group->Controls(i);
        if (c != box)
            TWinControl_Enable(c, !box->Checked());
    }
    return box->Checked() ? -1 : 0;
}

// --- Output mode ---

void ModeRule(OutputState& s) {
    TfrmOutput& f = *s.form;
    // The modes follow the order of the radio items: 0 one shared file, 1 two files, 2 video only,
    // 3 audio only. In mode 0 the sound goes into the video file, so the audio name and format
    // stay disabled.
    const LONG mode = s.data->outMode;
    const bool video = mode == 0 || mode == 1 || mode == 2;
    const bool audio = mode == 1 || mode == 3;
    TEdit_Enable(f.edVidFile, video);
    TComboBox_Enable(f.lstVideoExt, video);
    f.btnVidBrowse->SetEnabled(video);
    f.labVidFile->SetEnabled(video);
    f.labVidFormat->SetEnabled(video);
    TEdit_Enable(f.edAudFile, audio);
    TComboBox_Enable(f.lstAudioExt, audio);
    f.btnAudBrowse->SetEnabled(audio);
    f.labAudFile->SetEnabled(audio);
    f.labAudFormat->SetEnabled(audio);
}

void ReadMode(OutputState& s) {
    const int index = s.form->chkOutMode->ItemIndex();
    // No selection (-1) or an index out of range falls back to mode 0.
    s.data->outMode = index >= 0 && index <= 3 ? index : 0;
}

// --- Handlers ---

void VideoNameChanged(OutputState& s) {
    // The guard stays held while the combo is set, so selecting the line does not count as the
    // user choosing a format, which would rewrite the name being typed.
    Guarded(s.vidGuard, [&] {
        if (ReadName(s, true)) {
            SelectFormatLine(s.form->lstVideoExt, s.videoFormats, s.data->vidFormat);
            FormatChanged(s);
        }
    });
}

void AudioNameChanged(OutputState& s) {
    Guarded(s.audGuard, [&] {
        ReadName(s, false);
        SelectFormatLine(s.form->lstAudioExt, s.audioFormats, s.data->audFormat);
    });
}

// Leaving a name field: the completed name replaces what was typed.
void NameLeft(OutputState& s, bool video) {
    // The guard keeps the completed text from being read as typing. If the name is too long, the
    // text stays as typed and the user is told.
    Guarded(video ? s.vidGuard : s.audGuard, [&] {
        if (!WriteName(s, video))
            ErrorBox(kNameTooLong);
    });
}

void FormatChosen(OutputState& s, bool video) {
    TComboBox* combo = video ? s.form->lstVideoExt : s.form->lstAudioExt;
    const QVList& formats = video ? s.videoFormats : s.audioFormats;
    const int row = combo->ItemIndex();
    // Also covers a combo with nothing selected, where the index is -1.
    if (row < 0 || row >= VList_GetCount(formats))
        return;
    Guarded(video ? s.vidGuard : s.audGuard, [&] {
        BYTE* field = video ? s.data->vidFile : s.data->audFile;
        const std::string ext = VList_GetStr(formats, row, 1, "");
        std::string name = OutStr(field);
        const std::string old = ExtOf(name);
        // The old extension is swapped for the chosen one: "/out/clip.avi" with ".mpg" becomes
        // "/out/clip.mpg". If only a folder is left, no extension is added, so no nameless file
        // results.
        if (!old.empty())
            name.erase(name.size() - old.size());
        if (!NameOf(name).empty())
            name += ext;
        if (name.size() <= kMaxName)
            OutSetStr(field, name);
        (video ? Prefs().lastVideoExt : Prefs().lastAudioExt) = ext;
        {
            // Both edits are rewritten from the record, so both fields' handlers must be muted,
            // not just the one whose guard is already held.
            AllGuards held(s);
            s.form->edVidFile->SetText(OutStr(s.data->vidFile));
            s.form->edAudFile->SetText(OutStr(s.data->audFile));
        }
        const LONG format = VList_GetInt(formats, row, 2, kUnsetMark);
        if (video) {
            // Choosing the current format again keeps its codec options; a different one sets the
            // type before FormatChanged reads the options back.
            if (format != s.data->vidFormat) {
                s.data->vidFormat = format;
                QffSaveOpts o = s.Opts();
                FFSaveSetType(o, format);
                s.SetOpts(o);
                FormatChanged(s);
            }
        } else {
            s.data->audFormat = format;
        }
    });
}

void Browse(OutputState& s, bool video) {
    std::string filter;
    FFMakeSaveFilter(video ? kCapVideo : kCapAudio, 0, filter);
    // Static, so the filter positions carry over to the next browse, separately for video and
    // audio.
    static LONG videoFilter = 0, audioFilter = 0;
    const std::string current = OutStr(video ? s.data->vidFile : s.data->audFile);
    std::string folder = FolderOf(current);
    if (folder.empty())
        folder = video ? Prefs().videoSaveDir : Prefs().audioSaveDir;
    std::string chosen = AppHooks().FileSaveDlg(video ? "Select Output File" : "Select Output Audio File", folder,
                                                NameOf(current), filter, video ? videoFilter : audioFilter);
    // An empty result means that no file was chosen; the record, the edit and the remembered
    // folder then stay as they are.
    if (chosen.empty())
        return;
    (video ? Prefs().videoSaveDir : Prefs().audioSaveDir) = FolderOf(chosen);
    if (video && ExtOf(chosen).size() <= 1)
        chosen = CompleteOutputName(chosen, FolderOf(chosen), Prefs().lastVideoExt);
    if (chosen.size() > kMaxName) {
        ErrorBox(kNameTooLong);
        return;
    }
    (video ? s.form->edVidFile : s.form->edAudFile)->SetText(chosen);
    if (video)
        VideoNameChanged(s);
    else
        AudioNameChanged(s);
}

void FormatOptions(OutputState& s) {
    // A working copy: the dialog and the preparation below change it, and the record gets it only
    // through SetOpts.
    QffSaveOpts o = s.Opts();
    if (!o.HasOptions)
        return;
    FFSaveDlg(o, s.data->finalWidth, s.data->finalHeight, s.data->colorDepth);
    // The compressor the user chose; preparing it may fall back to another.
    const DWORD chosen = o.AviCodec.Handler;
    const LONG depth = FFSavePrepare(o, s.data->finalWidth, s.data->finalHeight, s.data->colorDepth);
    // A refused preparation gives kUnsetMark and leaves the depth alone; otherwise the codec's
    // answer replaces it, which may differ from the one asked for.
    if (depth != kUnsetMark)
        s.data->colorDepth = depth;
    s.SetOpts(o);
    if (o.FormatId == kFmtAVI && o.AviCodec.Handler != chosen)
        InfoBox("The selected video codec failed, resetting to default codec.");
    ShowCodec(s);
    ShowDepth(s);
}

void ChooseDepth(OutputState& s) {
    QVList list;
    VList_Prepare2(list);
    // Rows are added in the order of depths, so the chosen row serves directly as an index below.
    // The list is freed before the early return.
    for (const QDepthEntry& e : s.depths)
        VList_Add2(list, e.text, e.depth);
    const LONG row = ChooseRow(list);
    VList_Free(list);
    if (row < 0)
        return;
    const LONG old = s.data->colorDepth;
    const LONG chosen = s.depths[static_cast<size_t>(row)].depth;
    s.data->colorDepth = chosen;
    // The depth is tried on a copy of the options. Only when the codec gives back exactly the
    // depth asked for is the copy stored; otherwise the old depth returns and the options stay
    // untouched.
    QffSaveOpts o = s.Opts();
    const LONG prepared = FFSavePrepare(o, s.data->finalWidth, s.data->finalHeight, chosen);
    if (prepared != chosen) {
        s.data->colorDepth = old;
        InfoBox("The selected color depth is not supported by this video codec. Click \"Format Options\" to "
                "select another one, or choose other color depth.");
    } else {
        s.SetOpts(o);
    }
    ShowDepth(s);
}

void SelectFrameRate(OutputState& s) {
    double rate = s.data->fps;
    if (!ChooseFrameRate(rate))
        return;
    s.data->fps = std::clamp(rate, 0.001, 1000000.0);
    s.data->interleave = std::max<LONG>(1, static_cast<LONG>(std::trunc(s.data->fps)));
    s.form->edFPS->SetText(ShortestFloatToStr(s.data->fps, 3));
    // The edit must follow the record here, because ReadAll takes the interleave back from the
    // edit on OK.
    WriteInterleave(s);
}

void AudioPresets(OutputState& s) {
    QVList list;
    VListPopulateAudioPresets(list);
    const LONG row = ChooseRow(list);
    if (row >= 0) {
        TfrmOutput& f = *s.form;
        for (TCheckBox* box : {f.chkAutoFreq, f.chkAutoChan, f.chkAutoBits})
            box->SetChecked(false);
        // The flags in the record must be cleared before WriteAudio, which sets the boxes from
        // them and would otherwise check them again.
        s.data->autoRate = s.data->autoChannels = s.data->autoBits = 0;
        // In the preset list, column 1 is the rate, 2 the bits and 3 the channels, while
        // WaveMakeFormat takes channels before bits.
        WaveMakeFormat(s.data->waveFormat, VList_GetInt(list, row, 1, 44100), VList_GetInt(list, row, 3, 2),
                       VList_GetInt(list, row, 2, 16));
        WriteAudio(s);
        // Called again so that the rate, channel and bit controls become enabled now that their
        // boxes are cleared.
        s.data->autoRate = AutoRule(f.chkAutoFreq);
        s.data->autoChannels = AutoRule(f.chkAutoChan);
        s.data->autoBits = AutoRule(f.chkAutoBits);
    }
    VList_Free(list);
}

void SelectAudioRate(OutputState& s) {
    QVList list;
    VListPopulateRates(list);
    const LONG row = ChooseRow(list);
    if (row >= 0) {
        const WAVEFORMATEX& w = s.data->waveFormat;
        // Only the rate changes. The channels and bits are read from the same record the call
        // fills, which works because the arguments are computed before the call starts.
        WaveMakeFormat(s.data->waveFormat, VList_GetInt(list, row, 1, 44100), w.nChannels == 1 ? 1 : 2,
                       w.wBitsPerSample == 8 ? 8 : 16);
        TEdit_SetInt(s.form->edAudioRate, static_cast<LONG>(s.data->waveFormat.nSamplesPerSec));
    }
    VList_Free(list);
}

// OK: every control read back, names checked to fit.
bool ReadAll(OutputState& s) {
    TfrmOutput& f = *s.form;
    ReadName(s, true);
    // Names are measured as they will be completed, since folder and extension add to the length.
    // The audio name is checked in each output mode, also when its field is disabled. A false
    // result keeps the dialog open.
    if (OutStr(s.data->vidFile).size() > kMaxName ||
        CompleteOutputName(OutStr(s.data->vidFile), Prefs().videoSaveDir, Prefs().lastVideoExt).size() >
            kMaxName ||
        CompleteOutputName(TrimmedText(f.edAudFile->Text()), Prefs().audioSaveDir, Prefs().lastAudioExt).size() >
            kMaxName) {
        ErrorBox(kNameTooLong);
        return false;
    }
    {
        // Writing the completed name must not set off the name handlers, so the guards are held
        // just for this step.
        AllGuards held(s);
        WriteName(s, true);
    }
    ReadColourBoxes(s);
    // Must come before the interleave is read below: with the automatic box checked it puts the
    // new value into that edit.
    ReadFrameRate(s);
    // Frame order is a step direction, -1 for backwards and 1 for forwards, not a -1/0 flag like
    // the others.
    s.data->frameOrder = f.chkBackwards->Checked() ? -1 : 1;
    ReadName(s, false);
    {
        AllGuards held(s);
        WriteName(s, false);
    }
    ReadAudio(s);
    s.data->interleave = std::max<LONG>(1, TEdit_GetInt(f.edInter, s.data->interleave));
    // The color depth is not read here, because ShowDepth and the depth handlers already keep it
    // in the record.
    ReadMode(s);
    return true;
}

} // namespace

// Adds what a typed name lacks. With "/out/" and ".avi", "clip" and "clip." both become
// "/out/clip.avi", while "/tmp/clip.mpg" comes back unchanged. An empty name, or a path ending in
// a slash, gets no extension.
std::string CompleteOutputName(const std::string& name, const std::string& lastFolder,
                               const std::string& lastExtension) {
    std::string result = name;
    if (FolderOf(result).empty() && !result.empty())
        result = AddBS(lastFolder) + result;
    const std::string base = NameOf(result);
    if (base.empty())
        return result;
    const std::string ext = ExtOf(base);
    if (ext.empty())
        result += lastExtension;
    else if (ext == ".")
        result += lastExtension.size() > 0 && lastExtension[0] == '.' ? lastExtension.substr(1) : lastExtension;
    return result;
}

// Finds the usable depths by trial: each is prepared and counts only if the codec returns that
// same depth. The result runs from deepest to shallowest, which ShowDepth relies on when it takes
// the first entry as the substitute.
std::vector<QDepthEntry> SaveDepthList(const QOutSet& settings) {
    std::vector<QDepthEntry> list;
    const QffSaveOpts base = OutGetSaveOpts(settings);
    if (base.FormatId == kUnsetMark || base.FormatId == 0)
        return list;
    const QDepthEntry all[] = {{"24-bit (16,777,216 colors)", 24},
                               {"16-bit (65,536 colors)", 16},
                               {"15-bit (32,768 colors)", 15},
                               {"8-bit (256 colors)", 8}};
    for (const QDepthEntry& e : all) {
        // Each trial starts from a fresh copy, because FFSavePrepare may change the options and
        // one trial must not affect the next.
        QffSaveOpts o = base;
        // Sizes below 4 are raised to 4, so a final size still at 0 is tried as 4 x 4 and the
        // depths can be listed before the real size is known.
        if (FFSavePrepare(o, std::max<LONG>(LONG{settings.finalWidth}, 4), std::max<LONG>(LONG{settings.finalHeight}, 4),
                          e.depth) == e.depth)
            list.push_back(e);
    }
    return list;
}

// Only builds and places the controls; DlgOutput fills them and attaches the handlers. The parent
// given to each control matters, as AutoRule switches everything that shares a parent with an
// Automatic box.
TfrmOutput::TfrmOutput(TComponent* owner) : TFormDialog(owner) {
    SetName("frmOutput");
    SetClientSize(520, 424);
    PageControl1 = Place<TPageControl>(this, "PageControl1", 8, 8, 504, 372);
    auto page = [&](const char* name, const char* caption) {
        auto* t = Place<TTabSheet>(PageControl1, name, 0, 0, 0, 0, caption);
        t->SetPageControl(PageControl1);
        return t;
    };
    // The page order is relied on elsewhere: the dialog opens on page 0, and the Help button picks
    // its topic by page index.
    tabFiles = page("tabFiles", "Files");
    tabVideo = page("tabVideo", "Video");
    tabAudio = page("tabAudio", "Audio");

    // Files
    auto* files = Place<TGroupBox>(tabFiles, "boxFiles", 6, 6, 484, 326, "Output File(s)");
    chkOutMode = Place<TRadioGroup>(files, "chkOutMode", 10, 20, 464, 96, "Output Mode");
    // The item positions are the outMode values, so a new mode cannot be put between them without
    // changing ModeRule, ReadMode and the folder checks in DlgOutput.
    for (const char* item : {"Video and Audio (same file)", "Video and Audio (separate files)", "Video Only",
                             "Audio Only"})
        chkOutMode->Items()->Add(item);
    labVidFile = Place<TLabel>(files, "labVidFile", 10, 128, 120, 16, "Video File");
    edVidFile = Place<TEdit>(files, "edVidFile", 10, 146, 426, 22);
    btnVidBrowse = Place<TButton>(files, "btnVidBrowse", 442, 145, 32, 24, "...");
    labVidFormat = Place<TLabel>(files, "labVidFormat", 10, 180, 60, 16, "Format:");
    lstVideoExt = Place<TComboBox>(files, "lstVideoExt", 72, 176, 402, 24);
    lstVideoExt->SetStyle(csDropDownList);
    labAudFile = Place<TLabel>(files, "labAudFile", 10, 222, 120, 16, "Audio File");
    edAudFile = Place<TEdit>(files, "edAudFile", 10, 240, 426, 22);
    btnAudBrowse = Place<TButton>(files, "btnAudBrowse", 442, 239, 32, 24, "...");
    labAudFormat = Place<TLabel>(files, "labAudFormat", 10, 274, 60, 16, "Format:");
    lstAudioExt = Place<TComboBox>(files, "lstAudioExt", 72, 270, 402, 24);
    lstAudioExt->SetStyle(csDropDownList);
    // This limits what can be typed, but a folder or extension added later can still pass 255,
    // hence the checks on the completed names.
    for (TEdit* e : {edVidFile, edAudFile})
        e->SetMaxLength(static_cast<int>(kMaxName));

    // Video
    auto* res = Place<TGroupBox>(tabVideo, "boxResolution", 6, 6, 240, 160, "Resolution");
    btnRescale = Place<TButton>(res, "btnRescale", 10, 20, 84, 26, "Re&scale...");
    labRescale = Place<TLabel>(res, "labRescale", 102, 25, 132, 16);
    btnCrop = Place<TButton>(res, "btnCrop", 10, 52, 84, 26, "&Crop...");
    labCrop = Place<TLabel>(res, "labCrop", 102, 57, 132, 16);
    btnRotate = Place<TButton>(res, "btnRotate", 10, 84, 84, 26, "&Rotate...");
    labRotate = Place<TLabel>(res, "labRotate", 102, 89, 132, 16);
    edFinalRes = Place<TEdit>(res, "edFinalRes", 10, 124, 220, 22);
    edFinalRes->SetReadOnly(true);
    auto* depth = Place<TGroupBox>(tabVideo, "boxDepth", 252, 6, 238, 160, "Color Depth");
    edColorDepth = Place<TEdit>(depth, "edColorDepth", 10, 22, 146, 22);
    btnSelColorDepth = Place<TButton>(depth, "btnSelColorDepth", 162, 21, 66, 24, "Select...");
    chkSinglePal = Place<TCheckBox>(depth, "chkSinglePal", 10, 60, 218, 20, "Reduce to Single &Palette");
    chkDither = Place<TCheckBox>(depth, "chkDither", 10, 86, 218, 20, "Use &Dithering");
    chkGrayscale = Place<TCheckBox>(depth, "chkGrayscale", 10, 112, 218, 20, "&Grayscale");
    auto* rate = Place<TGroupBox>(tabVideo, "boxFrameRate", 6, 172, 240, 104, "Frame Rate (fps)");
    chkAutoFPS = Place<TCheckBox>(rate, "chkAutoFPS", 10, 20, 100, 20, "Automatic");
    edFPS = Place<TEdit>(rate, "edFPS", 10, 46, 120, 22);
    btnSelFPS = Place<TButton>(rate, "btnSelFPS", 136, 45, 66, 24, "Select...");
    chkKeepDuration = Place<TCheckBox>(rate, "chkKeepDuration", 10, 76, 220, 20, "&Keep Original Duration");
    auto* order = Place<TGroupBox>(tabVideo, "boxFrameOrder", 252, 172, 238, 104, "Frame Order");
    chkBackwards = Place<TCheckBox>(order, "chkBackwards", 10, 22, 218, 20, "Save &Backwards");
    auto* format = Place<TGroupBox>(tabVideo, "boxFormat", 6, 282, 484, 56, "Format");
    labVideoCodec = Place<TLabel>(format, "labVideoCodec", 10, 24, 330, 16);
    btnVideoCodec = Place<TButton>(format, "btnVideoCodec", 346, 19, 128, 26, "&Format Options...");

    // Audio
    auto* audio = Place<TGroupBox>(tabAudio, "boxAudio", 6, 6, 484, 326, "Audio Format");
    btnAudioPresets = Place<TButton>(audio, "btnAudioPresets", 10, 22, 200, 26, "Standard Audio Formats...");
    auto* freq = Place<TGroupBox>(audio, "boxRate", 10, 58, 226, 96, "Sample Rate (Hz)");
    chkAutoFreq = Place<TCheckBox>(freq, "chkAutoFreq", 10, 20, 100, 20, "Automatic");
    edAudioRate = Place<TEdit>(freq, "edAudioRate", 10, 50, 120, 22);
    btnSelAudioRate = Place<TButton>(freq, "btnSelAudioRate", 136, 49, 66, 24, "Select...");
    // Channels and resolution have separate group boxes, so the mono/stereo pair and the 8/16 bit
    // pair are chosen independently of each other.
    auto* chan = Place<TGroupBox>(audio, "boxChannels", 248, 58, 226, 96, "Channels");
    chkAutoChan = Place<TCheckBox>(chan, "chkAutoChan", 10, 20, 100, 20, "Automatic");
    radAudioMono = Place<TRadioButton>(chan, "radAudioMono", 10, 48, 90, 20, "Mono");
    radAudioStereo = Place<TRadioButton>(chan, "radAudioStereo", 110, 48, 90, 20, "Stereo");
    auto* bits = Place<TGroupBox>(audio, "boxBits", 10, 164, 226, 96, "Resolution");
    chkAutoBits = Place<TCheckBox>(bits, "chkAutoBits", 10, 20, 100, 20, "Automatic");
    radAudio8bit = Place<TRadioButton>(bits, "radAudio8bit", 10, 48, 90, 20, "8 bit");
    radAudio16bit = Place<TRadioButton>(bits, "radAudio16bit", 110, 48, 90, 20, "16 bit");
    auto* inter = Place<TGroupBox>(audio, "boxInterleave", 248, 164, 226, 96, "Interleave");
    chkAutoInter = Place<TCheckBox>(inter, "chkAutoInter", 10, 20, 100, 20, "Automatic");
    Place<TLabel>(inter, "labEvery", 10, 52, 40, 16, "Every");
    edInter = Place<TEdit>(inter, "edInter", 52, 48, 60, 22);
    Place<TLabel>(inter, "labFrames", 118, 52, 60, 16, "frame(s)");

    PlaceOKCancel(244, 388, 336, 388);
    btnHelp = PlaceButton("btnHelp", "Help", 428, 388, 0, false, false);
}

bool DlgOutput(QOutSet& settings) {
    TraceScope trace("woutput.DlgOutput");
    bool result = false;
    // The edits go to this copy, so Cancel or an error leaves the caller's settings as they were.
    auto data = std::make_unique<QOutSet>(settings);
    OutputState s;
    s.data = data.get();
    // Made outside the dialog's monitored block: an error inside it frees
    // what the block allocated, and these are freed below.
    VListPopulateFormats(s.videoFormats, kTableSave, kCapVideo);
    VListPopulateFormats(s.audioFormats, kTableSave, kCapAudio);
    MonitoredCatch("woutput.DlgOutput", [&] {
        result = ShowDialogForm<TfrmOutput>(
            [&](TfrmOutput& f) {
                s.form = &f;
                f.SetCaption("Define Output");
                {
                    // The controls are filled with the handlers muted. The block ends before the
                    // first VideoNameChanged call below, which would otherwise find its guard held
                    // and do nothing.
                    AllGuards held(s);
                    f.PageControl1->SetActivePageIndex(0);
                    f.edColorDepth->SetReadOnly(true);
                    VlistToCombo(f.lstVideoExt, s.videoFormats);
                    VlistToCombo(f.lstAudioExt, s.audioFormats);
                    f.chkOutMode->SetItemIndex(data->outMode >= 0 && data->outMode <= 3 ? data->outMode : 0);
                    ModeRule(s);
                    // A name that cannot be completed within the limit is shown as recorded, so
                    // the user can shorten it.
                    if (!WriteName(s, true))
                        f.edVidFile->SetText(OutStr(data->vidFile));
                    if (!WriteName(s, false))
                        f.edAudFile->SetText(OutStr(data->audFile));
                    SelectFormatLine(f.lstVideoExt, s.videoFormats, data->vidFormat);
                    ShowCodec(s);
                    ShowGeometry(s);
                    // The list must exist before ShowDepth, which checks the recorded depth
                    // against it.
                    s.depths = SaveDepthList(*data);
                    WriteColourBoxes(s);
                    ShowDepth(s);
                    WriteFrameRate(s);
                    f.chkBackwards->SetChecked(data->frameOrder == -1);
                    // The audio name has been completed by now, but the selected line comes from
                    // the recorded format; it is worked out from the name only at the next change
                    // of the audio edit.
                    SelectFormatLine(f.lstAudioExt, s.audioFormats, data->audFormat);
                    WriteAudio(s);
                    WriteInterleave(s);
                }
                // The name is what a user usually comes to change.
                if (f.edVidFile->Enabled())
                    f.SetActiveControl(f.edVidFile);
                // The Automatic boxes' enabling as they stand.
                data->autoFPS = AutoRule(f.chkAutoFPS);
                data->autoRate = AutoRule(f.chkAutoFreq);
                data->autoChannels = AutoRule(f.chkAutoChan);
                data->autoBits = AutoRule(f.chkAutoBits);
                data->autoInterleave = AutoRule(f.chkAutoInter);
                // Reads the completed name once, so that a record whose format does not match its
                // name gets the right options, codec line and depth list from the start.
                VideoNameChanged(s);
                Guarded(s.modeGuard, [&] { ModeRule(s); });

                f.chkOutMode->OnClick = [&](TObject*) {
                    Guarded(s.modeGuard, [&] {
                        ReadMode(s);
                        ModeRule(s);
                    });
                };
                f.edVidFile->OnChange = [&](TObject*) { VideoNameChanged(s); };
                f.edAudFile->OnChange = [&](TObject*) { AudioNameChanged(s); };
                f.edVidFile->OnExit = [&](TObject*) { NameLeft(s, true); };
                f.edAudFile->OnExit = [&](TObject*) { NameLeft(s, false); };
                f.lstVideoExt->OnChange = [&](TObject*) { FormatChosen(s, true); };
                f.lstAudioExt->OnChange = [&](TObject*) { FormatChosen(s, false); };
                f.btnVidBrowse->OnClick = [&](TObject*) { Browse(s, true); };
                f.btnAudBrowse->OnClick = [&](TObject*) { Browse(s, false); };
                f.btnVideoCodec->OnClick = [&](TObject*) { FormatOptions(s); };
                f.btnSelColorDepth->OnClick = [&](TObject*) { ChooseDepth(s); };
                // The single palette and dithering boxes have no handler of their own; they are
                // read here along with grayscale, and again on OK.
                f.chkGrayscale->OnClick = [&](TObject*) {
                    ReadColourBoxes(s);
                    ColourRule(s);
                };
                for (TEdit* e : {f.edFPS, f.edFinalRes, f.edColorDepth})
                    e->OnExit = [&](TObject*) { ReadFrameRate(s); };
                f.btnSelFPS->OnClick = [&](TObject*) { SelectFrameRate(s); };
                f.chkAutoFPS->OnClick = [&](TObject*) { data->autoFPS = AutoRule(f.chkAutoFPS); };
                f.chkAutoFreq->OnClick = [&](TObject*) { data->autoRate = AutoRule(f.chkAutoFreq); };
                f.chkAutoChan->OnClick = [&](TObject*) { data->autoChannels = AutoRule(f.chkAutoChan); };
                f.chkAutoBits->OnClick = [&](TObject*) { data->autoBits = AutoRule(f.chkAutoBits); };
                f.chkAutoInter->OnClick = [&](TObject*) { data->autoInterleave = AutoRule(f.chkAutoInter); };
                f.btnAudioPresets->OnClick = [&](TObject*) { AudioPresets(s); };
                f.btnSelAudioRate->OnClick = [&](TObject*) { SelectAudioRate(s); };
                // Shared by Rescale and Rotate, which need only the record. The final size is
                // computed again before it is shown, and only if the dialog was accepted.
                auto geometry = [&](bool (*dialog)(QOutSet&)) {
                    if (dialog(*data)) {
                        CalcFinalSize(*data);
                        ShowGeometry(s);
                    }
                };
                // The helper is copied into each handler, because it is local to this setup
                // function and would be gone by the time a button is clicked.
                f.btnRescale->OnClick = [geometry](TObject*) { geometry(DlgRescale); };
                f.btnRotate->OnClick = [geometry](TObject*) { geometry(DlgRotate); };
                f.btnCrop->OnClick = [&](TObject*) { SelectCrop(s); };
                f.btnHelp->OnClick = [&](TObject*) {
                    const int page = f.PageControl1->ActivePageIndex();
                    AppHooks().Help(page == 1 ? 17 : page == 2 ? 18 : 16);
                };
                f.OnCloseQuery = [&](TObject*, bool& canClose) {
                    // Only OK reads the controls back; any other way of closing skips it, so a
                    // name that is too long cannot stop the user from cancelling.
                    if (f.ModalResult() == mrOk)
                        canClose = ReadAll(s);
                };
            },
            [&](TfrmOutput&) {});
        s.form = nullptr;
        // Copied back only after OK and with no error pending, so the caller never gets a
        // half-edited record.
        if (result && ErrNone()) {
            settings = *data;
            const LONG mode = data->outMode;
            // Checks just the folders the chosen mode writes to. A missing folder only brings a
            // warning; the settings are already accepted.
            if ((mode == 0 || mode == 1 || mode == 2) && !FolderExists(Prefs().videoSaveDir))
                WarningBox(kVideoFolderWarning);
            if ((mode == 1 || mode == 3) && !FolderExists(Prefs().audioSaveDir))
                WarningBox(kAudioFolderWarning);
        }
    });
    VList_Free(s.videoFormats);
    VList_Free(s.audioFormats);
    if (s.havePreview)
        ImgFree(s.preview);
    // An error overrides an OK, so true means that the caller's settings were updated. The test
    // comes before ShowPendingError, while the error is still there to be seen.
    if (!ErrNone())
        result = false;
    ShowPendingError();
    return result;
}

} // namespace framemill
