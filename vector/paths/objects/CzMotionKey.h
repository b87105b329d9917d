#pragma once
// A key of a motion: it pins a time of the object's life (0 its first
// frame, 1 its last) to a distance along its route (0 the route's first
// node, 1 its end). Both values stay within 0..1: setters ignore values
// outside. Derived key classes of the object model add their own fields and
// override the virtual members; every key class is serial, so a sequence
// archives keys of any registered key class.

#include "platform/base/Export.h"
#include "platform/mfc/CObject.h"

class KN_EXPORT CzMotionKey : public CObject {
    DECLARE_SERIAL(CzMotionKey)
public:
    // Each value is stored only when it lies within 0..1; otherwise that
    // field is 0.
    CzMotionKey(double t = 0.0, double len = 0.0);
    ~CzMotionKey() override = default;

    // The 16-byte record: time, then distance (IEEE doubles); read back
    // without range checks.
    void Serialize(CArchive& ar) override;

    // This key becomes the key at time t between a and b: the time when it
    // lies within 0..1, the distance interpolated linearly by time. 1 when
    // the result verifies; 0 for a null a or b (error 3200).
    virtual int fnGetInBetween(double t, const CzMotionKey* a, const CzMotionKey* b);
    // A new default key of this key's own class.
    virtual CzMotionKey* fnCreateKey() const;
    // Copies each field of k that lies within 0..1; then fnVerify(). 0 for a
    // null k (error 3200).
    virtual int fnCopyKey(const CzMotionKey* k);
    // 1 when time and distance both lie within 0..1.
    virtual int fnVerify() const;

    double fnGetTime() const { return m_dTime; }
    double fnGetLen() const { return m_dLen; }
    void fnSetTime(double t);
    void fnSetLen(double len);

protected:
    double m_dTime;
    double m_dLen;
};
