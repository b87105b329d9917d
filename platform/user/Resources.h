#pragma once
// Resources by module: every module's resource script is compiled into a
// table linked into it, registered under the module's instance handle when
// the module loads. Strings, menus, accelerators, bitmaps, icons, cursors
// and dialog templates are looked up in that table in the platform's
// binary resource formats.

#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_DLGINCLUDE MAKEINTRESOURCE(17)
#define RT_HTML MAKEINTRESOURCE(23)

// LoadImage
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_COLOR 0x00000002
#define LR_COPYRETURNORG 0x00000004
#define LR_COPYDELETEORG 0x00000008
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_VGACOLOR 0x00000080
#define LR_LOADMAP3DCOLORS 0x00001000
#define LR_CREATEDIBSECTION 0x00002000
#define LR_COPYFROMRESOURCE 0x00004000
#define LR_SHARED 0x00008000

// Predefined bitmaps (LoadBitmap with a null instance)
#define OBM_CHECK 32760
#define OBM_CHECKBOXES 32759
#define OBM_BTNCORNERS 32758
#define OBM_DNARROW 32752
#define OBM_UPARROW 32753
#define OBM_RGARROW 32751
#define OBM_LFARROW 32750
#define OBM_CLOSE 32754

typedef BOOL(CALLBACK* ENUMRESNAMEPROCA)(HMODULE, LPCSTR, LPSTR, LONG_PTR);

KN_EXPORT HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
inline HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
    return FindResourceA(module, name, type);
}
KN_EXPORT HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language);
inline HRSRC FindResourceEx(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
    return FindResourceExA(module, type, name, language);
}
KN_EXPORT HGLOBAL LoadResource(HMODULE module, HRSRC resource);
KN_EXPORT LPVOID LockResource(HGLOBAL data);
KN_EXPORT DWORD SizeofResource(HMODULE module, HRSRC resource);
KN_EXPORT BOOL FreeResource(HGLOBAL data);
KN_EXPORT BOOL EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR param);
inline BOOL EnumResourceNames(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR param) {
    return EnumResourceNamesA(module, type, proc, param);
}

// Copies at most size-1 bytes of the string and terminates it; returns the
// bytes copied, 0 when there is no such string.
KN_EXPORT int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
inline int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
    return LoadStringA(instance, id, buffer, size);
}
KN_EXPORT HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
inline HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
    return LoadMenuA(instance, name);
}
KN_EXPORT HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
inline HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
    return LoadAcceleratorsA(instance, name);
}
KN_EXPORT HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
inline HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
    return LoadBitmapA(instance, name);
}
KN_EXPORT HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
inline HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags) {
    return LoadImageA(instance, name, type, width, height, flags);
}

namespace kn {

// One resource of a compiled table. A type or name given by number has its
// id set and a null text; a named one has id 0 and an upper-case text.
struct ResourceEntry {
    WORD typeId;
    const char* typeName;
    WORD nameId;
    const char* nameText;
    WORD language;
    const BYTE* data;
    DWORD size;
};

// Registers a module's table for the lifetime of this object; the module is
// the one holding `addressInModule`. The resource compiler's generated code
// keeps one of these as a static object.
class KN_EXPORT ResourceRegistration {
public:
    ResourceRegistration(const void* addressInModule, const ResourceEntry* entries, size_t count);
    ~ResourceRegistration();
    ResourceRegistration(const ResourceRegistration&) = delete;
    ResourceRegistration& operator=(const ResourceRegistration&) = delete;

private:
    HINSTANCE instance_;
    const ResourceEntry* entries_;
};

// The instance handle of the module holding an address.
KN_EXPORT HINSTANCE InstanceOfAddress(const void* address);

} // namespace kn
