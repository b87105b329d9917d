#pragma once
// Save Frame as Image: the image writer's host callback for the active
// view's current frame.

#include "platform/base/Types.h"

// Answers the image writer's requests (palette, thumbnail, progress,
// picture, mask, help); the picture and mask are made once per export.
int CALLBACK ImageExportCallback(int nCode, void* pRecord);
// Frees the picture and mask kept for the export.
void FrbFreeImageExport();
// Tests: frames rendered for the exports since the last Save Frame as
// Image began.
int FrbImageExportRenders();
