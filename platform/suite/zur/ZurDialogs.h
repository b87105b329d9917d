#pragma once
// The option dialogs of the gradient and texture engine: modal over the
// owner, each with a live preview painted by the engine itself. They edit
// the option record the dialog record points to and answer 1 on OK, with
// the record verified; Cancel (or a dialog that cannot be shown) answers 0
// and leaves the record as it was.

#include "platform/base/Export.h"
#include "platform/suite/zur/Zur.h"
#include "platform/user/UserTypes.h"

// The dialog record: the gradient-fill plug-in's path (a writable buffer the
// caller fills; the dialogs only read it), five words that are 0, and the
// option record.
struct TGEDLG {
    char* pszPluginPath = nullptr;
    int nZero[5] = {};
    void* pOption = nullptr;
};

// A gradient (a GradOption): kind, angle, centre, repeat, mirror and the
// colours of its first and last stops.
KN_EXTERN_C int zurShowMagicGrad(HWND hwndOwner, TGEDLG* pDlg);
// A colour ramp (a GradOption followed by its apply mode, which the dialog
// leaves alone): the same fields, previewed as a strip.
KN_EXTERN_C int zurShowPalRamp(HWND hwndOwner, TGEDLG* pDlg);
// A texture (a TextureOption): tile file, scale, offset, blend and tint.
KN_EXTERN_C int zurShowMagicTxrDlg(HWND hwndOwner, TGEDLG* pDlg);

// Control ids of the dialogs, for their hosts' tests.
enum {
    ZURDLG_PREVIEW = 100,
    ZURDLG_KIND = 110, // 110..113: linear, radial, conical, square
    ZURDLG_ANGLE = 120,
    ZURDLG_CENTER_X = 121,
    ZURDLG_CENTER_Y = 122,
    ZURDLG_REPEAT = 123,
    ZURDLG_MIRROR = 124,
    ZURDLG_FIRST_COLOR = 125, // six hexadecimal digits, red first
    ZURDLG_LAST_COLOR = 126,
    ZURDLG_TILE = 130,
    ZURDLG_SCALE = 131,
    ZURDLG_OFFSET_X = 132,
    ZURDLG_OFFSET_Y = 133,
    ZURDLG_BLEND = 134, // 134..136: none, mix, multiply
    ZURDLG_BLEND_PERCENT = 137,
    ZURDLG_TINT = 138,
};
