// The format table: one row per format the converter reads or writes.

#include "converter/engine/formats/FFDispatch.h"

#include "converter/engine/formats/FF_AVI.h"
#include "converter/engine/formats/FF_BMP.h"
#include "converter/engine/formats/FF_HAV.h"
#include "converter/engine/formats/FF_MPG.h"
#include "converter/engine/formats/FF_OGG.h"
#include "converter/engine/formats/FF_PCX.h"
#include "converter/engine/formats/FF_TGA.h"
#include "converter/engine/formats/FF_WAV.h"

namespace framemill {

namespace {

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
};

} // namespace

const QffFormat* FFFormatOf(LONG formatId) {
    for (const QffFormat& row : kFormats)
        if (row.Id == formatId)
            return &row;
    return nullptr;
}

} // namespace framemill
