#pragma once
// The main window's model side: the positions in the two block lists and
// their conversions, what follows a change of the input lists or of the
// output settings, the sound format that some outputs require, and the
// execution log's record of the files in use. The window's own part of each
// change goes through the application's hooks (AppHooks.h).

#include "converter/app/model/Common.h"

namespace framemill {

void ResetPos(QListPos& pos);
void CalcPosFromQuant(QListPos& pos, const QMMBlockList& list, LONG quant);
void CalcPosFromBlock(QListPos& pos, const QMMBlockList& list, LONG block);
void CalcPosFromTime(QListPos& pos, const QMMBlockList& list, double seconds);

// After any change of the video or audio list: the automatic output values,
// the output's counts and durations, both positions and the sound format.
void InputFilesOnChange(LONG refresh);
// After the output settings changed: absolute names, which streams are
// written, the colour depth the format takes and the sound format.
void OutputFiles_OnChange(QOutSet& outSet, LONG refresh);
// MPEG audio takes 32000, 44100 or 48000 Hz at 16 bits; Ogg Vorbis 44100 Hz,
// stereo, 16 bits.
void AudioFormatFix(QOutSet& outSet);

// Writes the information of files first to last of the edit list to the
// execution log (nothing when the log is off or the range is not in the
// list).
void LogUsedFiles(LONG first, LONG last);

} // namespace framemill
