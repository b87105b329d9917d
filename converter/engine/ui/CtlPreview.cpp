/*
 * Fits images into a panel through one display control. Preview_Init has to run first, as it
 * creates the control; each Preview_Show then computes the fitted box, moves the control there and
 * hands it the image, scaled if necessary.
 */
#include "converter/engine/ui/CtlPreview.h"

#include "converter/engine/base/miscprocs.h"
#include "converter/engine/image/ImgGeometry.h"

namespace framemill {

namespace {
bool g_filtered = false;
} // namespace

void SetGlobalFlag(bool filtered) {
    g_filtered = filtered;
}

bool GetGlobalFlag() {
    return g_filtered;
}

void Preview_Init(QPreviewRec& preview, TWinControl* panel, LONG margin) {
    preview.Scale = 1;
    preview.Panel = panel;
    preview.Margin = margin;
    preview.Display = Display_Create_VCL(panel, 0, 0, 16, 16);
    Display_SetColor(preview.Display, clBlack);
    // The flag is shared by all previews, so setting up one returns every preview to unfiltered
    // scaling.
    g_filtered = false;
}

void Preview_SetColor(QPreviewRec& preview, TColor colour) {
    Display_SetColor(preview.Display, colour);
}

void Preview_Show(QPreviewRec& preview, Qimg& image) {
    // Returning here leaves the previous picture and Scale in place, and keeps a zero width out of
    // the division below.
    if (image.Width == 0 || image.Height == 0 || !preview.Panel)
        return;
    const LONG boxWidth = preview.Panel->Width() - 2 * preview.Margin;
    const LONG boxHeight = preview.Panel->Height() - 2 * preview.Margin;
    LONG offsetX = 0, offsetY = 0, width = 0, height = 0;
    CalcBoxResize(image.Width, image.Height, boxWidth, boxHeight, false, offsetX, offsetY, width, height);
    if (width <= 0 || height <= 0)
        return;
    // An image 1600 wide shown at 400 gives 0.25.
    preview.Scale = static_cast<double>(width) / image.Width;
    Display_SetBounds(preview.Display, offsetX + 1, offsetY + 1, width, height);
    if (width == image.Width && height == image.Height) {
        Display_ShowImg(preview.Display, image);
        return;
    }
    Qimg shown;
    if (g_filtered)
        ImgResample(image, shown, width, height);
    else
        ImgResize(image, shown, width, height);
    Display_ShowImg(preview.Display, shown);
    // The display holds its own copy by now.
    ImgFree(shown);
}

void Preview_Done(QPreviewRec& preview) {
    Display_Free(preview.Display);
}

} // namespace framemill
