// Another editor's project, read through the project reader's model, laid
// out on the sample host's tracks.

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "media/projects/clipvane/NkProject.h"
#include "media/render/samplehost/SampleHost.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"

namespace kvsample {

namespace {

constexpr int kModelRate = 30000;                              // the model's frames per 1000 s
constexpr int kTicksPerFrame = kTicksPerSecond * 1000 / kModelRate; // 4000

// What the video file library says of a media file (zeroed when nothing).
VIOFILEINFO Describe(const char* path) {
    // Asks the library about the file and gives back a plain copy. The library's own record is
    // released here, so callers have nothing to free and test the fields for zero to detect
    // failure.
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path);
    if (zVideoGetFileInfo(&info) <= 0)
        return VIOFILEINFO{};
    VIOFILEINFO out = info;
    // The copy outlives zVideoFreeFileInfo, so it must not carry a pointer into what that call
    // releases.
    out.pPrivate = nullptr;
    zVideoFreeFileInfo(&info);
    return out;
}

// The clip's place in ticks; false when it lies beyond what ticks hold.
bool Place(const CnkClipBase& clip, int* start, int* end) {
    // Worked in 64 bits, because a frame number times 4000 can pass the int range. A clip at frame
    // 30 that lasts 60 frames gives ticks 120000 to 360000.
    const long long first = (long long)clip.m_dwStart * kTicksPerFrame;
    const long long last = ((long long)clip.m_dwStart + clip.m_dwDuration) * kTicksPerFrame;
    // Checking only the end is enough, since the start lies before it. An empty clip is refused as
    // well, and the outputs stay untouched on either refusal.
    if (clip.m_dwDuration == 0 || last > INT_MAX)
        return false;
    *start = int(first);
    *end = int(last);
    return true;
}

// Turns the model's volume points into the host's form: ticks from the clip's start, paired with
// thousandths. A level of 100 becomes 1000, the value that leaves the sound unchanged.
std::vector<std::pair<int, int>> Points(const CnkVolCtrlArray& volume) {
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < volume.fnGetSize(); ++i) {
        const CnkVolCtrl* p = volume.fnGetAt(i);
        const long long at = (long long)p->m_dwFrame * kTicksPerFrame;
        // Stops rather than skips, which relies on the points being stored in rising time order.
        if (at > INT_MAX)
            break;
        // Levels are held to 0 .. 200, so the result lies in 0 .. 2000 and adding 0.5 before the
        // cut rounds properly.
        const double level = p->m_dLevel < 0 ? 0 : p->m_dLevel > 200 ? 200 : p->m_dLevel;
        points.emplace_back(int(at), int(level * 10 + 0.5));
    }
    return points;
}

const char* KindName(DWORD kind) {
    switch (kind) {
    case CNK_IMAGE:
        return "image";
    case CNK_TITLE:
        return "title";
    case CNK_EFFECT:
        return "transition";
    case CNK_AUDIO:
        return "audio";
    case CNK_COLOR:
        return "colour";
    default:
        return "video";
    }
}

} // namespace

bool SampleHost::LoadNkProject(const std::string& path, std::vector<std::string>* warnings, std::string* error) {
    auto fail = [error](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };
    auto warn = [warnings](const std::string& text) {
        if (warnings)
            warnings->push_back(text);
    };
    // Starting from an empty host also lets the last check of this method take empty lists to mean
    // that nothing in the project was usable.
    if (!VideoItems().empty() || !AudioItems().empty())
        return fail("the host already holds a project");
    // The reader binds the project's transitions to the catalog's numbers,
    // so the catalog must be there before it reads.
    if (!ReadyTransitions())
        return fail("the transition catalog could not be made");
    CnkProject project;
    // Clears the error record first, so that the code reported below comes from this read and not
    // from an earlier call.
    c32ResetDLLErrInfo();
    if (!fnnkReadProj(path.c_str(), &project)) {
        char text[C32_ERRTEXT_SIZE] = {};
        int code = 0;
        c32GetDLLErrorInfo(text, &code, nullptr, nullptr, nullptr, nullptr);
        return fail(path + " is not a project that can be read (error " + std::to_string(code) +
                    (text[0] ? std::string(": ") + text : std::string()) + ")");
    }

    // The frame size: the project's save settings, else its first clip.
    int width = 0, height = 0;
    if (const tagVIOSAVEINFO* save = project.fnGetSaveSettings()) {
        width = save->wWidth;
        height = save->wHeight;
    }
    // The !width test ends the search across both tracks as soon as one readable video clip has
    // given a size. It also skips the search when the save settings already did.
    for (CnkTrack* track : {project.fnGetVideoA(), project.fnGetVideoB()})
        for (int i = 0; track && !width && i < track->fnGetClipNo(); ++i)
            if (track->fnGetClip(i)->m_dwKind == CNK_VIDEO) {
                VIOFILEINFO info = Describe(static_cast<CnkVideoClip*>(track->fnGetClip(i))->m_strPath);
                if (info.wHasVideo && info.wWidth && info.wHeight) {
                    width = info.wWidth;
                    height = info.wHeight;
                }
            }
    // A size outside 1 .. 8192 is ignored and the host keeps the one it was constructed with.
    if (width > 0 && height > 0 && width <= 8192 && height <= 8192) {
        width_ = width;
        height_ = height;
    }
    // The host takes over the model's rate, 30 frames a second, so one model frame is one host
    // frame of 4000 ticks.
    rate_ = kModelRate;

    // Builds the start of a warning. The index counts from 0 in the model and from 1 in the text,
    // so the third clip reads as "clip 3".
    auto where = [](const char* kind, int index, const CnkClipBase& clip) {
        return std::string(kind) + " clip " + std::to_string(index + 1) + " (" + KindName(clip.m_dwKind) +
               ", frame " + std::to_string(clip.m_dwStart) + ")";
    };
    // Video tracks A (1) and B (3), with their clips' sound on audio tracks 3 and 4.
    const struct {
        CnkTrack* track;
        int video, audio;
        const char* name;
    } lanes[] = {{project.fnGetVideoA(), 1, 3, "track A"}, {project.fnGetVideoB(), 3, 4, "track B"}};
    for (const auto& lane : lanes) {
        for (int i = 0; lane.track && i < lane.track->fnGetClipNo(); ++i) {
            const CnkClipBase& clip = *lane.track->fnGetClip(i);
            VideoItem v;
            v.track = lane.video;
            if (!Place(clip, &v.start, &v.end)) {
                warn(where(lane.name, i, clip) + " lies beyond the timeline and is skipped");
                continue;
            }
            // A colour clip keeps an empty file name, which is how the host later knows to paint
            // the frame instead of opening a file.
            if (clip.m_dwKind == CNK_COLOR) {
                v.colour = static_cast<const CnkColorClip&>(clip).m_dwColor;
                AddVideo(v);
                continue;
            }
            if (clip.m_dwKind != CNK_VIDEO) {
                warn(where(lane.name, i, clip) + " cannot be drawn by this host and is skipped");
                continue;
            }
            const auto& video = static_cast<const CnkVideoClip&>(clip);
            v.file = static_cast<const char*>(video.m_strPath);
            VIOFILEINFO info = Describe(v.file.c_str());
            if (!info.wHasVideo) {
                warn(where(lane.name, i, clip) + ": " + v.file + " has no picture and is skipped");
                continue;
            }
            // The in-point is counted in the source's own frames. An offset of 60 model frames (2
            // s) in a file with dwRate 25000 becomes 60 * 25000 / 30000 = 50.
            v.in = int((long long)clip.m_dwOffset * info.dwRate / kModelRate);
            AddVideo(v);
            if (video.m_dwHasAudio && info.wHasAudio && info.dwSamplesPerSec) {
                AudioItem a;
                a.track = lane.audio;
                a.start = v.start;
                a.end = v.end;
                a.file = v.file;
                // For sound the in-point is counted in samples: the same offset of 60 frames at
                // 48000 Hz is 60 * 48000 * 1000 / 30000 = 96000.
                a.in = int((long long)clip.m_dwOffset * info.dwSamplesPerSec * 1000 / kModelRate);
                a.points = Points(video.m_volume);
                AddAudio(a);
            }
        }
    }
    // Transitions.
    if (CnkTrack* track = project.fnGetTransition())
        for (int i = 0; i < track->fnGetClipNo(); ++i) {
            const CnkClipBase& clip = *track->fnGetClip(i);
            VideoItem v;
            v.track = 2;
            // The kind is tested first, so Place is not asked about clips of another kind. Both
            // refusals share one warning.
            if (clip.m_dwKind != CNK_EFFECT || !Place(clip, &v.start, &v.end)) {
                warn(where("transition track", i, clip) + " is skipped");
                continue;
            }
            const GETEFF& effect = static_cast<const CnkEffectClip&>(clip).m_effect;
            // A negative number marks a transition that the reader did not match to the catalog.
            // Leaving the item out keeps the two clips, which then change without an effect.
            if (effect.number < 0) {
                warn(where("transition track", i, clip) + ": the transition \"" + std::string(effect.name) +
                     "\" is not installed; the clips cut instead");
                continue;
            }
            v.transition = effect.number;
            AddVideo(v);
        }
    // Titles: no text renderer here.
    if (CnkTrack* track = project.fnGetTitle())
        for (int i = 0; i < track->fnGetClipNo(); ++i)
            warn(where("title track", i, *track->fnGetClip(i)) + " is skipped: titles are not drawn by this host");
    // Audio tracks 1 and 2.
    const struct {
        CnkTrack* track;
        int audio;
        const char* name;
    } sounds[] = {{project.fnGetAudio1(), 1, "audio track 1"}, {project.fnGetAudio2(), 2, "audio track 2"}};
    for (const auto& lane : sounds)
        for (int i = 0; lane.track && i < lane.track->fnGetClipNo(); ++i) {
            const CnkClipBase& clip = *lane.track->fnGetClip(i);
            AudioItem a;
            a.track = lane.audio;
            // Start and end are filled by Place inside this condition, so an item that gets past
            // it has a valid range.
            if (clip.m_dwKind != CNK_AUDIO || !Place(clip, &a.start, &a.end)) {
                warn(where(lane.name, i, clip) + " is skipped");
                continue;
            }
            const auto& sound = static_cast<const CnkAudioClip&>(clip);
            a.file = static_cast<const char*>(sound.m_strPath);
            VIOFILEINFO info = Describe(a.file.c_str());
            if (!info.wHasAudio || !info.dwSamplesPerSec) {
                warn(where(lane.name, i, clip) + ": " + a.file + " has no sound and is skipped");
                continue;
            }
            a.in = int((long long)clip.m_dwOffset * info.dwSamplesPerSec * 1000 / kModelRate);
            a.points = Points(sound.m_volume);
            AddAudio(a);
        }
    // Warnings collected so far stay with the caller, so they can explain why nothing was left.
    // The host's frame size and rate have already been changed by then.
    if (VideoItems().empty() && AudioItems().empty())
        return fail(path + " holds nothing this host can render");
    return true;
}

} // namespace kvsample
