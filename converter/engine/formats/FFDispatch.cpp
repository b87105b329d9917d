// The format table: one row per format the converter reads or writes.

#include "converter/engine/formats/FFDispatch.h"

#include "converter/engine/formats/FF_AVI.h"
#include "converter/engine/formats/FF_BAY.h"
#include "converter/engine/formats/FF_BMP.h"
#include "converter/engine/formats/FF_FLC.h"
#include "converter/engine/formats/FF_GIF.h"
#include "converter/engine/formats/FF_HAV.h"
#include "converter/engine/formats/FF_JPG.h"
#include "converter/engine/formats/FF_MPG.h"
#include "converter/engine/formats/FF_OGG.h"
#include "converter/engine/formats/FF_PCX.h"
#include "converter/engine/formats/FF_PNG.h"
#include "converter/engine/formats/FF_PNM.h"
#include "converter/engine/formats/FF_RAS.h"
#include "converter/engine/formats/FF_SGI.h"
#include "converter/engine/formats/FF_TGA.h"
#include "converter/engine/formats/FF_TIF.h"
#include "converter/engine/formats/FF_WAV.h"
#include "converter/engine/formats/FF_XPM.h"

namespace framemill {

namespace {

// Holds the constant table that maps a format id to the procedures serving it, and the lookup that
// searches it. Rows are filled by position in the field order of QffFormat: id, information, load,
// save, save options, movie. Reordering those fields would therefore silently shift the
// still-image loader and saver, which share one signature. Any procedure column may be null, even
// the information one, as the kFmtMP2 row shows, so a caller tests the field it needs after
// finding the row.
const QffFormat kFormats[] = {
    {kFmtTGA, TGAInfo, TGALoad_, TGASave_, TGASetSaveOpts, nullptr},
    {kFmtPCX, PCXInfo, PCXLoad_, PCXSave_, nullptr, nullptr},
    {kFmtBMP, DIBInfo, DIBLoad_, DIBSave_, nullptr, nullptr},
    {kFmtAVI, AviInfo, nullptr, nullptr, AviSetSaveOpts, AviMviFormat},
    {kFmtHAV, HAVInfo, nullptr, nullptr, HAVSetSaveOpts, HAVMviFormat},
    {kFmtMPEG, MpgInfo, nullptr, nullptr, MpgSetSaveOpts, MpgMviFormat},
    {kFmtWAV, WAVInfo, nullptr, nullptr, nullptr, WAVMviFormat},
    {kFmtMP2, nullptr, nullptr, nullptr, MpgSetSaveOpts, Mp2MviFormat},
    {kFmtOGG, OggInfo, nullptr, nullptr, nullptr, OggMviFormat},
    {kFmtGIF, GIFInfo, GIFLoadFirst, nullptr, nullptr, GIFMviFormat},
    {kFmtFLIC, FLCInfo, nullptr, nullptr, nullptr, FLCMviFormat},
    {kFmtJPEG, JPGInfo, JPGLoad, JPGSave, JPGSetSaveOpts, nullptr},
    {kFmtPNG, PNGInfo, PNGLoad, PNGSave, PNGSetSaveOpts, nullptr},
    {kFmtTIFF, TIFInfo, TIFLoad, TIFSave, TIFSetSaveOpts, nullptr},
    {kFmtSGI, SGIInfo, SGILoad, SGISave, SGISetSaveOpts, nullptr},
    {kFmtRAS, RASInfo, RASLoad, RASSave, RASSetSaveOpts, nullptr},
    {kFmtPNM, PNMInfo, PNMLoad, PNMSave, PNMSetSaveOpts, nullptr},
    {kFmtBAY, BayInfo, BayLoad, nullptr, nullptr, nullptr},
    {kFmtXPM, XPMInfo, XPMLoad, XPMSave, nullptr, nullptr},
};

} // namespace

// The search is linear and the first match wins, so a second row with the same id would stay
// unreachable.
const QffFormat* FFFormatOf(LONG formatId) {
    // The loop variable must remain a reference: its address is returned, and it has to point into
    // the table, not at a copy that ends with the loop.
    for (const QffFormat& row : kFormats)
        if (row.Id == formatId)
            return &row;
    return nullptr;
}

} // namespace framemill
