// The main frame's rules and arithmetic.

#include "capture/app/core/Frame.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace capdesk {

// Holds the main frame's decisions as functions of their arguments: which commands are enabled or
// checked, what the command line asks for, which view comes first, and the arithmetic for marks,
// seeking, volume, window placement and playback rate. UpdateCommand reads a snapshot of the
// frame's state, reduces it to a few combined conditions and applies them command by command. No
// state is kept between calls; the mark functions change the Marks they are given, and the rest
// return their results or write them through pointers.
CommandUpdate UpdateCommand(int cmd, const FrameState& s) {
    const bool captureView = (s.modeFlags & (kModeOverlay | kModePreview)) != 0;
    const bool playbackView = (s.modeFlags & kModePlayback) != 0;
    const bool fileOpen = (s.modeFlags & kModeFileOpen) != 0;
    const bool filePlayback = playbackView && fileOpen;
    const bool ready = s.captureAvailable && s.driverConnected;
    const bool deckReady = captureView && s.deckSelected && !s.doorOpen;
    CommandUpdate u;
    u.known = true;
    switch (cmd) {
    case kCmdPlayback:
        u.enabled = true;
        u.checked = playbackView;
        break;
    case kCmdPreview:
        // A released driver also allows preview, so this cannot use the stricter ready condition,
        // which demands a connected one.
        u.enabled = s.captureAvailable && (s.driverConnected || s.driverReleased);
        u.checked = (s.modeFlags & kModePreview) != 0;
        break;
    case kCmdOverlay:
        u.enabled = s.captureAvailable && s.overlayCap;
        u.checked = (s.modeFlags & kModeOverlay) != 0;
        break;
    case kCmdPreviewOptions:
        u.enabled = ready && (s.modeFlags & kModePreview);
        break;
    case kCmdVideoFormat:
        u.enabled = ready && s.formatDialog && captureView;
        break;
    case kCmdAudioFormat:
        u.enabled = s.waveOut && captureView && !s.pluginDvFormat;
        break;
    case kCmdVideoCompression:
        u.enabled = ready && s.compressionDialog && captureView;
        break;
    case kCmdVideoDisplay:
        u.enabled = ready && s.displayDialog && captureView;
        break;
    case kCmdVideoSource:
        u.enabled = ready && s.sourceDialog && captureView;
        break;
    case kCmdVideoProperties:
        u.enabled = ready && s.propertiesDialog && captureView;
        break;
    case kCmdCalibration:
        u.enabled = captureView && (s.displayDialog || s.sourceDialog);
        break;
    case kCmdDeviceControl:
        u.enabled = s.deviceControlInit;
        break;
    case kCmdSwitchPlugin:
        u.enabled = s.pluginCount > 0;
        break;
    case kCmdCaptureVideo:
        // An open door blocks capture only while a deck is selected and still present; without a
        // deck, or with one that is gone, the door state is ignored.
        u.enabled = s.captureAvailable && !(s.deckSelected && s.doorOpen && !s.deckGone);
        break;
    case kCmdBatchSettings:
    case kCmdReelProperties:
        u.enabled = captureView && s.deckSelected;
        break;
    case kCmdDisplayWhenCapturing:
        u.enabled = captureView;
        u.checked = s.displayWhenCapturing;
        break;
    case kCmdFrameToClipboard:
    case kCmdFrameToFile:
        u.enabled = (captureView && s.frameGrab) || filePlayback;
        break;
    case kCmdCapturePalette:
    case kCmdLoadPalette:
    case kCmdSavePalette:
    case kCmdCopyPalette:
        u.enabled = captureView && s.palettes;  // the Palette menu's rule
        break;
    case kCmdPastePalette:
        u.enabled = s.paletteOnClipboard;
        break;
    case kCmdProperties:
    case kCmdShuttleText:
        u.enabled = filePlayback;
        break;
    case kCmdRepeat:
        u.enabled = filePlayback;
        u.checked = s.repeat;
        break;
    case kCmdSaveAs:
        u.enabled = fileOpen;
        break;
    case kCmdCaptureLog:
    case kCmdPreferences:
    case kCmdProductsHelp:
    case kCmdHelpIndex:
    case kCmdContextHelp:
    case kCmdWebHome:
    case kCmdWebProduct:
    case kCmdWebSupport:
        u.enabled = true;
        break;
    case kCmdStop:
    case kCmdPlay:
    case kCmdRewind:
    case kCmdForward:
    case kCmdPrevFrame:
    case kCmdNextFrame:
    case kCmdBegin:
    case kCmdEnd:
    case kCmdPause:
        u.enabled = deckReady || filePlayback;
        break;
    case kCmdFreeze:
    case kCmdUnfreeze:
        u.enabled = captureView && ready;
        break;
    case kCmdGoTo:
        u.enabled = deckReady;
        break;
    case kCmdMarkIn:
    case kCmdMarkOut:
        u.enabled = filePlayback || deckReady;
        break;
    case kCmdShuttle:
        u.enabled = filePlayback || (captureView && s.deckSelected && s.deckShuttle);
        break;
    case kCmdDoorOpen:
        u.enabled = captureView && s.deviceControlInit && s.deckCanOpen && !s.doorOpen;
        break;
    case kCmdDoorClose:
        u.enabled = captureView && s.deviceControlInit && s.deckCanClose && s.doorOpen;
        break;
    case kCmdAudioVideo:
        u.enabled = filePlayback && s.waveOut && s.fileHasAudio && s.fileHasVideo;
        u.checked = s.avChoice == cmd;
        break;
    case kCmdVideoOnly:
        u.enabled = filePlayback && s.fileHasVideo;
        u.checked = s.avChoice == cmd;
        break;
    case kCmdAudioOnly:
        u.enabled = filePlayback && s.waveOut && s.fileHasAudio;
        u.checked = s.avChoice == cmd;
        break;
    default:
        // Relies on the volume command numbers running without gaps from kCmdMute to
        // kCmdVolume100. Just one of them is checked, the one VolumeCommandForLevel gives for the
        // current level.
        if (cmd >= kCmdMute && cmd <= kCmdVolume100) {
            u.enabled = true;
            u.checked = VolumeCommandForLevel(s.volumeLevel) == cmd;
            break;
        }
        // An unlisted command comes back enabled but with known false, so a caller can tell it
        // from one that was really decided here.
        u.known = false;
        u.enabled = true;
        break;
    }
    return u;
}

// Takes the text between the first two quotation marks, cut to 259 characters. A missing opening
// or closing mark gives an empty string.
std::string GetQuotedArgument(const std::string& line) {
    size_t open = line.find('"');
    if (open == std::string::npos)
        return std::string();
    size_t close = line.find('"', open + 1);
    if (close == std::string::npos)
        return std::string();
    return line.substr(open + 1, std::min<size_t>(close - open - 1, 259));
}

bool SplashWanted(const std::string& line) {
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
        for (char& c : w)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The whole word has to match after lower-casing, so "-N" suppresses the splash while
        // "-new" does not.
        if (w == "-n" || w == "/n")
            return false;
    }
    return true;
}

int FirstViewCommand(bool fileNamed, bool captureAvailable, unsigned saved, bool overlayCap) {
    if (fileNamed)
        return kCmdPlayback;
    if (!captureAvailable)
        return kCmdPlayback;
    // Preview is tested first and so wins when both bits are saved. A saved overlay falls back to
    // preview if the driver has no overlay.
    if (saved & kModePreview)
        return kCmdPreview;
    if (!(saved & kModeOverlay))
        return kCmdPlayback;
    return overlayCap ? kCmdOverlay : kCmdPreview;
}

int StreamCommandFor(bool hasAudio, bool hasVideo) {
    if (hasAudio && hasVideo)
        return kCmdAudioVideo;
    return hasAudio ? kCmdAudioOnly : kCmdVideoOnly;
}

void MarkIn(Marks& m) {
    if (m.frameCount <= 0)
        return;
    // Marks count from 1 while current counts from 0, hence the + 1 here and the - 1 when current
    // is set back.
    m.markIn = m.current + 1;
    if (m.markIn >= m.markOut) {
        m.markOut = m.current + 2;
        // At the last frame there is no room for a later out point, so the pair shifts back. With
        // 100 frames and current 99, markIn 100 becomes 99, markOut is 100 and current ends at 98.
        if (m.markOut > m.frameCount) {
            m.markOut = m.frameCount;
            m.markIn = m.markOut - 1;
        }
    }
    m.current = std::max(0L, m.markIn - 1);
}

void MarkOut(Marks& m) {
    if (m.frameCount <= 0)
        return;
    m.markOut = std::min(m.current + 1, m.frameCount);
    // The in point stays and the out point yields: with 100 frames, markIn 50 and current 20,
    // markOut goes from 21 to 51 and current moves to 50.
    if (m.markOut <= m.markIn)
        m.markOut = std::min(m.markIn + 1, m.frameCount);
    m.current = std::max(0L, m.markOut - 1);
}

long SeekTarget(int command, long current, long count) {
    if (count <= 0)
        return 0;
    const long last = count - 1;
    // At least one frame, so that clips under ten frames still move. With 250 frames the step is
    // 25, and going forward from 240 stops at 249.
    const long tenth = std::max(1L, count / 10);
    switch (command) {
    case kCmdForward:
        return std::min(current + tenth, last);
    case kCmdRewind:
        return std::max(current - tenth, 0L);
    case kCmdNextFrame:
        return current < last ? current + 1 : last;
    case kCmdPrevFrame:
        return current > 0 ? current - 1 : 0;
    case kCmdBegin:
        return 0;
    case kCmdEnd:
        return last;
    default:
        return std::clamp(current, 0L, last);
    }
}

DWORD VolumeForLevel(int level) {
    level = std::clamp(level, 0, 100);
    // Rounds to the nearest ten before scaling to 16 bits: level 45 becomes 5 steps, or 32767, and
    // level 100 becomes 65535. The same value then fills the low and high words, one for each
    // channel.
    DWORD v = static_cast<DWORD>((level + 5) / 10 * 655350 / 100);
    return v | (v << 16);
}

int LevelForVolume(DWORD volume) {
    // The louder channel decides the level, so an unbalanced volume is not shown as too quiet. A
    // value of 32767 gives 50, matching VolumeForLevel.
    DWORD c = std::max(volume & 0xFFFF, volume >> 16);
    int n = static_cast<int>((c * 100 + 9900) / 65535);
    return (n + 5) / 10 * 10;
}

int VolumeCommandForLevel(int level) {
    if (level <= 0)
        return kCmdMute;
    if (level > 99)
        return kCmdVolume100;
    // Levels 1 to 9 divide to 0 and therefore also give kCmdMute; 10 to 19 give the command after
    // it.
    return kCmdMute + level / 10;
}

Placement PlaceMainWindow(int x, int y, int w, int h, bool winMax, int sw, int sh) {
    Placement p;
    // All four values at -1 stand for no usable placement; a single -1 in x or y is simply pulled
    // to 0 further down.
    if (x == -1 && y == -1 && w == -1 && h == -1) {
        p.useDefault = true;
        p.maximised = winMax;
        return p;
    }
    if (w > sw) {
        w = sw;
        x = 0;
    }
    if (h > sh) {
        h = sh;
        y = 0;
    }
    x = std::max(x, 0);
    y = std::max(y, 0);
    // Width and height were already limited to the screen, so these shifts cannot make x or y
    // negative. On a 1024 wide screen, x 900 with width 300 becomes 724.
    if (x + w > sw)
        x = sw - w;
    if (y + h > sh)
        y = sh - h;
    // A size that is empty or fills the screen in either direction is not restored; the window
    // opens maximised instead, whatever winMax says.
    if (w > 0 && h > 0 && w < sw && h < sh) {
        p.x = x;
        p.y = y;
        p.width = w;
        p.height = h;
        p.maximised = winMax;
    } else {
        p.useDefault = true;
        p.maximised = true;
    }
    return p;
}

CenterResult CenterFrame(int vw, int vh, int ew, int eh, int sw, int sh, int topOffset) {
    CenterResult r;
    r.width = std::max(vw + ew, 360);
    r.height = vh + eh;
    // Only the height decides here. A frame wider than the screen is still centred and gets a
    // negative x, so it overhangs equally on both sides.
    if (r.height <= sh) {
        r.x = (sw - r.width) / 2;
        r.y = (sh - r.height) / 2;
        return r;
    }
    // The frame is too tall, but the view leaves part of the screen uncovered, so the frame takes
    // the whole screen. On 1024 x 768, a 1024 x 720 view with 80 extra lines ends here; a 1024 x
    // 768 view goes on and is shifted up by topOffset.
    if (vw < sw || vh < sh) {
        r.fillScreen = true;
        r.x = r.y = 0;
        r.width = sw;
        r.height = sh;
        return r;
    }
    r.x = (sw - r.width) / 2;
    r.y = -topOffset;
    r.centred = true;
    return r;
}

int ToolBarResource(bool large, bool colour) {
    // Gives 130 to 133: the size adds 0 or 2 and monochrome adds 1, so the large monochrome bar is
    // 133.
    return 130 + (large ? 2 : 0) + (colour ? 0 : 1);
}

BarLayout DefaultBarLayout(int w) {
    BarLayout b;
    // At width 640 the shuttle bar floats, and shuttleX and shuttleY keep the defaults of
    // BarLayout.
    b.shuttleDocked = w != 640;
    if (b.shuttleDocked) {
        b.shuttleX = 200;
        b.shuttleY = 100;
    }
    b.controlX = w == 1024 ? 310 : w == 800 ? 200 : 115;
    return b;
}

// Each dimension is replaced on its own, so 8 x 240 becomes 160 x 240.
void VideoWindowSize(int w, int h, int* ow, int* oh) {
    *ow = w < 16 ? 160 : w;
    *oh = h < 12 ? 120 : h;
}

// The frame duration in microseconds takes precedence and is truncated: 33367 gives 29. The
// fallback is in thousandths of a frame per second and is rounded: 29970 gives 30. Known rates
// below 1 are raised to 1, so 0 means that neither value was given.
long PlaybackFrameRate(DWORD us, DWORD info) {
    if (us > 0)
        return std::max(1L, static_cast<long>(1000000 / us));
    if (info > 0)
        return std::max(1L, static_cast<long>((info + 500) / 1000));
    return 0;
}

}  // namespace capdesk
