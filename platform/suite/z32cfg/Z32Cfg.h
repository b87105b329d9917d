#pragma once
// The suite's configuration library. Its functions are known to the suite
// by ordinal; here each ordinal is a function of its own name:
//
//   ordinal 2   z32CfgGetVersionValue
//   ordinal 3   z32CfgGetDefaultFont
//   ordinal 4   z32CfgGetConfig
//   ordinal 5   z32CfgAddMenuItems
//   ordinal 7   z32CfgMenuCommand
//   ordinal 8   z32CfgShowSplash
//   ordinal 10  z32CfgAbout
//   ordinal 11  z32CfgGetMenuHelp

#include "platform/base/Export.h"
#include <cstddef>

#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

// Which font z32CfgGetDefaultFont describes.
#define Z32CFG_FONT_INTERFACE 200

// Ordinal 3: fills *pFont with the default font of the suite's interface
// for the number Z32CFG_FONT_INTERFACE (8-point "MS Sans Serif", height
// -11). The module is the caller's and is not needed here. Returns 1; 0
// (and *pFont untouched) for another number or a null pointer.
KN_EXTERN_C int z32CfgGetDefaultFont(HINSTANCE hModule, int nWhich, LOGFONTA* pFont);

// ---- the suite's configuration and the programs' shared pieces -------------

// The suite's configuration block as a program receives it. Only the name
// and the family identifier have a meaning for the programs.
typedef struct tagZ32CFGBLOCK {
    char szName[64];    // the program's name in the suite: its captions and product name
    char szSuite[32];   // "Kinovia"
    char szVersion[16]; // "6.0"
    BYTE reserved[176];
    LOGFONTA lfInterface; // the suite's interface font (as ordinal 3 gives it)
    BYTE reserved2[88];
    DWORD dwFamily; // the suite's family identifier (Z32CFG_FAMILY)
} Z32CFGBLOCK, *LPZ32CFGBLOCK;
static_assert(sizeof(Z32CFGBLOCK) == 440 && offsetof(Z32CFGBLOCK, dwFamily) == 436, "the 440-byte block");
static_assert(offsetof(Z32CFGBLOCK, lfInterface) == 288, "the interface font at byte 288");

#define Z32CFG_FAMILY 0x4B4E5636u // every program of the suite belongs to this family
#define Z32CFG_FIRST_COMMAND 60000 // the commands of the entries z32CfgAddMenuItems adds
#define Z32CFG_LAST_COMMAND 60030

// Ordinal 2: a value of a program file's version information: "ZLHOME"
// (the suite's home page), "PDHOME" (product news) and "TSURL" (technical
// support), each an address. Section "Addresses" of "QUARRO32.INI" may give
// other addresses (an empty value removes one). 1 and the value in
// pszValue (nSize bytes), 0 for a key without a value.
KN_EXTERN_C int z32CfgGetVersionValue(LPCSTR pszModulePath, LPCSTR pszKey, LPSTR pszValue, int nSize);
// Ordinal 4: fills the 440-byte block for the program of hInstance (its
// module's name chooses the program's name; "Kinovia" for a module the
// suite does not know). 1, 0 for a null block.
KN_EXTERN_C int z32CfgGetConfig(HINSTANCE hInstance, void* pBlock);
// Ordinal 5: adds the suite's entries to a program's menu: a sub-menu
// "Kinovia suite" with its separator in front of the last item of the
// menu's first pop-up. Returns the identifier that stands for the entries
// in help requests (Z32CFG_FIRST_COMMAND), 0 when the menu has no pop-up.
KN_EXTERN_C int z32CfgAddMenuItems(HWND hwnd, HINSTANCE hInstance, HWND hwndOwner, HMENU hMenu);
// Ordinal 7: carries out a command of those entries. 1 when it was one.
KN_EXTERN_C int z32CfgMenuCommand(HINSTANCE hInstance, UINT nId);
// Ordinal 8: shows the suite's splash window centred on a rectangle (in
// screen coordinates); the caller destroys it. Null when it cannot be made.
KN_EXTERN_C HWND z32CfgShowSplash(const RECT* pRect, HINSTANCE hInstance);
// Ordinal 10: the About box of the program of hInstance, owned by hwndOwner.
KN_EXTERN_C int z32CfgAbout(HINSTANCE hInstance, HINSTANCE hResource, HWND hwndOwner);
// Ordinal 11: the status-bar help of an entry (or of the identifier
// z32CfgAddMenuItems returned) into pszText; its length, 0 for another id.
KN_EXTERN_C int z32CfgGetMenuHelp(UINT nId, LPSTR pszText, int nSize);
