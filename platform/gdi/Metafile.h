#pragma once
// Enhanced and old-style (Windows) metafiles: loading with every count and
// size checked, enumeration and playback onto a device context, and the
// translation of a Windows metafile into an enhanced one.
//
// Playback keeps the DC state the records set (objects of the handle
// table, saved states, mapping, world transform, fill mode, arc direction,
// current position, ROP2, colours, path brackets) and draws the geometric
// records with the selected pen and brush. Text, bitmap, clip and palette
// records are skipped.

#include <cstddef>

#include "platform/gdi/GdiTypes.h"

// ---- enhanced metafiles ------------------------------------------------------------

#define ENHMETA_SIGNATURE 0x464D4520

#define EMR_HEADER 1
#define EMR_POLYBEZIER 2
#define EMR_POLYGON 3
#define EMR_POLYLINE 4
#define EMR_POLYBEZIERTO 5
#define EMR_POLYLINETO 6
#define EMR_POLYPOLYLINE 7
#define EMR_POLYPOLYGON 8
#define EMR_SETWINDOWEXTEX 9
#define EMR_SETWINDOWORGEX 10
#define EMR_SETVIEWPORTEXTEX 11
#define EMR_SETVIEWPORTORGEX 12
#define EMR_SETBRUSHORGEX 13
#define EMR_EOF 14
#define EMR_SETPIXELV 15
#define EMR_SETMAPPERFLAGS 16
#define EMR_SETMAPMODE 17
#define EMR_SETBKMODE 18
#define EMR_SETPOLYFILLMODE 19
#define EMR_SETROP2 20
#define EMR_SETSTRETCHBLTMODE 21
#define EMR_SETTEXTALIGN 22
#define EMR_SETCOLORADJUSTMENT 23
#define EMR_SETTEXTCOLOR 24
#define EMR_SETBKCOLOR 25
#define EMR_OFFSETCLIPRGN 26
#define EMR_MOVETOEX 27
#define EMR_SETMETARGN 28
#define EMR_EXCLUDECLIPRECT 29
#define EMR_INTERSECTCLIPRECT 30
#define EMR_SCALEVIEWPORTEXTEX 31
#define EMR_SCALEWINDOWEXTEX 32
#define EMR_SAVEDC 33
#define EMR_RESTOREDC 34
#define EMR_SETWORLDTRANSFORM 35
#define EMR_MODIFYWORLDTRANSFORM 36
#define EMR_SELECTOBJECT 37
#define EMR_CREATEPEN 38
#define EMR_CREATEBRUSHINDIRECT 39
#define EMR_DELETEOBJECT 40
#define EMR_ANGLEARC 41
#define EMR_ELLIPSE 42
#define EMR_RECTANGLE 43
#define EMR_ROUNDRECT 44
#define EMR_ARC 45
#define EMR_CHORD 46
#define EMR_PIE 47
#define EMR_SELECTPALETTE 48
#define EMR_CREATEPALETTE 49
#define EMR_SETPALETTEENTRIES 50
#define EMR_RESIZEPALETTE 51
#define EMR_REALIZEPALETTE 52
#define EMR_EXTFLOODFILL 53
#define EMR_LINETO 54
#define EMR_ARCTO 55
#define EMR_POLYDRAW 56
#define EMR_SETARCDIRECTION 57
#define EMR_SETMITERLIMIT 58
#define EMR_BEGINPATH 59
#define EMR_ENDPATH 60
#define EMR_CLOSEFIGURE 61
#define EMR_FILLPATH 62
#define EMR_STROKEANDFILLPATH 63
#define EMR_STROKEPATH 64
#define EMR_FLATTENPATH 65
#define EMR_WIDENPATH 66
#define EMR_SELECTCLIPPATH 67
#define EMR_ABORTPATH 68
#define EMR_GDICOMMENT 70
#define EMR_FILLRGN 71
#define EMR_FRAMERGN 72
#define EMR_INVERTRGN 73
#define EMR_PAINTRGN 74
#define EMR_EXTSELECTCLIPRGN 75
#define EMR_BITBLT 76
#define EMR_STRETCHBLT 77
#define EMR_MASKBLT 78
#define EMR_PLGBLT 79
#define EMR_SETDIBITSTODEVICE 80
#define EMR_STRETCHDIBITS 81
#define EMR_EXTCREATEFONTINDIRECTW 82
#define EMR_EXTTEXTOUTA 83
#define EMR_EXTTEXTOUTW 84
#define EMR_POLYBEZIER16 85
#define EMR_POLYGON16 86
#define EMR_POLYLINE16 87
#define EMR_POLYBEZIERTO16 88
#define EMR_POLYLINETO16 89
#define EMR_POLYPOLYLINE16 90
#define EMR_POLYPOLYGON16 91
#define EMR_POLYDRAW16 92
#define EMR_CREATEMONOBRUSH 93
#define EMR_CREATEDIBPATTERNBRUSHPT 94
#define EMR_EXTCREATEPEN 95

typedef struct tagENHMETAHEADER {
    DWORD iType; // EMR_HEADER
    DWORD nSize; // bytes of the header record
    RECT rclBounds;     // device units
    RECT rclFrame;      // 0.01 millimetres
    DWORD dSignature;   // ENHMETA_SIGNATURE
    DWORD nVersion;     // 0x10000
    DWORD nBytes;       // the whole metafile
    DWORD nRecords;
    WORD nHandles;      // handle table entries, entry 0 included
    WORD sReserved;
    DWORD nDescription; // WCHARs
    DWORD offDescription;
    DWORD nPalEntries;
    SIZE szlDevice;      // reference device, pixels
    SIZE szlMillimeters; // reference device, millimetres
} ENHMETAHEADER, *LPENHMETAHEADER;
static_assert(sizeof(ENHMETAHEADER) == 88, "ENHMETAHEADER is 88 bytes");

typedef struct tagENHMETARECORD {
    DWORD iType;
    DWORD nSize; // bytes, a multiple of 4
    DWORD dParm[1];
} ENHMETARECORD, *LPENHMETARECORD;

typedef struct tagHANDLETABLE {
    HGDIOBJ objectHandle[1];
} HANDLETABLE, *LPHANDLETABLE;

// Nonzero goes on.
typedef int(CALLBACK* ENHMFENUMPROC)(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles,
                                     LPARAM data);

// Loading refuses (null) anything but a metafile whose header is type 1
// with the signature, whose nBytes lies within the data, whose records are
// each at least 8 bytes, a multiple of 4 and within nBytes, the last one
// EMR_EOF. A handle count of 0 (no objects) reads as a table of slot 0.
KN_EXPORT HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* bits);
KN_EXPORT HENHMETAFILE GetEnhMetaFileA(LPCSTR path);
inline HENHMETAFILE GetEnhMetaFile(LPCSTR path) {
    return GetEnhMetaFileA(path);
}
// The bytes (nBytes of them) when `bits` is null, else copies at most
// `size` bytes; 0 for a bad handle.
KN_EXPORT UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* bits);
// The header's size when `header` is null, else copies at most `size` bytes.
KN_EXPORT UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
KN_EXPORT BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);

// Calls the procedure for every record. The DC's state is saved first and
// restored after; the header's frame is mapped onto the rectangle (with a
// DC, when a rectangle is given). The handle table lives for the
// enumeration: entry 0 is the metafile, the others the objects the
// records create, deleted at the end. FALSE when the procedure answered 0.
KN_EXPORT BOOL EnumEnhMetaFile(HDC dc, HENHMETAFILE metafile, ENHMFENUMPROC proc, LPVOID data,
                               const RECT* rect);
// Plays one record on the DC; objects go into the table below `handles`,
// stock objects are named by 0x80000000 | index. Indexes outside the table,
// counts beyond the record and unknown records change nothing (FALSE).
KN_EXPORT BOOL PlayEnhMetaFileRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, UINT handles);
KN_EXPORT BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect);

// ---- Windows metafiles -------------------------------------------------------------

#define META_EOF 0x0000
#define META_SAVEDC 0x001E
#define META_REALIZEPALETTE 0x0035
#define META_SETPALENTRIES 0x0037
#define META_CREATEPALETTE 0x00F7
#define META_SETBKMODE 0x0102
#define META_SETMAPMODE 0x0103
#define META_SETROP2 0x0104
#define META_SETRELABS 0x0105
#define META_SETPOLYFILLMODE 0x0106
#define META_SETSTRETCHBLTMODE 0x0107
#define META_SETTEXTCHAREXTRA 0x0108
#define META_RESTOREDC 0x0127
#define META_INVERTREGION 0x012A
#define META_PAINTREGION 0x012B
#define META_SELECTCLIPREGION 0x012C
#define META_SELECTOBJECT 0x012D
#define META_SETTEXTALIGN 0x012E
#define META_RESIZEPALETTE 0x0139
#define META_DIBCREATEPATTERNBRUSH 0x0142
#define META_SETLAYOUT 0x0149
#define META_DELETEOBJECT 0x01F0
#define META_CREATEPATTERNBRUSH 0x01F9
#define META_SETBKCOLOR 0x0201
#define META_SETTEXTCOLOR 0x0209
#define META_SETTEXTJUSTIFICATION 0x020A
#define META_SETWINDOWORG 0x020B
#define META_SETWINDOWEXT 0x020C
#define META_SETVIEWPORTORG 0x020D
#define META_SETVIEWPORTEXT 0x020E
#define META_OFFSETWINDOWORG 0x020F
#define META_OFFSETVIEWPORTORG 0x0211
#define META_LINETO 0x0213
#define META_MOVETO 0x0214
#define META_OFFSETCLIPRGN 0x0220
#define META_FILLREGION 0x0228
#define META_SETMAPPERFLAGS 0x0231
#define META_SELECTPALETTE 0x0234
#define META_CREATEPENINDIRECT 0x02FA
#define META_CREATEFONTINDIRECT 0x02FB
#define META_CREATEBRUSHINDIRECT 0x02FC
#define META_POLYGON 0x0324
#define META_POLYLINE 0x0325
#define META_SCALEWINDOWEXT 0x0410
#define META_SCALEVIEWPORTEXT 0x0412
#define META_EXCLUDECLIPRECT 0x0415
#define META_INTERSECTCLIPRECT 0x0416
#define META_ELLIPSE 0x0418
#define META_FLOODFILL 0x0419
#define META_RECTANGLE 0x041B
#define META_SETPIXEL 0x041F
#define META_FRAMEREGION 0x0429
#define META_ANIMATEPALETTE 0x0436
#define META_TEXTOUT 0x0521
#define META_POLYPOLYGON 0x0538
#define META_EXTFLOODFILL 0x0548
#define META_ROUNDRECT 0x061C
#define META_PATBLT 0x061D
#define META_ESCAPE 0x0626
#define META_CREATEREGION 0x06FF
#define META_ARC 0x0817
#define META_PIE 0x081A
#define META_CHORD 0x0830
#define META_BITBLT 0x0922
#define META_DIBBITBLT 0x0940
#define META_EXTTEXTOUT 0x0A32
#define META_STRETCHBLT 0x0B23
#define META_DIBSTRETCHBLT 0x0B41
#define META_SETDIBTODEV 0x0D33
#define META_STRETCHDIB 0x0F43

#pragma pack(push, 2)
typedef struct tagMETAHEADER {
    WORD mtType;       // 1 in memory, 2 on disk
    WORD mtHeaderSize; // words: 9
    WORD mtVersion;    // 0x100 or 0x300
    DWORD mtSize;      // words of the whole metafile
    WORD mtNoObjects;  // object table slots
    DWORD mtMaxRecord; // words of the largest record
    WORD mtNoParameters;
} METAHEADER, *LPMETAHEADER;
#pragma pack(pop)
static_assert(sizeof(METAHEADER) == 18, "METAHEADER is 18 bytes");

typedef struct tagMETARECORD {
    DWORD rdSize; // words, these 3 included
    WORD rdFunction;
    WORD rdParm[1];
} METARECORD, *LPMETARECORD;

typedef struct tagMETAFILEPICT {
    LONG mm;
    LONG xExt; // 0.01 mm, or for MM_ISOTROPIC/MM_ANISOTROPIC a suggested size (negative: aspect only)
    LONG yExt;
    HMETAFILE hMF;
} METAFILEPICT, *LPMETAFILEPICT;

// Refuses (null) anything but a METAHEADER of type 1 or 2, 9 words, version
// 0x100 or 0x300, whose size in words fits the bytes, with every record at
// least 3 words and inside the size.
KN_EXPORT HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* bits);
// The metafile's bytes when `bits` is null, else copies them when `size`
// holds them all; 0 otherwise.
KN_EXPORT UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID bits);
KN_EXPORT BOOL DeleteMetaFile(HMETAFILE metafile);
// Translates a Windows metafile's bytes record by record into an enhanced
// metafile: the header, EMR_SETMAPMODE with the picture's mode (MM_ANISOTROPIC
// without a picture), the counterpart of every geometric, object, state,
// mapping and colour record in order, then EMR_EOF. A Windows object takes the
// lowest free slot of its table; objects without a counterpart (fonts,
// palettes, regions, pattern brushes) take theirs as placeholders. Text and
// bitmap records are dropped. Null for a metafile that does not load, an
// object with no free slot, or a selection or deletion past the table.
KN_EXPORT HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* bits, HDC refDC, const METAFILEPICT* picture);
