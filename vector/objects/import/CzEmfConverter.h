#pragma once
// The conversion of an enhanced metafile into shape objects: the metafile
// is played record by record on a small memory DC, which keeps the drawing
// state; the geometric records become objects with the style of the pen and
// brush selected at that moment.

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "vector/objects/CvxObjs.h"
#include "vector/objects/import/MetafileImport.h"
#include "vector/paths/objects/CzPaths.h"
#include "vector/render/CzStyleRef.h"

class CzEmfConverter {
public:
    CzEmfConverter();
    virtual ~CzEmfConverter();
    // A point from a packed pair of signed 16-bit values, and from x, y.
    virtual CPointd fnPoint16(const BYTE* p) const;
    virtual CPointd fnPoint(LONG x, LONG y) const;

    // The record callback of the enumeration.
    static int CALLBACK fnEnumProc(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles,
                                   LPARAM data);

    CvxObjs* objs = nullptr;
    CzPaths* figures = nullptr; // open bracket: its finished figures
    CzPath* figure = nullptr;   // open bracket: the figure being drawn
    CzStyle style;
    // The records the last objects took, with their fill and with it off:
    // objects drawn with the same pen and brush share one record.
    CzStyleRef objectStyle[2];
    std::string plugInPath;
    double scaleX = 1.0, scaleY = 1.0;
    int mapMode = MM_TEXT;
    int flipX = 0, flipY = 0;
    ZVXIMPORTPROC progressProc = nullptr;
    int recordCount = 0;
    int progressValue = 0;
    int cancelled = 0;
    int ok = 1;

    // The style from a pen, a brush or a stock object selected into the DC.
    void fnPenToStyle(HDC dc, HGDIOBJ pen);
    void fnBrushToStyle(HDC dc, HGDIOBJ brush);
    void fnStockToStyle(HDC dc, DWORD index);
    // The initial style on top of the record's defaults.
    void fnInitStyle(HDC dc);

private:
    int fnRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, UINT handles);
    int fnProgress(int message, DWORD value);
    // Outside a bracket a new object with the paths (the list emptied), else
    // they join the bracket. False when memory ran out.
    bool fnAddObject(CzPaths& paths, bool fillOff);
    bool fnCloseBracket(bool keep);
    void fnEndPathBracket();
    double fnOnePixel(HDC dc) const;
};

// Converts an enhanced metafile into a new list fitted to the frame: 1 with
// the list in out (the caller owns it), 0 failure, -1 cancelled.
KN_EXPORT int zfnConvertEnhMetaFile(HENHMETAFILE metafile, int frameWidth, int frameHeight, CvxObjs*& out,
                                    ZVXIMPORTPROC proc);
