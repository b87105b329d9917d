/*
 * Fills the table with the real library's functions by position, so the entries must keep the
 * member order of AEVideoLibrary; the compiler accepts swapped entries of the same signature.
 */
#include "audioeditor/core/AEVideoLib.h"

#include "platform/suite/z32video/Z32Video.h"

const AEVideoLibrary AERealVideoLibrary = {
    zVideoGetFileInfo,     zVideoFreeFileInfo,     zVideoGetMiscData,   zVideoGetPreview,    zVideoReadAudioBegin,
    zVideoReadAudio,       zVideoReadAudioEnd,     zVideoReadVideoBegin, zVideoReadCompVideo, zVideoReadVideoEnd,
    zVideoGetSaveFileInfo, zVideoFreeSaveFileInfo, zVideoSetV2S,        zVideoSaveVideo,     zVideoSaveAudio,
    zVideoGetFormatInfo,   zVideoGetFormatIndex,
};

const AEVideoLibrary* AEVideo = &AERealVideoLibrary;
