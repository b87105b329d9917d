/*
 * Compares, checks and blends colour settings in which a type number selects the one payload that
 * counts. The composite colours look at that number first and pass the work to the matching
 * payload. A blend overwrites the object it is called on: at or beyond either end the payload is
 * copied whole, and in between it is derived from both sources. Gradient, texture and palette
 * results then go through the zurVerify functions, copied ends included.
 */
#include "vector/render/CzColors.h"

#include <cstring>

#include "vector/render/StyleMath.h"

bool CzGradient::operator==(const CzGradient& other) const {
    // Equality is bytewise, so two blocks match only if every byte does, any padding included.
    return std::memcmp(&m_GradOption, &other.m_GradOption, sizeof m_GradOption) == 0;
}

bool CzTexture::operator==(const CzTexture& other) const {
    return std::memcmp(&m_TextureOption, &other.m_TextureOption, sizeof m_TextureOption) == 0;
}

bool CzPalette::operator==(const CzPalette& other) const {
    return m_nApplyMode == other.m_nApplyMode &&
           std::memcmp(&m_GradOption, &other.m_GradOption, sizeof m_GradOption) == 0;
}

bool CzColor::operator==(const CzColor& other) const {
    // Only the payload named by the type is compared, so leftovers in the others don't matter. A
    // type outside 0 to 4 is unequal even to itself.
    if (m_nType != other.m_nType)
        return false;
    switch (m_nType) {
    case 0: // none
        return true;
    case 1: // pure colour
        return m_PureColor == other.m_PureColor;
    case 2: // gradient
        return m_Gradient == other.m_Gradient;
    case 3: // texture
        return m_Texture == other.m_Texture;
    case 4: // palette
        return m_Palette == other.m_Palette;
    default:
        return false;
    }
}

bool CzFillColor::operator==(const CzFillColor& other) const {
    if (m_nType != other.m_nType)
        return false;
    switch (m_nType) {
    case 0: // none
        return true;
    case 1: // pure colour
        return m_PureColor == other.m_PureColor;
    case 2: // gradient
        return m_Gradient == other.m_Gradient;
    case 3: // texture
        return m_Texture == other.m_Texture;
    // Type 4 lands here: a fill has no palette case, so two such fills compare unequal.
    default:
        return false;
    }
}

bool CzLineColor::operator==(const CzLineColor& other) const {
    if (m_nType != other.m_nType)
        return false;
    switch (m_nType) {
    case 0: // none
        return true;
    case 1: // pure colour
        return m_PureColor == other.m_PureColor;
    case 4: // palette
        return m_Palette == other.m_Palette;
    // Types 2 and 3 land here and compare unequal, as a line handles only pure colours and
    // palettes.
    default:
        return false;
    }
}

namespace {

// The engine's range of derivation positions.
constexpr int kDeriveRange = 999999999;

// Turns a fraction into a whole-number position from 0 to kDeriveRange, which fits a 32-bit int.
// For t = 0.25 the product 249999999.75 becomes 250000000.
int DerivePosition(double t) {
    return static_cast<int>(vecrender::RoundHalfAway(t * kDeriveRange));
}

} // namespace

int CzPureColor::fnGetInBetween(double t, const CzPureColor* a, const CzPureColor* b) {
    if (t <= 0.0) {
        *this = *a;
        return 1;
    }
    if (t >= 1.0) {
        *this = *b;
        return 1;
    }
    // Both colours are read before m_crColor is written, so the result may be the same object as a
    // or b.
    const COLORREF ca = a->m_crColor, cb = b->m_crColor;
    const int red = vecrender::InBetweenInt(GetRValue(ca), GetRValue(cb), t);
    const int green = vecrender::InBetweenInt(GetGValue(ca), GetGValue(cb), t);
    const int blue = vecrender::InBetweenInt(GetBValue(ca), GetBValue(cb), t);
    m_crColor = RGB(red, green, blue);
    return 1;
}

int CzGradient::fnGetInBetween(double t, const CzGradient* a, const CzGradient* b) {
    if (t <= 0.0)
        *this = *a;
    else if (t >= 1.0)
        *this = *b;
    else
        zurDeriveGradOption(&a->m_GradOption, &b->m_GradOption, &m_GradOption, 0, kDeriveRange,
                            DerivePosition(t));
    // Runs for the copied ends too, so even at t = 0 the result is a's block after verification.
    zurVerifyGradOption(&m_GradOption);
    return 1;
}

int CzTexture::fnVerify() {
    zurVerifyTextureOption(&m_TextureOption);
    return 1;
}

int CzTexture::fnGetInBetween(double t, const CzTexture* a, const CzTexture* b) {
    if (t <= 0.0)
        *this = *a;
    else if (t >= 1.0)
        *this = *b;
    else
        zurDeriveTextureOption(&a->m_TextureOption, &b->m_TextureOption, &m_TextureOption, 0, kDeriveRange,
                               DerivePosition(t));
    return fnVerify();
}

int CzPalette::fnVerify() {
    zurVerifyGradOption(&m_GradOption);
    return 1;
}

int CzPalette::fnGetInBetween(double t, const CzPalette* a, const CzPalette* b) {
    if (t <= 0.0) {
        *this = *a;
    } else if (t >= 1.0) {
        *this = *b;
    } else {
        // The mode is not blended: it stays a's for every t below 1 and becomes b's with the whole
        // copy at t = 1.
        m_nApplyMode = a->m_nApplyMode;
        zurDeriveGradOption(&a->m_GradOption, &b->m_GradOption, &m_GradOption, 0, kDeriveRange,
                            DerivePosition(t));
    }
    return fnVerify();
}

int CzColor::fnVerify() {
    switch (m_nType) {
    case 2: // the gradient block is checked as a palette's ramp is
        zurVerifyGradOption(&m_Gradient.m_GradOption);
        return 1;
    case 3:
        return m_Texture.fnVerify();
    case 4:
        return m_Palette.fnVerify();
    default:
        // Types 0 and 1 have no block to verify and pass; a type above 4 answers 0.
        return m_nType <= 1 ? 1 : 0;
    }
}

// Starts as a full copy of a, then blends only the active payload, so the other members remain a's
// even at t = 1. That copy comes before b is read, so the result must not be the same object as b.
int CzColor::fnGetInBetween(double t, const CzColor* a, const CzColor* b) {
    *this = *a;
    // Unlike types have no common payload to blend: the result stays a for every t, 1 included,
    // and the call still answers 1.
    if (a->m_nType != b->m_nType)
        return 1;
    switch (m_nType) {
    case 1:
        return m_PureColor.fnGetInBetween(t, &a->m_PureColor, &b->m_PureColor);
    case 2:
        return m_Gradient.fnGetInBetween(t, &a->m_Gradient, &b->m_Gradient);
    case 3:
        return m_Texture.fnGetInBetween(t, &a->m_Texture, &b->m_Texture);
    case 4:
        return m_Palette.fnGetInBetween(t, &a->m_Palette, &b->m_Palette);
    default:
        return 1;
    }
}

int CzFillColor::fnVerify() {
    switch (m_nType) {
    case 2: // the gradient block is checked as a palette's ramp is
        zurVerifyGradOption(&m_Gradient.m_GradOption);
        return 1;
    case 3:
        return m_Texture.fnVerify();
    default:
        // Type 4 answers 0 here, although CzColor accepts it.
        return m_nType <= 1 ? 1 : 0;
    }
}

int CzFillColor::fnGetInBetween(double t, const CzFillColor* a, const CzFillColor* b) {
    *this = *a;
    if (a->m_nType != b->m_nType)
        return 1;
    switch (m_nType) {
    case 1:
        return m_PureColor.fnGetInBetween(t, &a->m_PureColor, &b->m_PureColor);
    case 2:
        return m_Gradient.fnGetInBetween(t, &a->m_Gradient, &b->m_Gradient);
    case 3:
        return m_Texture.fnGetInBetween(t, &a->m_Texture, &b->m_Texture);
    // Type 0 needs no blending, so the copy of a is already the result.
    default:
        return 1;
    }
}

int CzLineColor::fnVerify() {
    if (m_nType == 4)
        return m_Palette.fnVerify();
    // With palettes handled above, just types 0 and 1 pass; 2 and 3 answer 0.
    return m_nType <= 1 ? 1 : 0;
}

// Follows the same copy-first order as the other composites, so b must be a separate object here
// too.
int CzLineColor::fnGetInBetween(double t, const CzLineColor* a, const CzLineColor* b) {
    *this = *a;
    if (a->m_nType != b->m_nType)
        return 1;
    switch (m_nType) {
    case 1:
        return m_PureColor.fnGetInBetween(t, &a->m_PureColor, &b->m_PureColor);
    case 4:
        return m_Palette.fnGetInBetween(t, &a->m_Palette, &b->m_Palette);
    default:
        return 1;
    }
}
