#pragma once
// What the views, records and commands ask of the Object Style panel: the
// style it shows (loaded from an object or the default style) and the undo
// record of a style change. The panel of the main frame registers itself;
// without one (headless runs of the view alone) a program-wide one answers.

#include "platform/base/Types.h"
#include "vector/render/CzStyle.h"

class CvxObj;
class CVxUndo;
class CVxView;

class CObjStyleCore {
public:
    CObjStyleCore();
    virtual ~CObjStyleCore();
    // Loads m_style from the object at its own time (the default object
    // style without one); the pages are editable when the object is at time
    // 0 or has a key there, and bEnable allows. FALSE (shown) when the key
    // at that time cannot be read.
    virtual BOOL fnLoadStyle(CvxObj* pObj, BOOL bEnable);
    // The record of a style change of the selection: CSetStyleUndo (20201)
    // for the style and mask. Null after running out of memory (1001,
    // module 16044, function 0, place 1 recorded).
    virtual CVxUndo* fnCreateStyleUndo(const CzStyle* pStyle, int nMask);
    // With the Undo preference on, the record of a style change handed to
    // the view's document's manager in force (named nNameId when given).
    // FALSE when it cannot be made (the error shown) or is refused: the
    // caller then changes nothing.
    BOOL fnRecordStyleChange(CVxView* pView, const CzStyle* pStyle, int nMask, UINT nNameId = 0);
    // Sets a colour of the style shown (0 fill, 1 line, 2 the current
    // shadow kind's) and applies it; FALSE without a panel that edits.
    virtual BOOL fnSetColor(int /*nTarget*/, COLORREF /*colour*/) { return FALSE; }

    CzStyle m_style;
    BOOL m_bEditable = TRUE;
    BOOL m_bEnabled = TRUE;
    // The object last loaded (null: the default style) and how many loads
    // ran, for the bars and tests.
    CvxObj* m_pLoaded = nullptr;
    int m_nLoads = 0;
};

// The panel in force; never null.
CObjStyleCore* VxStylePanel();
void VxSetStylePanel(CObjStyleCore* pPanel);
