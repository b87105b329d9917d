#pragma once
// An object key: at one time of the document (0..1) it fixes the position
// along the object's route (len, 0..1), a scale and a rotation of the
// object's time-0 geometry, a fade percentage and a complete style. The
// scale and rotation are always relative to the geometry at time 0; the
// angle is in radians, as the path engine's rotation record takes it.
//
// The record (Serialize), 8772 bytes: double time, double len, double cx,
// double cy, double angle, DWORD fade, then the 8728 raw style bytes.
// Sequences of object keys are stored as the class library's object array
// under the class name "CzKeyParam", schema 0.

#include "vector/paths/CSized.h"
#include "vector/paths/objects/CzMotionKey.h"
#include "vector/render/CzStyle.h"

// Bytes of a key record after its class tag.
constexpr int KEYPARAM_RECORD_SIZE = 8772;

class KN_EXPORT CzKeyParam : public CzMotionKey {
    DECLARE_SERIAL(CzKeyParam)
public:
    // Time and len are taken only when each lies in 0..1 (else 0); size
    // 1.0 x 1.0, angle 0, fade 0, the default style.
    CzKeyParam(double time = 0.0, double len = 0.0);
    ~CzKeyParam() override = default;

    void Serialize(CArchive& ar) override;

    // This key becomes the key at t between a and b: time and len as the
    // base class gives them, size and angle linear in the time ratio, the
    // fade rounded half away from zero, the style in between. fnVerify().
    // The size, angle, fade and style of a key of another class count as a
    // default key's.
    int fnGetInBetween(double t, const CzMotionKey* a, const CzMotionKey* b) override;
    // A new default key.
    CzMotionKey* fnCreateKey() const override;
    // Copies time, len, size, angle, fade and the whole style (of a key of
    // another class only time and len, the rest becoming the defaults but
    // the style); fnVerify().
    int fnCopyKey(const CzMotionKey* k) override;
    // Time and len in 0..1, fade in 0..100 and a style that verifies.
    int fnVerify() const override;

    // Time 0, len 0, size 1.0 x 1.0, angle 0, fade 0 and a copy of the style.
    void fnInit(const CzStyle& style);

    CSized fnGetSize() const { return m_Size; }
    void fnSetSize(CSized size) { m_Size = size; }
    double fnGetAngle() const { return m_dAngle; }
    void fnSetAngle(double angle) { m_dAngle = angle; }
    int fnGetFade() const { return m_nFade; }
    void fnSetFade(int fade) { m_nFade = fade; }
    CzStyle* fnGetStyle() { return &m_Style; }
    const CzStyle* fnGetStyle() const { return &m_Style; }
    // Copies the chosen parts (STYLE_* bits) of a style into the key's.
    void fnSetStyle(const CzStyle* pStyle, int mask);

    // The fade between two fades at the time ratio r: a when both are equal,
    // else a + r (b - a) rounded half away from zero.
    static int fnFadeBetween(double r, int a, int b);

protected:
    CSized m_Size;
    double m_dAngle;
    int m_nFade;
    CzStyle m_Style;
};
