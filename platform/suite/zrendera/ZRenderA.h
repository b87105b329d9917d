#pragma once
// The audio renderer: the sound of a timeline (or of one item) mixed into
// the PCM format a request asks for.
//
// For each block it asks the host, through the table's callback with the
// request's context, which item plays on each audio track 1 to 8 (operation
// 1 kind 200), the item's file (property 44, into a VIOFILEINFO whose path
// the host fills), its clip time at the block's start (property 34) and its
// level (property 201 in millionths, where property 202 gives the next clip
// time at which the level's line bends, -1 for none; between bends the
// level is interpolated per sample). Sound is read through the video file
// library and converted to the request's format (the audio compression
// manager where the rate differs); the tracks are summed with saturation;
// where nothing plays the block is silent.
//
// Every function returns non-zero on success. A block handed out belongs to
// the instance until its next call.

#include "media/render/renderhost/RenderApi.h"
#include "platform/base/Export.h"

#define ZAR_PROP_LEVEL_MICRO 201
#define ZAR_PROP_NEXT_BEND 202

KN_EXTERN_C int zarInit(const DSAPIENTRYFORRENDER* api);
KN_EXTERN_C int zarUninit();
KN_EXTERN_C int zarGetAudioBegin(void** ppInstance, const DSGA* request);
// nReverse non-zero: the block's sample frames in reverse order.
KN_EXTERN_C int zarGetAudio(void* pInstance, int nFirst, int nCount, unsigned char** ppData, int nReverse);
KN_EXTERN_C int zarGetAudioEnd(void* pInstance);
// One item's sound; sample 0 is the start of the item's source.
KN_EXTERN_C int zarGetClipAudioBegin(void** ppInstance, const DSGCA* request);
KN_EXTERN_C int zarGetClipAudio(void* pInstance, int nFirst, int nCount, unsigned char** ppData);
KN_EXTERN_C int zarGetClipAudioEnd(void* pInstance);
