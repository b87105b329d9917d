/*
 * Runs the numbered image effects and averages a series of images. For an effect, FnDialog fills a
 * parameter record through the dialog routines installed with FnSetDialogs, FnRun hands its values
 * to the matching image routine, and FnCopy and FnFree duplicate and release the record. The
 * tables and switches here are keyed by the same effect number, so they have to change together.
 * Averaging is separate: ImgAverage adds images to one shared accumulator, ImgAverageGet divides
 * the sums by the count, and ImgAverageReset ends the run.
 */
#include "converter/engine/effects/Impress.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/ImpressFilter.h"
#include "converter/engine/effects/ImpressTone.h"
#include "converter/engine/image/ImgGeometry.h"

namespace framemill {

namespace {

// Effect numbers start at 1, and entry number - 1 is the name, so the order must follow the
// numbers. A name left out would shift the later ones and leave a null pointer at the end.
const char* const kNames[kFnCount] = {
    "Adjust RGB",
    "Blur",
    "Brightness",
    "Chaos",
    "Contrast",
    "Deinterlace",
    "Despeckle",
    "Edge enhance",
    "Emboss",
    "Equalize",
    "Find edges",
    "Flip - horizontal",
    "Flip - vertical",
    "Gamma correction",
    "Grayscale",
    "Hue",
    "Mirror - horizontal",
    "Mirror - vertical",
    "Negative",
    "Noise - gaussian",
    "Noise - interference",
    "Noise - uniform",
    "Oil painting",
    "Pixelize",
    "Posterize",
    "Saturation",
    "Sharpen",
    "Soften",
    "Solarize",
    "Swap red and blue",
    "Trace contour",
};

// The dialog entry routines, installed by the dialog unit.
QFnDialogs gDialogs;

// The temporal-average accumulator.
struct AverageRec {
    // The buffer, size and count mean something just while this is set; ImgAverage sets it after
    // the buffer is allocated and cleared.
    bool active = false;
    DWORD* buffer = nullptr; // blue, green, red sums per pixel
    LONG width = 0;
    LONG height = 0;
    // Images added so far, the divisor in ImgAverageGet.
    DWORD count = 0;
};
AverageRec gAverage;

bool ValidNumber(LONG number) {
    return number >= 1 && number <= kFnCount;
}

enum class Shape { Empty, RGB, Value, WidthHeight };

// Decides how the values are worded and, through HasDialog, whether the user is asked. An effect
// given a shape here also needs an entry in DialogOf; without one FnDialog would get a null
// routine and return false.
Shape TextShape(LONG number) {
    switch (number) {
    case kFnAdjustRGB:
    case kFnBrightness:
    case kFnContrast:
    case kFnGamma:
    case kFnNoiseGaussian:
    case kFnNoiseUniform:
    case kFnPosterize:
    case kFnSolarize:
        return Shape::RGB;
    case kFnChaos:
    case kFnDespeckle:
    case kFnHue:
    case kFnNoiseInterference:
    case kFnOilPainting:
    case kFnSaturation:
        return Shape::Value;
    case kFnPixelize:
        return Shape::WidthHeight;
    default:
        return Shape::Empty;
    }
}

LONG Decimals(LONG number) {
    return number == kFnGamma ? 2 : 0;
}

std::string Number(LONG number, double value) {
    return FloatToStrEx(0, Decimals(number), value);
}

std::string DescriptionText(LONG number, double v1, double v2, double v3) {
    switch (TextShape(number)) {
    case Shape::RGB:
        return ":  R= " + Number(number, v1) + ", G= " + Number(number, v2) + ", B= " + Number(number, v3);
    case Shape::Value:
        return ":  value= " + Number(number, v1);
    case Shape::WidthHeight:
        return ":  width= " + Number(number, v1) + ", height= " + Number(number, v2);
    default:
        return std::string();
    }
}

// The dialog that asks for the effect's values; null for the effects that
// take none.
QDlgProc DialogOf(LONG number) {
    switch (number) {
    case kFnAdjustRGB:
    case kFnBrightness:
    case kFnContrast:
    case kFnGamma:
    case kFnNoiseGaussian:
    case kFnNoiseUniform:
    case kFnPosterize:
    case kFnSolarize:
        return gDialogs.DlgRGB;
    case kFnChaos:
    case kFnDespeckle:
    case kFnHue:
    case kFnNoiseInterference:
    case kFnOilPainting:
    case kFnSaturation:
        return gDialogs.DlgOne;
    case kFnPixelize:
        return gDialogs.DlgTwo;
    case kFnDeinterlace:
        return gDialogs.DlgDeint;
    default:
        return nullptr;
    }
}

// Deinterlace is named apart because it has a dialog but no description text, so its shape is
// Empty.
bool HasDialog(LONG number) {
    return number == kFnDeinterlace || TextShape(number) != Shape::Empty;
}

// A parameter the effect does not have reads as 0..0. That case is normal: FnDialog builds the
// second label for effects with one value too.
std::string RangeText(LONG number, const QimgOpInfo& info, int param) {
    double minimum = param < info.ParamCount ? info.Params[param][0] : 0;
    double maximum = param < info.ParamCount ? info.Params[param][1] : 0;
    return " (" + Number(number, minimum) + ".." + Number(number, maximum) + ")";
}

// A value the integer routines take: truncated toward zero; a value that is
// not a finite number (a damaged record) reads as 0, one beyond the 32-bit
// range as its nearer end.
LONG IntValue(double value) {
    if (!std::isfinite(value))
        return 0;
    // The limits are tested before the cast because converting a double outside the integer's
    // range is undefined in C++. So 3e9 gives 2147483647, and -2.9 gives -2.
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return static_cast<LONG>(-2147483647 - 1);
    return static_cast<LONG>(value);
}

double RealValue(double value) {
    return std::isfinite(value) ? value : 0;
}

// The sum buffer is still the accumulator's own: a failed monitored block
// around an averaging run may have released it.
bool AverageBufferOwned() {
    return gAverage.buffer && MemFind(gAverage.buffer, kMemMatchBoth) != kUnsetMark;
}

} // namespace

void FnSetDialogs(const QFnDialogs& dialogs) {
    gDialogs = dialogs;
}

// The first byte holds the length and the characters follow without a terminator, so the length
// must be passed on explicitly.
std::string FnShortText(const BYTE* shortText) {
    return std::string(reinterpret_cast<const char*>(shortText + 1), shortText[0]);
}

void FnSetShortText(BYTE* shortText, const std::string& text) {
    // The length has to fit one byte, so longer text is cut: 300 characters become 255. The target
    // needs room for 256 bytes.
    size_t length = text.size() > 255 ? 255 : text.size();
    shortText[0] = static_cast<BYTE>(length);
    std::memcpy(shortText + 1, text.data(), length);
}

LONG FnGetCount() {
    return kFnCount;
}

void FnGetDesc(LONG number, QFnDesc& desc) {
    desc.Number = number;
    // For an unknown number the name stays as the caller had it; just the number is filled in.
    if (ValidNumber(number))
        desc.Name = kNames[number - 1];
}

// Returns true at once for an effect without values, otherwise what the dialog answers. A null
// params gets a new record, which stays with the caller even when the dialog is declined, so it
// has to be released with FnFree in that case too.
bool FnDialog(LONG number, QFnParams*& params) {
    TraceScope trace("Impress.FnDialog");
    if (!ValidNumber(number))
        return false;
    bool isNew = false;
    if (!params) {
        _memalloc_(params, static_cast<LONG>(sizeof(QFnParams)), __LINE__, 0, "Impress.FnDialog.fnParams");
        if (!params)
            return false;
        std::memset(params, 0, sizeof(QFnParams));
        isNew = true;
    }
    QimgOpInfo info;
    ImgInfo(info, number);
    // FnRun reads this flag later to choose between working in the source and in the destination.
    // The data size grows by 8 bytes a value: 12 for one, 28 for three.
    params->InPlace = info.InPlace ? -1 : 0;
    params->DataSize = 4 + 8 * info.ParamCount;
    if (!HasDialog(number))
        return true;

    FnSetShortText(params->Text, std::string());
    QDlgData data;
    // The dialog gets a single range, that of the first parameter, for its values.
    data.Min = info.ParamCount > 0 ? info.Params[0][0] : 0;
    data.Max = info.ParamCount > 0 ? info.Params[0][1] : 0;
    // A new record holds zeros, so the dialog starts from the effect's defaults; an existing one
    // brings back the values chosen before.
    if (isNew) {
        data.Value1 = info.ParamCount > 0 ? info.Params[0][2] : 0;
        data.Value2 = info.ParamCount > 1 ? info.Params[1][2] : 0;
        data.Value3 = info.ParamCount > 2 ? info.Params[2][2] : 0;
    } else {
        data.Value1 = params->Value1;
        data.Value2 = params->Value2;
        data.Value3 = params->Value3;
    }
    data.SmallStep = 1;
    data.LargeStep = 10;
    data.Decimals = 0;
    QFnDesc desc;
    FnGetDesc(number, desc);
    data.Caption = desc.Name;

    data.Label1 = "Value";
    data.Label2 = "Value";
    switch (number) {
    case kFnAdjustRGB:
    case kFnBrightness:
    case kFnContrast:
    case kFnNoiseGaussian:
    case kFnNoiseInterference:
    case kFnNoiseUniform:
    case kFnSaturation:
        data.Label1 = "Percent";
        break;
    case kFnChaos:
    case kFnOilPainting:
        data.Label1 = "Radius in pixels";
        // A radius covers a short range of whole pixels, so the large step is as small as the
        // small one.
        data.LargeStep = data.SmallStep;
        break;
    case kFnDespeckle:
        data.Label1 = "Tolerance";
        break;
    case kFnHue:
        data.Label1 = "Degrees";
        break;
    case kFnPixelize:
        data.Label1 = "Block width in pixels";
        data.Label2 = "Block height in pixels";
        break;
    default:
        break;
    }
    // The range is added after the switch, so it follows whichever label was chosen there.
    data.Label1 += RangeText(number, info, 0);
    data.Label2 += RangeText(number, info, 1);
    // Gamma is the one effect with fractional values; its steps and decimals replace the
    // whole-number settings above and agree with Decimals.
    if (number == kFnGamma) {
        data.SmallStep = 0.01;
        data.LargeStep = 1;
        data.Decimals = 2;
    }

    QDlgProc dialog = DialogOf(number);
    // A dialog routine that was not installed counts as declined.
    bool result = dialog ? dialog(data) : false;
    if (number != kFnDeinterlace)
        FnSetShortText(params->Text, DescriptionText(number, data.Value1, data.Value2, data.Value3));
    // A declined dialog leaves the numbers in the record as they were.
    if (result) {
        params->Value1 = data.Value1;
        params->Value2 = data.Value2;
        params->Value3 = data.Value3;
    }
    return result;
}

// Rebuilds the description from the values already in the record, without asking the user.
void FnMakeStr(LONG number, QFnParams& params) {
    TraceScope trace("Impress.FnMakeStr");
    FnSetShortText(params.Text, DescriptionText(number, params.Value1, params.Value2, params.Value3));
}

// The image to use afterwards is passed back through result: the source itself for an in-place
// effect, otherwise the destination. It is set before the effect runs, so it also points to an
// image when the number is unknown and nothing is done.
void FnRun(LONG number, Qimg& source, Qimg& destination, const QFnParams& params, Qimg*& result) {
    Monitored("Impress.FnRun", [&] {
        Qimg& src = source;
        Qimg& dst = params.InPlace ? source : destination;
        result = &dst;
        // Values are stored as doubles, but most routines take integers. Converting up front lets
        // a damaged record reach them as a number in range.
        LONG i1 = IntValue(params.Value1);
        LONG i2 = IntValue(params.Value2);
        LONG i3 = IntValue(params.Value3);
        switch (number) {
        case kFnAdjustRGB:
            ImgAdjustRGB(src, dst, i1, i2, i3);
            break;
        case kFnBlur:
            ImgBlur(src, dst);
            break;
        case kFnBrightness:
            ImgBrightness(src, dst, i1, i2, i3);
            break;
        case kFnChaos:
            ImgChaos(src, dst, i1);
            break;
        case kFnContrast:
            ImgContrast(src, dst, i1, i2, i3);
            break;
        case kFnDeinterlace:
            ImgDeinterlace(src, dst, i1, i2);
            break;
        case kFnDespeckle:
            ImgDespeckle(src, dst, i1);
            break;
        case kFnEdgeEnhance:
            ImgEdgeEnhance(src, dst);
            break;
        case kFnEmboss:
            ImgEmboss(src, dst);
            break;
        case kFnEqualize:
            ImgEqualize(src, dst);
            break;
        case kFnFindEdges:
            ImgFindEdges(src, dst);
            break;
        case kFnFlipH:
            ImgFlipH(src, dst);
            break;
        case kFnFlipV:
            ImgFlipV(src, dst);
            break;
        case kFnGamma:
            // Gamma takes the doubles themselves, since truncation would turn 1.5 into 1; values
            // that are not finite are replaced by 0.
            ImgGamma(src, dst, RealValue(params.Value1), RealValue(params.Value2), RealValue(params.Value3));
            break;
        case kFnGrayscale:
            ImgGray(src, dst);
            break;
        case kFnHue:
            ImgHue(src, dst, i1);
            break;
        case kFnMirrorH:
            ImgMirrorH(src, dst);
            break;
        case kFnMirrorV:
            ImgMirrorV(src, dst);
            break;
        case kFnNegative:
            ImgNegative(src, dst);
            break;
        case kFnNoiseGaussian:
            ImgNoiseGaussian(src, dst, i1, i2, i3);
            break;
        case kFnNoiseInterference:
            ImgNoiseInterference(src, dst, i1);
            break;
        case kFnNoiseUniform:
            ImgNoiseUniform(src, dst, i1, i2, i3);
            break;
        case kFnOilPainting:
            ImgOilPainting(src, dst, i1);
            break;
        case kFnPixelize:
            ImgPixelize(src, dst, i1, i2);
            break;
        case kFnPosterize:
            ImgPosterize(src, dst, i1, i2, i3);
            break;
        case kFnSaturation:
            ImgSaturation(src, dst, i1);
            break;
        case kFnSharpen:
            ImgSharpen(src, dst);
            break;
        case kFnSoften:
            ImgSoften(src, dst);
            break;
        case kFnSolarize:
            ImgSolarize(src, dst, i1, i2, i3);
            break;
        case kFnSwapRB:
            ImgSwapRB(src, dst);
            break;
        case kFnTraceContour:
            ImgTraceContour(src, dst);
            break;
        default:
            break;
        }
    });
}

void FnCopy(QFnParams*& destination, const QFnParams& source) {
    TraceScope trace("Impress.FnCopy");
    _memalloc_(destination, static_cast<LONG>(sizeof(QFnParams)), __LINE__, 0, "Impress.FnCopy.dest");
    // The text is stored inside the record, so a plain byte copy duplicates it completely.
    if (destination)
        std::memcpy(destination, &source, sizeof(QFnParams));
}

void FnFree(QFnParams*& params) {
    TraceScope trace("Impress.FnFree");
    MemFree(params);
    // With the pointer cleared, a later FnDialog allocates a new record instead of using the
    // released one.
    params = nullptr;
}

void ImgAverageReset() {
    // A buffer that was already released elsewhere must not be freed again. The state is cleared
    // in either case, so the next image starts a new run and may have another size.
    if (AverageBufferOwned())
        MemFree(gAverage.buffer);
    gAverage = AverageRec{};
}

// The first image allocates the sums and fixes the size of the run. An image of another size or
// without pixels records an error and leaves the sums and the count unchanged.
void ImgAverage(const Qimg& image) {
    Monitored("Impress.ImgAverage", [&] {
        // This comes before the size check: once the buffer is lost the old size no longer binds,
        // and the current image begins a new run.
        if (gAverage.active && !AverageBufferOwned())
            gAverage = AverageRec{};
        if (gAverage.active && (image.Width != gAverage.width || image.Height != gAverage.height)) {
            ErrSet(kErrFamilyGeneral, 1, __LINE__);
            return;
        }
        if (!image.Pixels || image.Width <= 0 || image.Height <= 0) {
            ErrSet(kErrFamilyGeneral, 1, __LINE__);
            return;
        }
        if (!gAverage.active) {
            // Twelve bytes a pixel are three DWORD sums. The product is formed in 64 bits because
            // 20000 x 20000 pixels need 4800000000 bytes; the limit below then keeps the cast to
            // LONG within range.
            std::int64_t bytes = static_cast<std::int64_t>(image.Width) * image.Height * 12;
            if (bytes > 2000000000) {
                ErrSet(kErrFamilyMemory, 1, __LINE__);
                return;
            }
            _memalloc_(gAverage.buffer, static_cast<LONG>(bytes), __LINE__, 0,
                       "Impress.ImgAverage.AverageRec.buffer");
            std::memset(gAverage.buffer, 0, static_cast<size_t>(bytes));
            gAverage.count = 0;
            gAverage.active = true;
        }
        gAverage.width = image.Width;
        gAverage.height = image.Height;
        size_t pixels = static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height);
        // Pixels are read as one run without padding between rows. A DWORD sum has room for
        // 16843009 images of the full value 255.
        DWORD* sum = gAverage.buffer;
        const BYTE* p = image.Pixels;
        switch (image.BitsPerPixel) {
        case 8:
            for (size_t i = 0; i < pixels; ++i, sum += 3) {
                // A palette entry is three bytes in the order of the sums, so index 5 starts at
                // byte 15.
                const BYTE* e = image.Palette + 3 * p[i];
                sum[0] += e[0];
                sum[1] += e[1];
                sum[2] += e[2];
            }
            break;
        case 15:
        case 16:
            for (size_t i = 0; i < pixels; ++i, sum += 3) {
                // The low byte comes first. The fields are shifted up to 8-bit scale without
                // filling the low bits: 5 bits reach 31 << 3 = 248, and the 6-bit green of 16-bit
                // pixels reaches 63 << 2 = 252.
                unsigned v = p[2 * i] | (p[2 * i + 1] << 8);
                sum[0] += (v & 31) << 3;
                if (image.BitsPerPixel == 15) {
                    sum[1] += ((v >> 5) & 31) << 3;
                    sum[2] += ((v >> 10) & 31) << 3;
                } else {
                    sum[1] += ((v >> 5) & 63) << 2;
                    sum[2] += ((v >> 11) & 31) << 3;
                }
            }
            break;
        case 24:
        case 32: {
            // The stride is 3 or 4 bytes; at 32 bits the fourth byte is skipped.
            size_t bytes = static_cast<size_t>(image.BytesPerPixel);
            for (size_t i = 0; i < pixels; ++i, sum += 3, p += bytes) {
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
            }
            break;
        }
        default:
            break;
        }
        ++gAverage.count;
    });
}

// Reads the accumulator without changing it, so more images can be added afterwards and the
// average taken again.
void ImgAverageGet(Qimg& image) {
    Monitored("Impress.ImgAverageGet", [&] {
        if (gAverage.active && !AverageBufferOwned())
            gAverage = AverageRec{};
        if (!gAverage.active || gAverage.count == 0) {
            ErrSet(kErrFamilyImage, kErrMsgCode, __LINE__);
            return;
        }
        // The result has 24 bits whatever depth went in. Its bytes then lie in the same order as
        // the sums, so a single loop over width * height * 3 entries serves the three colours. The
        // division truncates: a sum of 301 over 2 images gives 150.
        _imgalloc_(image, gAverage.width, gAverage.height, "Impress.ImgAverageGet.imgResult", __LINE__, 24);
        size_t bytes = static_cast<size_t>(gAverage.width) * static_cast<size_t>(gAverage.height) * 3;
        for (size_t i = 0; i < bytes; ++i)
            image.Pixels[i] = static_cast<BYTE>(gAverage.buffer[i] / gAverage.count);
    });
}

} // namespace framemill
