#include "converter/app/dialogs/wInputSet.h"

#include "converter/app/dialogs/DialogUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "converter/app/files/AudioPreview.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/datacache.h"
#include "converter/app/model/mmedit.h"
#include "converter/app/windows/CtlHelpers.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/ValueList.h"
#include "converter/engine/base/iniwrap.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/image/IMGBasic.h"
#include "converter/engine/ui/VCLUtils.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmInputSet, TFormDialog)

namespace {

constexpr LONG kTimeUnit = 1;
constexpr int kTimeFlags = 2 | 4 | 8; // minutes, seconds and milliseconds always
constexpr double kMinRate = 0.001, kMaxRate = 1000000;

// A time shown to the nearest millisecond (the text's own precision).
std::string TimeText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    return SecToStr(kTimeFlags, std::floor(seconds * 1000 + 0.5) / 1000 + 1e-7);
}

LONG ToLong(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<LONG>(std::clamp(v, -2e9, 2e9));
}

// One side of the dialog: the video or the audio block and its controls.
struct Side {
    bool video = true;
    QMMBlockInfo* block = nullptr;
    const QMMFileInfo* file = nullptr;
    LONG unit = kTimeUnit;
    QTrackBar2* bar = nullptr;
    TEdit* edIn = nullptr;
    TEdit* edOut = nullptr;
    TEdit* edLen = nullptr;
    TPanel* panPos = nullptr;
    bool posGuard = false, selGuard = false;
    // What the block held at opening, for Cancel.
    LONG savedIn = 0, savedOut = 0;
    double savedRate = 0;

    LONG Count() const { return block ? std::max<LONG>(1, block->totalQuants) : 1; }
    double Rate() const { return block && block->freq > 0 ? block->freq : 1; }
};

struct InputSetState {
    QInputSetData* data = nullptr;
    TfrmInputSet* form = nullptr;
    Side v, a;
    double fileFps = 25; // converts between frames and samples
    LONG oldVideoLength = 0;
    bool linkPossible = false;
    BOOL keepDuration = 0;
    bool pending = false;
    bool dragged = false;
    bool audioOpen = false;

    bool Linked() const { return linkPossible && form->chkAVLinked->Checked(); }
    bool OnVideoPage() const { return form->PageControl1->ActivePageIndex() == 0; }
};

// Holds a guard for a scope.
struct Hold {
    bool& flag;
    bool was;
    explicit Hold(bool& f) : flag(f), was(f) { flag = true; }
    ~Hold() { flag = was; }
};

void WriteEdits(Side& s) {
    if (!s.block)
        return;
    const QMMBlockInfo& b = *s.block;
    s.edIn->SetText(PointToText(b.inQuant, false, s.unit, s.Rate()));
    s.edOut->SetText(PointToText(b.outQuant, true, s.unit, s.Rate()));
    const LONG length = b.outQuant - b.inQuant + 1;
    s.edLen->SetText(s.unit == kTimeUnit ? TimeText(length / s.Rate()) : std::to_string(length));
}

LONG ReadLength(const Side& s, LONG fallback) {
    const std::string text = TrimmedText(s.edLen->Text());
    if (s.unit == kTimeUnit) {
        const double t = StrToSec(text, kUnsetMarkFloat);
        return t == kUnsetMarkFloat ? fallback : ToLong(std::nearbyint(t * s.Rate()));
    }
    return StrToIntDef(text, fallback);
}

void FollowSelection(InputSetState& st, Side& from);

void SetIn(InputSetState& st, Side& s, LONG value) {
    QMMBlockInfo& b = *s.block;
    const LONG last = s.Count() - 1;
    b.inQuant = std::clamp<LONG>(value, 0, last);
    b.outQuant = std::clamp<LONG>(b.outQuant, b.inQuant, last);
    WriteEdits(s);
    FollowSelection(st, s);
}

void SetOut(InputSetState& st, Side& s, LONG value) {
    QMMBlockInfo& b = *s.block;
    const LONG last = s.Count() - 1;
    b.outQuant = std::clamp<LONG>(value, 0, last);
    b.inQuant = std::clamp<LONG>(b.inQuant, 0, b.outQuant);
    WriteEdits(s);
    FollowSelection(st, s);
}

// A length keeps the selection at least one item long.
void SetLength(InputSetState& st, Side& s, LONG length) {
    QMMBlockInfo& b = *s.block;
    const LONG count = s.Count();
    length = std::clamp<LONG>(length, 1, count);
    b.outQuant = b.inQuant + length - 1;
    if (b.outQuant > count - 1) {
        b.outQuant = count - 1;
        b.inQuant = std::clamp<LONG>(count - length, 0, count - 1);
    }
    WriteEdits(s);
    FollowSelection(st, s);
}

LONG Convert(InputSetState& st, const Side& from, LONG item) {
    // Frames and samples meet at the video file's own rate.
    const double seconds = from.video ? item / st.fileFps : item / from.Rate();
    const Side& to = from.video ? st.a : st.v;
    const double target = to.video ? seconds * st.fileFps : seconds * to.Rate();
    return std::clamp<LONG>(ToLong(std::trunc(target + 1e-9)), 0, to.Count() - 1);
}

void FollowSelection(InputSetState& st, Side& from) {
    Side& to = from.video ? st.a : st.v;
    if (!st.Linked() || !to.block || to.selGuard)
        return;
    Hold held(from.selGuard);
    Hold heldTo(to.selGuard);
    to.block->inQuant = Convert(st, from, from.block->inQuant);
    to.block->outQuant = std::max(to.block->inQuant, Convert(st, from, from.block->outQuant));
    WriteEdits(to);
}

void ShowPosition(InputSetState& st, Side& s, LONG position, bool movePlayback);

void ShowFrame(InputSetState& st, LONG position) {
    if (!st.v.block || !st.v.file)
        return;
    CursorWait();
    ShowPosition(st, st.v, position, false);
    Qimg image{};
    MonCatchNext();
    const LONG result = ImgCache_GetImage(st.v.file->info, st.v.bar->Position(), image);
    if (result == kImgCacheError || !ErrNone()) {
        // A frame that cannot be decoded is not drawn.
        ErrClear();
    } else if (ImgValid(image)) {
        Preview_Show(st.form->preview, image);
        ImgFree(image);
    }
    CursorNormal();
}

void ShowPosition(InputSetState& st, Side& s, LONG position, bool movePlayback) {
    if (!s.block)
        return;
    position = std::clamp<LONG>(position, 0, s.Count() - 1);
    s.panPos->SetCaption("Time=" + TimeText(position / s.Rate()) + (s.video ? ",  Frame=" : ",  Sample=") +
                         std::to_string(position + 1));
    {
        Hold held(s.posGuard);
        s.bar->SetPosition(position);
    }
    if (!s.video && movePlayback && st.audioOpen && s.bar->Max() > 0)
        GhzSetPos(static_cast<double>(position) / s.bar->Max());
    Side& other = s.video ? st.a : st.v;
    if (st.Linked() && other.block && !other.posGuard) {
        Hold held(s.posGuard);
        Hold heldOther(other.posGuard);
        const LONG follow = Convert(st, s, position);
        if (other.video)
            ShowPosition(st, other, follow, false);
        else
            ShowPosition(st, other, follow, !GhzIsPlaying());
    }
}

void VideoSliderChanged(InputSetState& st) {
    if (st.v.posGuard || !st.v.block)
        return;
    if (!st.OnVideoPage()) {
        st.pending = true;
        return;
    }
    if (!st.v.bar->Released())
        ShowPosition(st, st.v, st.v.bar->Position(), false);
    else
        ShowFrame(st, st.v.bar->Position());
    st.pending = false;
}

void AudioSliderChanged(InputSetState& st) {
    if (!st.a.bar->Released())
        st.dragged = true;
    if (st.a.posGuard || !st.a.block)
        return;
    const bool release = st.a.bar->Released() && st.dragged;
    ShowPosition(st, st.a, st.a.bar->Position(), release);
    if (release)
        st.dragged = false;
}

void StoreRate(InputSetState& st, double rate) {
    TfrmInputSet& f = *st.form;
    Side& v = st.v;
    if (std::isfinite(rate))
        v.block->freq = std::clamp(rate, kMinRate, kMaxRate);
    st.keepDuration = -1;
    ShowPosition(st, v, v.bar->Position(), false);
    SetIn(st, v, v.block->inQuant);
    f.edFrameRate->SetText(ShortestFloatToStr(v.block->freq, 3));
    f.edFrameDuration->SetText(ShortestFloatToStr(1 / v.block->freq, 6));
}

void Restore(Side& s) {
    if (!s.block)
        return;
    s.block->inQuant = s.savedIn;
    s.block->outQuant = s.savedOut;
    s.block->freq = s.savedRate;
}

void Remember(Side& s) {
    if (!s.block)
        return;
    s.savedIn = s.block->inQuant;
    s.savedOut = s.block->outQuant;
    s.savedRate = s.block->freq;
}

// The wiring of one side's selection controls.
void WireSelection(InputSetState& st, Side& s, TButton* btnIn, TButton* btnOut, TButton* inGo, TButton* outGo,
                   TButton* selectAll) {
    auto guarded = [&st, &s](auto&& body) {
        return [&st, &s, body](TObject*) {
            if (!s.block || s.selGuard)
                return;
            Hold held(s.selGuard);
            body(st, s);
        };
    };
    btnIn->OnClick = guarded([](InputSetState& t, Side& x) { SetIn(t, x, x.bar->Position()); });
    btnOut->OnClick = guarded([](InputSetState& t, Side& x) { SetOut(t, x, x.bar->Position()); });
    s.edIn->OnExit = guarded([](InputSetState& t, Side& x) {
        SetIn(t, x, TextToPoint(x.edIn->Text(), false, x.unit, x.Rate(), 0));
    });
    s.edOut->OnExit = guarded([](InputSetState& t, Side& x) {
        SetOut(t, x, TextToPoint(x.edOut->Text(), true, x.unit, x.Rate(), 0));
    });
    s.edLen->OnExit = guarded([](InputSetState& t, Side& x) {
        SetLength(t, x, ReadLength(x, x.block->outQuant - x.block->inQuant + 1));
    });
    selectAll->OnClick = guarded([](InputSetState& t, Side& x) {
        x.block->inQuant = 0;
        SetLength(t, x, x.Count());
    });
    auto view = [&st, &s](TEdit* edit, bool outPoint) {
        return [&st, &s, edit, outPoint](TObject*) {
            if (!s.block)
                return;
            const LONG item = TextToPoint(edit->Text(), outPoint, s.unit, s.Rate(), 0);
            s.bar->SetPosition(std::clamp<LONG>(item, 0, s.Count() - 1));
            if (s.video)
                ShowFrame(st, s.bar->Position());
            else
                ShowPosition(st, s, s.bar->Position(), true);
        };
    };
    inGo->OnClick = view(s.edIn, false);
    outGo->OnClick = view(s.edOut, true);
}

} // namespace

std::string PointToText(LONG item, bool outPoint, LONG unit, double rate) {
    if (unit != kTimeUnit)
        return std::to_string(static_cast<long long>(item) + 1);
    return TimeText((item + (outPoint ? 1 : 0)) / rate);
}

LONG TextToPoint(const std::string& text, bool outPoint, LONG unit, double rate, LONG fallback) {
    const std::string t = TrimmedText(text);
    if (unit != kTimeUnit)
        return StrToIntDef(t, 1) - 1;
    const double seconds = StrToSec(t, kUnsetMarkFloat);
    if (seconds == kUnsetMarkFloat)
        return fallback;
    // The nearest item boundary: the text holds milliseconds, so a point
    // written and read again comes back as the same item.
    const LONG boundary = ToLong(std::nearbyint(seconds * rate));
    return outPoint ? boundary - 1 : boundary;
}

void TfrmInputSet::WndProc(TMessage& message) {
    if (message.Msg == kMsgAudioRefill && OnRefill) {
        OnRefill();
        return;
    }
    if (message.Msg == kMsgAudioEnd && OnPlayEnd) {
        OnPlayEnd();
        return;
    }
    TFormDialog::WndProc(message);
}

TfrmInputSet::TfrmInputSet(TComponent* owner) : TFormDialog(owner) {
    SetName("frmInputSet");
    SetClientSize(520, 470);
    chkAVLinked = Place<TCheckBox>(this, "chkAVLinked", 12, 8, 200, 20, "Link Audio Video");
    PageControl1 = Place<TPageControl>(this, "PageControl1", 8, 32, 504, 394);
    auto page = [&](const char* name, const char* caption) {
        auto* t = Place<TTabSheet>(PageControl1, name, 0, 0, 0, 0, caption);
        t->SetPageControl(PageControl1);
        return t;
    };
    tabVideo = page("tabVideo", "Video");
    tabAudio = page("tabAudio", "Audio");

    labVidFile = Place<TLabel>(tabVideo, "labVidFile", 8, 6, 480, 16);
    panInput = Place<TPanel>(tabVideo, "panInput", 8, 24, 240, 180);
    panInput->SetBevelOuter(bvLowered);
    barVideo = Place<QTrackBar2>(tabVideo, "barVideo", 4, 208, 488, 30);
    btnFrameBack = Place<TSpeedButton>(tabVideo, "btnFrameBack", 8, 242, 28, 24, "<");
    btnFrameFwd = Place<TSpeedButton>(tabVideo, "btnFrameFwd", 38, 242, 28, 24, ">");
    panFramePos = Place<TPanel>(tabVideo, "panFramePos", 72, 242, 260, 24);
    panFramePos->SetBevelOuter(bvLowered);
    btnVideoIn = Place<TButton>(tabVideo, "btnVideoIn", 340, 242, 70, 24, "In");
    btnVideoOut = Place<TButton>(tabVideo, "btnVideoOut", 416, 242, 70, 24, "Out");
    auto* rate = Place<TGroupBox>(tabVideo, "boxRate", 256, 24, 236, 110, "Frame Rate / Frame Duration");
    btnSelFPS = Place<TButton>(rate, "btnSelFPS", 10, 24, 90, 24, "Frame Rate");
    edFrameRate = Place<TEdit>(rate, "edFrameRate", 108, 25, 116, 22);
    Place<TLabel>(rate, "labFrameDuration", 10, 68, 96, 16, "Frame duration");
    edFrameDuration = Place<TEdit>(rate, "edFrameDuration", 108, 64, 116, 22);
    auto* sel = Place<TGroupBox>(tabVideo, "boxVideoSel", 8, 274, 484, 84, "Selection");
    auto selection = [&](TWinControl* box, const char* prefix, TEdit*& in, TEdit*& out, TEdit*& len, TButton*& inGo,
                         TButton*& outGo, TButton*& all) {
        const std::string p = prefix;
        Place<TLabel>(box, ("lab" + p + "In").c_str(), 10, 20, 80, 16, "In Point");
        in = Place<TEdit>(box, ("ed" + p + "In").c_str(), 10, 38, 110, 22);
        inGo = Place<TButton>(box, ("btn" + p + "InGo").c_str(), 122, 37, 44, 24, "View");
        Place<TLabel>(box, ("lab" + p + "Out").c_str(), 176, 20, 80, 16, "Out Point");
        out = Place<TEdit>(box, ("ed" + p + "Out").c_str(), 176, 38, 110, 22);
        outGo = Place<TButton>(box, ("btn" + p + "OutGo").c_str(), 288, 37, 44, 24, "View");
        Place<TLabel>(box, ("lab" + p + "Len").c_str(), 342, 20, 60, 16, "Length");
        len = Place<TEdit>(box, ("ed" + p + "Len").c_str(), 342, 38, 90, 22);
        all = Place<TButton>(box, ("btn" + p + "SelectAll").c_str(), 400, 62, 78, 20, "Select All");
    };
    selection(sel, "Video", edVideoIn, edVideoOut, edVideoLen, btnVideoInGo, btnVideoOutGo, btnVideoSelectAll);

    labAudFile = Place<TLabel>(tabAudio, "labAudFile", 8, 6, 480, 16);
    barAudio = Place<QTrackBar2>(tabAudio, "barAudio", 4, 30, 488, 30);
    btnPlay = Place<TSpeedButton>(tabAudio, "btnPlay", 8, 66, 48, 24, "Play");
    btnPause = Place<TSpeedButton>(tabAudio, "btnPause", 58, 66, 48, 24, "Pause");
    btnStop = Place<TSpeedButton>(tabAudio, "btnStop", 108, 66, 48, 24, "Stop");
    panSamplePos = Place<TPanel>(tabAudio, "panSamplePos", 162, 66, 170, 24);
    panSamplePos->SetBevelOuter(bvLowered);
    btnAudioIn = Place<TButton>(tabAudio, "btnAudioIn", 340, 66, 70, 24, "In");
    btnAudioOut = Place<TButton>(tabAudio, "btnAudioOut", 416, 66, 70, 24, "Out");
    auto* asel = Place<TGroupBox>(tabAudio, "boxAudioSel", 8, 100, 484, 84, "Selection");
    selection(asel, "Audio", edAudioIn, edAudioOut, edAudioLen, btnAudioInGo, btnAudioOutGo, btnAudioSelectAll);

    PlaceOKCancel(244, 434, 336, 434);
    btnHelp = PlaceButton("btnHelp", "Help", 428, 434, 0, false, false);
}

bool DlgInputSettings(QInputSetData& data) {
    InputSetState st;
    st.data = &data;
    bool ok = false;
    MonitoredCatch("wInputSet.DlgInputSettings", [&] {
        std::unique_ptr<TfrmInputSet, FormFree> form(TCustomForm::CreateNew<TfrmInputSet>(Application));
        TfrmInputSet& f = *form;
        st.form = &f;
        f.SetCaption("File Settings");
        f.SetPosition(poScreenCenter);

        // The blocks and their files.
        auto take = [](Side& s, QMMBlockList* list, LONG index) {
            if (!list || index == kUnsetMark || index < 0 || index >= MMBlock_GetCount(*list))
                return;
            s.block = list->items[static_cast<size_t>(index)].get();
            s.file = list->files ? MMFile_GetPtrByIndex(*list->files, s.block->fileIndex) : nullptr;
        };
        take(st.v, data.videoList, data.videoBlock);
        take(st.a, data.audioList, data.audioBlock);
        st.v.video = true;
        st.a.video = false;
        st.v.unit = Prefs().videoUnit == 0 ? 0 : kTimeUnit;
        st.a.unit = Prefs().audioUnit == 0 ? 0 : kTimeUnit;
        st.v.bar = f.barVideo, st.v.edIn = f.edVideoIn, st.v.edOut = f.edVideoOut, st.v.edLen = f.edVideoLen;
        st.v.panPos = f.panFramePos;
        st.a.bar = f.barAudio, st.a.edIn = f.edAudioIn, st.a.edOut = f.edAudioOut, st.a.edLen = f.edAudioLen;
        st.a.panPos = f.panSamplePos;
        if (st.v.file) {
            const double rate = st.v.file->info.Image.FrameRate;
            st.fileFps = rate >= kMinRate && rate <= kMaxRate ? rate : Prefs().defaultFPS;
        } else {
            st.fileFps = Prefs().defaultFPS;
        }
        if (st.v.block)
            st.oldVideoLength = st.v.block->outQuant - st.v.block->inQuant + 1;
        st.linkPossible = st.v.block && st.a.block && st.v.block->link == data.audioBlock &&
                          st.a.block->link == data.videoBlock;
        st.keepDuration = data.keepDuration;
        Remember(st.v);
        Remember(st.a);

        // The controls, with every guard held.
        {
            Hold g1(st.v.posGuard), g2(st.v.selGuard), g3(st.a.posGuard), g4(st.a.selGuard);
            f.PageControl1->SetActivePageIndex(data.startOnVideo ? 0 : 1);
            if (!st.v.block) {
                f.labVidFile->SetCaption("No video");
            } else {
                bool opened = false;
                if (st.v.file) {
                    QUniFile file{};
                    MonCatchNext();
                    UniOpen(file, st.v.file->info);
                    opened = ErrNone();
                    if (!opened) {
                        const std::string text = ErrGetText();
                        ErrClear();
                        ErrorBox(text);
                    }
                    UniClose(&file);
                }
                if (opened) {
                    st.v.block->freq = std::clamp(st.v.block->freq, kMinRate, kMaxRate);
                    f.labVidFile->SetCaption("Video file: " + st.v.file->shortName);
                    f.panInput->SetColor(static_cast<TColor>(Prefs().previewBackColor));
                    Preview_Init(f.preview, f.panInput, 2);
                    Preview_SetColor(f.preview, static_cast<TColor>(Prefs().previewBackColor));
                } else {
                    st.v.block = nullptr;
                    f.labVidFile->SetCaption("ERROR OPENING VIDEO FILE");
                }
            }
            if (!st.a.block) {
                f.labAudFile->SetCaption("No audio");
            } else {
                st.audioOpen = st.a.file && GhzInit(f.Handle()) && GhzOpen(st.a.file->info.FileName);
                if (st.audioOpen) {
                    f.labAudFile->SetCaption("Audio file: " + st.a.file->shortName);
                } else {
                    if (!ErrNone()) {
                        const std::string text = ErrGetText();
                        ErrClear();
                        ErrorBox(text);
                    }
                    st.a.block = nullptr;
                    f.labAudFile->SetCaption("ERROR OPENING AUDIO FILE");
                }
            }
            st.linkPossible = st.linkPossible && st.v.block && st.a.block;
            f.chkAVLinked->SetEnabled(st.linkPossible);
            f.chkAVLinked->SetChecked(st.linkPossible && st.v.block->linked && st.a.block->linked);
            for (Side* s : {&st.v, &st.a}) {
                s->bar->SetMin(0);
                s->bar->SetMax(s->block ? s->Count() - 1 : 0);
                s->bar->SetLineSize(1);
                s->bar->SetPageSize(std::max(1, static_cast<int>(std::lround(s->block ? s->Rate() : 1))));
                s->bar->SetPosition(s->block ? s->block->inQuant : 0);
            }
            const bool frames = st.v.block && st.v.Count() > 1;
            f.btnFrameBack->SetEnabled(frames);
            f.btnFrameFwd->SetEnabled(frames);
            f.btnVideoSelectAll->SetEnabled(frames);
            f.barVideo->SetEnabled(frames);
            f.tabVideo->SetEnabled(st.v.block != nullptr);
            f.tabAudio->SetEnabled(st.a.block != nullptr);
            if (st.v.block) {
                f.edFrameRate->SetText(ShortestFloatToStr(st.v.block->freq, 3));
                f.edFrameDuration->SetText(ShortestFloatToStr(1 / st.v.block->freq, 6));
            }
            WriteEdits(st.v);
            WriteEdits(st.a);
        }
        if (st.v.block)
            ShowFrame(st, st.v.block->inQuant);
        if (st.a.block)
            ShowPosition(st, st.a, st.a.block->inQuant, !GhzIsPlaying());

        // Events.
        f.barVideo->OnChange = [&](TObject*) { VideoSliderChanged(st); };
        f.barAudio->OnChange = [&](TObject*) { AudioSliderChanged(st); };
        f.btnFrameBack->OnClick = [&](TObject*) {
            f.barVideo->SetPosition(f.barVideo->Position() - 1);
            VideoSliderChanged(st);
        };
        f.btnFrameFwd->OnClick = [&](TObject*) {
            f.barVideo->SetPosition(f.barVideo->Position() + 1);
            VideoSliderChanged(st);
        };
        f.PageControl1->OnChange = [&](TObject*) {
            if (st.OnVideoPage() && st.pending && st.v.block) {
                Application->ProcessMessages();
                st.pending = false;
                ShowFrame(st, f.barVideo->Position());
            }
        };
        WireSelection(st, st.v, f.btnVideoIn, f.btnVideoOut, f.btnVideoInGo, f.btnVideoOutGo, f.btnVideoSelectAll);
        WireSelection(st, st.a, f.btnAudioIn, f.btnAudioOut, f.btnAudioInGo, f.btnAudioOutGo, f.btnAudioSelectAll);
        f.chkAVLinked->OnClick = [&](TObject*) {
            if (!st.Linked() || st.v.selGuard || st.a.selGuard)
                return;
            Side& driver = st.OnVideoPage() ? st.v : st.a;
            ShowPosition(st, driver, driver.bar->Position(), true);
            FollowSelection(st, driver);
        };
        f.edFrameRate->OnExit = [&](TObject*) {
            if (st.v.block)
                StoreRate(st, TEdit_GetFloat(f.edFrameRate, st.v.block->freq));
        };
        f.edFrameDuration->OnExit = [&](TObject*) {
            if (!st.v.block)
                return;
            const double d = StrToSec(TrimmedText(f.edFrameDuration->Text()), kUnsetMarkFloat);
            if (d != kUnsetMarkFloat && d > 0)
                StoreRate(st, 1 / d);
            else
                f.edFrameDuration->SetText(ShortestFloatToStr(1 / st.v.block->freq, 6));
            f.edFrameRate->SetText(ShortestFloatToStr(st.v.block->freq, 3));
        };
        f.btnSelFPS->OnClick = [&](TObject*) {
            if (!st.v.block)
                return;
            double rate = st.v.block->freq;
            if (ChooseFrameRate(rate)) {
                f.edFrameRate->SetText(ShortestFloatToStr(rate, 3));
                StoreRate(st, rate);
            }
        };
        f.btnPlay->OnClick = [&](TObject*) {
            if (st.audioOpen && !GhzIsPlaying())
                GhzPlay();
        };
        f.btnPause->OnClick = [&](TObject*) {
            if (st.audioOpen)
                GhzStop();
        };
        f.btnStop->OnClick = [&](TObject*) {
            if (!st.audioOpen)
                return;
            GhzStop();
            GhzSetPos(0);
            ShowPosition(st, st.a, 0, false);
        };
        f.OnRefill = [&] {
            if (!st.audioOpen)
                return;
            GhzRefill();
            if (!st.dragged && st.a.block) {
                const LONG position = ToLong(std::trunc(GhzGetPosFraction() * f.barAudio->Max()));
                ShowPosition(st, st.a, position, false);
            }
        };
        f.OnPlayEnd = [&] {
            if (st.audioOpen)
                GhzStop();
        };
        f.btnHelp->OnClick = [](TObject*) { AppHooks().Help(12); };

        // Only the position comes back from the last time, when there is one.
        std::string stored;
        PrefsPrepare(Prefs().iniFile, "Forms");
        _PrefsReadStr(f.Name() + "X", "", stored);
        if (!stored.empty()) {
            f.SetPosition(poDesigned);
            f.LoadGeometry(Prefs().iniFile, "Forms", true, false, false);
        }
        ok = f.ShowModal() == mrOk;

        data.firstPosition = 0;
        data.lengthChange = 0;
        if (ok && ErrNone()) {
            if (st.v.block) {
                const LONG index = data.videoBlock;
                MMBlock_Update(*data.videoList, index);
                data.firstPosition = ToLong(std::trunc(MMBlock_GetFirstItem(*data.videoList, index, kMMUnitQuants)));
                data.lengthChange = (st.v.block->outQuant - st.v.block->inQuant + 1) - st.oldVideoLength;
                data.keepDuration = st.keepDuration;
            }
            if (st.a.block)
                MMBlock_Update(*data.audioList, data.audioBlock);
        } else {
            // Cancel: every point and rate as it was at opening.
            Restore(st.v);
            Restore(st.a);
            ok = false;
        }
        {
            Hold g1(st.v.posGuard), g2(st.v.selGuard), g3(st.a.posGuard), g4(st.a.selGuard);
            Preview_Done(f.preview);
            if (st.audioOpen || st.a.file)
                GhzDone();
            f.SaveGeometry(Prefs().iniFile, "Forms");
        }
    });
    if (!ErrNone()) {
        // A failure while it ran: the blocks as they were.
        if (ok) {
            Restore(st.v);
            Restore(st.a);
        }
        ok = false;
    }
    ShowPendingError();
    return ok;
}

} // namespace framemill
