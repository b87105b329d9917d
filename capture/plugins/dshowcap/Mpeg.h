#pragma once
// The MPEG build's type sets, encoder and checks (Mpeg.cpp).

#include <string>
#include <vector>

#include "capture/plugins/capif/CapPlugin.h"
#include "capture/plugins/dshowcap/TypeSets.h"

namespace dshowcap {

// The type-set file in the root's data folder.
std::string TypeSetFile();
// Reads the sets (writing the default set 0 into a file without any) and
// the selection; false when there is no set and none can be written.
bool LoadTypeSets(std::vector<MpegTypeSet>* sets, int* selected);
// Writes the selection and every modifiable set.
void SaveTypeSets(const std::vector<MpegTypeSet>& sets, int selected);

// The encoder with the sets read and the current block handed to it,
// created at its first use; false when it cannot be.
bool EnsureEncoder();
// Id 2: the encoder, the audio wrapper and the sets go.
void ReleaseMpeg();
// Id 20: the MPEG markers over the header.
void MarkVideoFormat(BITMAPINFOHEADER* header);
// Id 27 before the graph: DV refused, the set's frame size checked, the
// block and the sound format set. False with the error recorded.
bool CheckMpegCapture();
// Id 27 with the preview stopped: the sound is captured as the set encodes
// it. False with the error recorded.
bool SetMpegSoundFormat();
// Id 27 after the AVI graph is built: the encoder replaces the multiplexer.
bool PutEncoderInGraph();
// Before the graph is torn down: the encoder and the wrapper leave it.
void TakeEncoderOut();
// After a range capture: the texts in the file's private data.
void WritePrivateData(const char* file, const char* timeCode, const char* reel);
// Id 18 and entry 10 of the properties list.
LONG MpegSettingsDialog();

// The video capture pin's format pages (Plugin.cpp).
void OpenFormatPages(HWND dialog);

} // namespace dshowcap
