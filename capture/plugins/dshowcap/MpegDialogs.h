#pragma once
// The MPEG settings, audio and advanced dialogs over the type sets, shared by
// the DirectShow MPEG plug-in and the Video for Windows MPEG plug-in; each
// carries its own templates, control ids and texts (MpegDialogs.cpp).

#include <functional>
#include <string>
#include <vector>

#include "capture/plugins/dshowcap/TypeSets.h"

namespace dshowcap {

// The templates, controls and strings of one plug-in's dialogs.
struct MpegDialogLayout {
    // Templates.
    UINT settingsDialog, audioDialog, advancedDialog;
    // The settings dialog.
    int mpeg1, mpeg2, frameRate, bitRate, bitRateSpin, halfD1, performance, performanceSpin, typeSet;
    int audioButton, advancedButton, helpButton, iconPlace;
    UINT icon;
    UINT caption, bitRateMessage, warningCaption, halfD1Message, halfD1Caption;
    UINT adjustMessage, adjustCaption, mismatchMessage;
    UINT firstAudioMode;  // four strings: mono, stereo, dual channel, joint stereo
    UINT helpFile;
    // The audio dialog.
    int audioMode, audioBitRate, audioFrequency, audioHelp;
    // The advanced dialog.
    int aspectLabel, aspect, pFrames, pSpin, bFrames, bSpin, closedGops, closedGopSpin;
    int pRange, bRange, gopRange, iFramesOnly, constantRate, variableRate, rateGroup, advancedHelp;
    UINT mpeg1AspectLabel, mpeg2AspectLabel, mpeg1Aspects, mpeg2Aspects, rangeFormat, invalidValue;
    // The closed GOP count is edited (0 to 25) instead of shown as 0.
    bool closedGopsEditable;
};

// What the dialogs need from their plug-in.
struct MpegDialogHost {
    HINSTANCE resources = nullptr;
    HWND parent = nullptr;
    // The folder of the plug-in, ending in a separator, for the help file.
    std::string folder;
    // The device's current capture size.
    std::function<void(LONG* width, LONG* height)> captureSize;
    // Lets the user change the device's capture size (the dialog is the owner).
    std::function<void(HWND dialog)> changeCaptureSize;
};

// Runs the modal settings dialog over the sets. OK: true, every modifiable
// set and the selection taken over; Cancel: false, nothing changed.
bool RunMpegSettingsDialog(const MpegDialogLayout& layout, const MpegDialogHost& host, std::vector<MpegTypeSet>* sets,
                           int* selected);

} // namespace dshowcap
