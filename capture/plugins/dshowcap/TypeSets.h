#pragma once
// The MPEG type sets of "CapMPTyp.ini" (TypeSets.cpp).

#include <string>
#include <vector>

#include "capture/plugins/capif/CapPlugin.h"

namespace dshowcap {

// One named set of the file.
struct MpegTypeSet {
    char name[64];
    LONG width, height;
    short allowModify, fixedSize;
    MPEGENCPARAMS block;
    short iFrameOnly, pFrames, bFrames;
    // The Video for Windows plug-in's keys.
    LONG closedGops, bitRateMode;
};

// Which plug-in's keys a set has: the DirectShow plug-in's profile and
// level, or the Video for Windows plug-in's closed GOP count and bit-rate
// type.
enum class TypeSetKeys { DirectShow, Vfw };

// Reads the sets and the selection of the file, writing the default set 0
// (named `defaultName`) into a file without any; false when there is no set
// and none can be written. The group sizes follow P and B; a selection past
// the sets is set 0.
bool ReadTypeSets(const std::string& file, const std::string& defaultName, std::vector<MpegTypeSet>* sets,
                  int* selected, TypeSetKeys keys = TypeSetKeys::DirectShow);
// Writes the selection and every modifiable set; false when the file could
// not be written.
bool WriteTypeSets(const std::string& file, const std::vector<MpegTypeSet>& sets, int selected,
                   TypeSetKeys keys = TypeSetKeys::DirectShow);
// The block handed to the encoder for a set.
MPEGENCPARAMS CurrentBlock(const MpegTypeSet& set);

} // namespace dshowcap
