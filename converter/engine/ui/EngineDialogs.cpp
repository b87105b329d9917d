/*
 * Hands the engine its dialog functions through three setters, then registers five classes with
 * the component library. The effect and save dialogs travel in a record with one member per
 * dialog, while the AVI dialog is passed by itself. The whole work is one straight pass without
 * conditions or results.
 */
#include "converter/engine/ui/EngineDialogs.h"

#include "converter/engine/effects/Impress.h"
#include "converter/engine/formats/AviCodecs.h"
#include "converter/engine/formats/conform.h"
#include "converter/engine/ui/CtlDisplay.h"
#include "converter/engine/ui/CtlEx.h"
#include "converter/engine/ui/CtlListBox.h"
#include "converter/engine/ui/FFDlg.h"
#include "converter/engine/ui/wDlgAVI.h"
#include "converter/engine/ui/wDlgDeint.h"
#include "converter/engine/ui/wDlgOne.h"
#include "converter/engine/ui/wDlgRGB.h"
#include "converter/engine/ui/wDlgTwo.h"
#include "converter/engine/ui/mdDrop.h"
#include "platform/vcl/reader/TReader.h"

namespace framemill {

void InstallEngineDialogs() {
    QFnDialogs effects;
    effects.DlgOne = DlgOne;
    effects.DlgTwo = DlgTwo;
    effects.DlgRGB = DlgRGB;
    effects.DlgDeint = DlgDeint;
    FnSetDialogs(effects);

    // Seven of these entries edit a single option field; DlgHAV and DlgMPG edit two, so a dialog
    // fits just the member made for its format.
    QffSaveDialogs formats;
    formats.DlgTGA = DlgTGA;
    formats.DlgTIF = DlgTIF;
    formats.DlgSGI = DlgSGI;
    formats.DlgRAS = DlgRAS;
    formats.DlgPNM = DlgPNM;
    formats.DlgJPG = DlgJPG;
    formats.DlgPNG = DlgPNG;
    formats.DlgHAV = DlgHAV;
    formats.DlgMPG = DlgMPG;
    FFSetSaveDialogs(formats);

    AviSetSelectDialog(DlgAVI);

    // The converter's own controls and components, for form descriptions.
    kn::vcl::RegisterClasses({QListBox2::StaticClass(), QScrollbar2::StaticClass(), QTrackBar2::StaticClass(),
                              TDisplayControl::StaticClass(), TmdDropFiles::StaticClass()});
}

} // namespace framemill
