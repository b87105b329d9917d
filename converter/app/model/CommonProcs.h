#pragma once
// The procedures every window uses on the shared state: value lists of
// presets and formats, texts of numbers and formats, the preview-frame
// lookup, the defaults, automatic values and final size of the output
// settings, the checks that keep loaded output settings in range, the
// overwrite question, and reading and writing the preferences (INI section
// "Local" of "Movimill.ini").

#include <string>

#include "converter/app/model/Common.h"
#include "converter/engine/base/ValueList.h"
#include "converter/engine/image/IMGBasic.h"

namespace framemill {

// Shows the recorded error (when there is one) in an error box and clears it.
void ShowPendingError();

// Value lists (field 0 the text, then the values).
void VListPopulateFPS(QVList& list);
void VListPopulateFormats(QVList& list, LONG table, LONG capabilityMask);
void _GetFirstExtension(const std::string& extensions, std::string& text);
void VListPopulateResolutions(QVList& list);
void VListPopulateScaleModes(QVList& list);
void VListPopulateRates(QVList& list);
void VListPopulateAudioPresets(QVList& list);

void ResolutionToText(LONG width, LONG height, std::string& text);
void UnitText(LONG unit, bool video, std::string& text);
void GetAudioFormatStr(const WAVEFORMATEX& format, std::string& text);
bool ImgValid(const Qimg& image);
bool HasVideoBlocks();
bool HasAudioBlocks();
bool HasEffects();
void OpenURL(const std::string& address);
bool ConfirmOverwrite(const std::string& fileName);
// A new empty file "<stem><random number><suffix>", made exclusively so that
// no other program gets the name; its name, or "" when none could be made.
std::string CreateUniqueFile(const std::string& stem, const std::string& suffix);

// Positions in the display unit of the video list.
double VideoPosToDisplay(LONG quant);
LONG VideoDisplayToPos(LONG defaultQuant, double value);

// The preview frame at the video position.
bool GetPreviewFrameInfo(const QUniInfo*& info, LONG& fileFrame);
bool PreviewFrameChanged();
bool GetPreviewImage(Qimg& image);
// The built-in picture shown where no frame can be (293 x 95, 8 bits).
void PlaceholderPicture(Qimg& image);
LONG PlaceholderWidth();
LONG PlaceholderHeight();

// Output settings.
void SetOutputDefaults(QOutSet& outSet, bool video, bool audio);
void CalcOptimalOutput(QOutSet& outSet);
void CalcFinalSize(QOutSet& outSet);
// Brings every field of output settings read from a file into the range the
// dialogs allow; true when nothing had to change.
bool ClampOutSet(QOutSet& outSet);

// Preferences.
// The program's file names: the program folder, "Movimill.ini" and
// "Movimill.log" in the root's Windows folder, "help.hlp" beside the program.
void SetAppFileNames();
void ReadPrefs();
void WritePrefs();
void NormaliseFolders();
void NormaliseExt(const std::string& extension, const std::string& defaultValue, std::string& text);

} // namespace framemill
