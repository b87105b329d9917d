#pragma once
// Inside the image-sequence plug-in: the private save block and the rules
// of the save options, shared by the saving entries and the save page.

#include "media/vio/imgseqio/ImgSeq.h"

namespace imgseq {

// The private save block of a VIOSAVEINFO. Its packed form is 660 bytes:
// the header, seven pointer slots written as zero, then the positions,
// the bits and the alpha flag at their places.
struct SaveBlock {
    ZisHeader header{};
    BITMAPINFOHEADER* thumbHeader = nullptr;
    BYTE** rows = nullptr;
    BYTE** thumbRows = nullptr;
    BYTE** alphaRows = nullptr;
    BYTE* lastRow = nullptr;
    BITMAPINFOHEADER* thumbnail = nullptr;
    HGLOBAL params = nullptr; // the image writer's file-data block
    WORD formatPos = 0;       // in the savable list
    WORD typePos = 0;         // in the format's data-type list
    WORD outBits = 24;        // 8, 16 or 24
    DWORD alpha = 0;          // 1: store an alpha channel
};
constexpr int kPackedSaveBlock = 660;

// The type bits of the savable format at `pos`, in list order.
std::vector<int> TypeList(int pos);
// Output bits of list position p for a type mask.
int OutBitsOf(int mask, int p);
// Whether the type at p of the format at pos can carry alpha.
bool AlphaPossible(int pos, int p);
// The savable position of a format extension, 0 when none matches.
int SavablePosition(const std::string& ext);
// The extension of the savable format at pos.
std::string SavableExtension(int pos);

// Sets the image writer's format, bits and data type from the block (the
// block is made when missing); false when memory is short.
bool RefreshParams(SaveBlock& block, const VIOSAVEINFO& info);
void FreeParams(SaveBlock& block);

SaveBlock* BlockOf(LPVIOSAVEINFO info);

// The save page's procedure.
INT_PTR CALLBACK SavePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// The copy of the block the page restores on Cancel.
SaveBlock& PageUndoCopy();

} // namespace imgseq
