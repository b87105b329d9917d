#pragma once
// The module's pool of fonts: an array of font objects, each description
// realised once (CFontObj.h). The module makes one pool when it is loaded
// and deletes it, with every font object still in it, when it is unloaded;
// all registrations go to that pool. A font object leaves the pool, and is
// deleted, when its last reference is released.
//
// Two descriptions are one font when they are equal as CzFont::operator==
// has it (LOGFONT height, charset and pitch take no part).
//
// Errors go to the suite's error record, module 19341: function 0 (register
// by description) point 0: 19001 a pooled font without outline metrics,
// 1: 1001 no new object, 2: 1001 no GDI font, 3: 19001 the face was
// substituted, 4: 1001 no design-height font, 5: 1001 not every kerning pair
// read, 6: 1001 the array cannot grow; function 2 point 0: 3200 a null
// object released; function 3: 1001 no pool at load; function 4 (outline
// metrics): 0 3200 no DC, 1 19001 not an outline font, 2 1001 no block,
// 3 1001 not read; function 6: 1001 no desktop DC.

#include "platform/mfc/Arrays.h"
#include "vector/objects/text/CFontObj.h"

class CArchive;
class CDC;

class KN_EXPORT CFontPool : public CPtrArray {
    DECLARE_DYNAMIC(CFontPool)
public:
    CFontPool() = default;
    // Deletes every font object still pooled.
    ~CFontPool() override;

    // Registers a description for the DC (a desktop DC for null): 1 with
    // outline metrics, 2 without them (not an outline font, or another face
    // stood in), each adding a reference to the pooled object that out
    // receives; 0 on failure, out null.
    int fnRegister(const CzFont& font, CFontObj*& pOut, CDC* pDC);
    // One more reference to a pooled object (nothing for null); the object.
    CFontObj* fnRegister(CFontObj* pObj);
    // The first pooled object of an equal description, or null.
    CFontObj* fnIsRegister(const CzFont& font) const;
    // Releases one reference of the object, or of the first object of an
    // equal description: 1 when found, 0 when not.
    int fnUnregister(CFontObj* pObj);
    int fnUnregister(const CzFont& font);

    int fnGetFontNo() const { return static_cast<int>(GetSize()); }
    // The memory exception for an index outside the pool.
    CFontObj* fnGetFontObj(int i) const;

private:
    // Releases the pooled object at i.
    void Release(int i);
};

// The module's pool.
KN_EXPORT CFontPool* gfnGetFontPool();
// One more reference to a pooled object; the object.
KN_EXPORT CFontObj* gfnRegisterFont(CFontObj* pObj);
KN_EXPORT int gfnUnregisterFont1(CFontObj* pObj);
KN_EXPORT int gfnUnregisterFont2(const CzFont& font);
// The document's font table: DWORD number of pooled objects, then for
// each, in pool order, DWORD font number and the face name as an archive
// string. Always 1.
KN_EXPORT int gfnOutputFontTbl(CArchive& ar);
