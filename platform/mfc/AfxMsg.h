/*
 * Builds one static table per class, each entry pairing a message, a code and an id range with a
 * handler kept as raw bytes. The entry macros check the handler's type while compiling and then
 * erase it; the signature number stored beside it is what lets a dispatcher restore that type. So
 * an entry macro's signature number and the type it checks have to change together. A table ends
 * in a zero entry and reaches its base class's table through a function pointer, which gives a
 * lookup its way upwards.
 */
#pragma once
// Message maps: the tables that tie window messages, commands and
// notifications to member functions of the class library's command targets.
//
// A class declares its map with DECLARE_MESSAGE_MAP() and defines it in one
// source file:
//
//     BEGIN_MESSAGE_MAP(CMyWnd, CWnd)
//         ON_WM_PAINT()
//         ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
//     END_MESSAGE_MAP()
//
// Lookup starts at the object's own class (GetMessageMap is virtual) and
// goes up through the base classes' maps; the first matching entry wins.
// Each entry records the shape of its handler (the "signature"), which is
// how the dispatcher passes the message's parameters. The ON_WM_ entries
// take handlers with the fixed names and signatures of CWnd's default
// handlers (OnPaint, OnSize, ...), so a handler with the wrong signature
// does not compile.
//
// The class library's own private messages keep their platform numbers.

#include <bit>

#include "platform/mfc/AfxDefs.h"
#include "platform/user/Messages.h"

// Declarations are enough for the pointers named in this header. A source file that defines a map
// needs the complete classes, because the handler casts convert from the derived class to
// CCmdTarget, CWnd or CWinThread.
class CCmdTarget;
class CCmdUI;
class CWnd;

// Marks message handlers in class declarations.
#define afx_msg

// A member function of any command target and signature, kept in the map
// as its bytes and turned back into its own type (the one the entry's
// signature names) when it is called.
struct AFX_PMSG {
    // Room for a member function pointer as the Itanium C++ ABI lays it out: a function address or
    // vtable offset, then an adjustment of the object pointer. With 8-byte pointers that is 16
    // bytes. A virtual handler keeps its vtable offset here, so calling it still reaches the
    // override.
    alignas(void*) unsigned char bytes[2 * sizeof(void*)];
};

namespace kn::mfc {
// Copies the pointer's bytes and drops its type. The size check stops the build on a platform
// whose member function pointers have another size, where the copy could not be exact.
template <class F> AFX_PMSG StoreHandler(F pfn) {
    static_assert(sizeof(F) == sizeof(AFX_PMSG), "member function pointers are two words");
    return std::bit_cast<AFX_PMSG>(pfn);
}
// The reverse of StoreHandler. F has to be the very type that was stored, class included: an entry
// made by ON_COMMAND comes back as void (CCmdTarget::*)(), not as a pointer to a member of CWnd.
// Nothing checks this at run time, and a call through another type is undefined behaviour.
template <class F> F HandlerAs(const AFX_PMSG& pfn) {
    static_assert(sizeof(F) == sizeof(AFX_PMSG), "member function pointers are two words");
    return std::bit_cast<F>(pfn);
}
} // namespace kn::mfc

// The entry macros fill this struct by position, so the order of the fields is part of their
// contract: moving or inserting one means changing each macro that writes an entry.
struct AFX_MSGMAP_ENTRY {
    // A reflected message is stored with WM_REFLECT_BASE added, so WM_COMMAND (0x0111) becomes
    // 0xBD11 and does not match the ordinary message.
    UINT nMessage; // window message (or 0xC000 for a registered message)
    // The command and notification macros narrow the code to a WORD before it is widened to UINT
    // again, so -1 is stored as 0x0000FFFF. A code has to be cut to 16 bits before it is compared
    // with this field.
    UINT nCode;    // control or notification code, 16 bits
    // Narrowed to a WORD by the command and notification macros as well: an id of -1 is stored as
    // 65535. Reflected entries have 0 here, since the control itself is the target and no id is
    // needed to find it.
    UINT nID;      // first control id (0 for window messages)
    // Equal to nID in the entries for a single id, so one test, nID <= id <= nLastID, serves
    // single ids and ranges alike.
    UINT nLastID;  // last control id of a range
    // Wide enough for a pointer because a registered message keeps the address of its variable
    // here. nMessage has to be looked at first: with 0xC000 this field is not an AfxSig value.
    UINT_PTR nSig; // the handler's signature (for registered messages: the address of the number)
    AFX_PMSG pfn;
};

// One class's link in the chain of maps. It owns nothing: both pointers lead to static data and
// functions of the class that defined the map.
struct AFX_MSGMAP {
    // A function and not a pointer to the base's map, because that map is a static inside the
    // function and is set up when the function is first called. Maps in different source files
    // therefore do not depend on the order in which those files are initialised.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    // The first entry of an array that carries no length; a scan stops at the entry whose nSig is
    // AfxSig_end.
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Handler signatures.
enum AfxSig : UINT_PTR {
    // Zero marks the end of a table, so no handler signature may have this value. The names after
    // it count up from 1 in order. Inserting one in the middle renumbers those behind it, so
    // modules that share maps with a dispatcher have to be built with the same list.
    AfxSig_end = 0,

    // Commands and notifications (dispatched through OnCmdMsg).
    AfxSigCmd_v,        // void ()
    // The BOOL forms report whether the handler dealt with the notification. By the convention of
    // MFC, FALSE lets the search for a handler go on.
    AfxSigCmd_b,        // BOOL ()
    // Serves command ranges and control notification ranges alike. The id is passed because one
    // handler stands for several controls and could not tell them apart otherwise.
    AfxSigCmd_RANGE,    // void (UINT id)
    // Used for a single id as well as for a range, since the handler is given the id in both
    // cases.
    AfxSigCmd_EX,       // BOOL (UINT id)
    AfxSigCmdUI,        // void (CCmdUI*)
    AfxSigCmdUI_RANGE,  // void (CCmdUI*, UINT id)
    AfxSigNotify_v,     // void (NMHDR*, LRESULT*)
    // Used by the reflected form, which has no id argument: the control that sent the notification
    // is the object that handles it.
    AfxSigNotify_b,     // BOOL (NMHDR*, LRESULT*)
    AfxSigNotify_RANGE, // void (UINT id, NMHDR*, LRESULT*)
    AfxSigNotify_EX,    // BOOL (UINT id, NMHDR*, LRESULT*)

    // Window messages (dispatched through OnWndMsg).
    AfxSig_lwl,    // LRESULT (WPARAM, LPARAM)
    // A signature tells only the shape of the call, so many messages share this one, WM_DESTROY,
    // WM_CLOSE and WM_PAINT among them. The handler is not told which message it was called for.
    AfxSig_vv,     // void ()
    AfxSig_bv,     // BOOL ()
    AfxSig_is,     // int (LPCREATESTRUCT)
    AfxSig_bs,     // BOOL (LPCREATESTRUCT)
    AfxSig_vwii,   // void (UINT, int, int)
    AfxSig_vii,    // void (int, int)
    AfxSig_bD,     // BOOL (CDC*)
    AfxSig_vwp,    // void (UINT, CPoint)
    // The wheel's turn is the high word of WPARAM and has a sign, hence the short: one notch
    // backwards is -120, which would read as 65416 if it were taken as unsigned.
    AfxSig_bwsp,   // BOOL (UINT, short, CPoint)
    AfxSig_vwww,   // void (UINT, UINT, UINT)
    AfxSig_vwwW,   // void (UINT, UINT, CScrollBar*)
    // Two arguments where AfxSig_vwwW has three: a reflected scroll message is handled by the
    // scroll bar object itself, so there is no need to pass it.
    AfxSig_vwwx,   // void (UINT, UINT) (reflected scroll)
    AfxSig_vt,     // void (UINT_PTR)
    AfxSig_vW,     // void (CWnd*)
    AfxSig_vWp,    // void (CWnd*, CPoint)
    // Takes the same arguments as AfxSig_iWww but returns BOOL and not int. The two stay apart
    // because a stored pointer may be called only through its exact type.
    AfxSig_bWww,   // BOOL (CWnd*, UINT, UINT)
    AfxSig_bWCDS,  // BOOL (CWnd*, COPYDATASTRUCT*)
    AfxSig_vHDROP, // void (HDROP)
    AfxSig_vMMI,   // void (MINMAXINFO*)
    AfxSig_vbw,    // void (BOOL, UINT)
    AfxSig_vwWb,   // void (UINT, CWnd*, BOOL)
    AfxSig_vbd,    // void (BOOL, DWORD)
    AfxSig_iWww,   // int (CWnd*, UINT, UINT)
    AfxSig_hDWw,   // HBRUSH (CDC*, CWnd*, UINT)
    AfxSig_hDw,    // HBRUSH (CDC*, UINT) (reflected)
    // Three handler types share this value, so it does not say which structure the pointer leads
    // to; the entry's message number settles that.
    AfxSig_vOWNER, // void (int, LPDRAWITEMSTRUCT) / (int, LPMEASUREITEMSTRUCT) / (int, LPDELETEITEMSTRUCT)
    AfxSig_iis,    // int (int, LPCOMPAREITEMSTRUCT)
    // The single pointer is the message's LPARAM. As with AfxSig_vOWNER, the message number tells
    // which structure it is, for example a WINDOWPOS or a DRAWITEMSTRUCT.
    AfxSig_vs,     // void (struct*) (reflected owner drawing, window positions, min/max)
    // Has the shape of AfxSig_is with another structure. It is a value of its own so that the
    // pointer is given the right type for the call.
    AfxSig_is_reflect, // int (LPCOMPAREITEMSTRUCT)
    AfxSig_vMwb,       // void (CMenu*, UINT, BOOL)
    AfxSig_vM,         // void (CMenu*)
    AfxSig_vwwh,       // void (UINT, UINT, HMENU)
    AfxSig_vwW,        // void (UINT, CWnd*)
    AfxSig_vwl,        // void (UINT, LPARAM)
    AfxSig_vb,         // void (BOOL)
    AfxSig_bb,         // BOOL (BOOL)
    AfxSig_lp,         // LRESULT (CPoint)
    AfxSig_wv,         // UINT ()
    // The BOOL says what the pointer is good for. In Win32, when it is FALSE the message carries
    // only one RECT, so a handler may then touch no more than the first rectangle of the
    // structure.
    AfxSig_vbs,        // void (BOOL, NCCALCSIZE_PARAMS*)
    AfxSig_bHELPINFO,  // BOOL (HELPINFO*)
    AfxSig_vwr,        // void (UINT, LPRECT)
    AfxSig_vws,        // void (UINT, LPCSTR)
    AfxSig_vis,        // void (int, LPSTYLESTRUCT)
    AfxSig_iwWw,       // int (UINT, CListBox*, UINT)
    AfxSig_hv,         // HCURSOR ()
    // Returns nothing, unlike AfxSig_lwl with the same arguments: a message posted to a thread has
    // no sender waiting for a result.
    AfxSig_vwpl,       // void (WPARAM, LPARAM) (thread messages)
    AfxSig_bwl,        // BOOL (UINT, DWORD_PTR)
};

// The class library's private messages.
#define WM_QUERYAFXWNDPROC 0x0360
// These numbers run from 0x0360 to 0x037F, below WM_USER (0x0400), where programs begin numbering
// messages of their own. A program's WM_USER + n therefore cannot meet one of them.
#define WM_SIZEPARENT 0x0361
#define WM_SETMESSAGESTRING 0x0362
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_INITIALUPDATE 0x0364
#define WM_COMMANDHELP 0x0365
#define WM_HELPHITTEST 0x0366
#define WM_EXITHELPMODE 0x0367
#define WM_RECALCPARENT 0x0368
#define WM_SIZECHILD 0x0369
#define WM_KICKIDLE 0x036A
#define WM_QUERYCENTERWND 0x036B
#define WM_DISABLEMODAL 0x036C
#define WM_FLOATSTATUS 0x036D
#define WM_ACTIVATETOPLEVEL 0x036E
#define WM_QUERY3DCONTROLS 0x036F
#define WM_RESERVED_0370 0x0370
#define WM_RESERVED_0371 0x0371
#define WM_RESERVED_0372 0x0372
#define WM_SOCKET_NOTIFY 0x0373
#define WM_SOCKET_DEAD 0x0374
#define WM_POPMESSAGESTRING 0x0375
// Shares 0x0376 with WM_OCC_LOADFROMSTREAM. A switch cannot list both names, and a map entry for
// one also matches the other, so which is meant depends on the window that receives it.
#define WM_HELPPROMPTADDR 0x0376
#define WM_OCC_LOADFROMSTREAM 0x0376
#define WM_OCC_LOADFROMSTORAGE 0x0377
#define WM_OCC_INITNEW 0x0378
#define WM_QUEUE_SENTINEL 0x0379
#define WM_OCC_LOADFROMSTREAM_EX 0x037A
#define WM_OCC_LOADFROMSTORAGE_EX 0x037B
#define WM_RESERVED_037C 0x037C
#define WM_RESERVED_037D 0x037D
#define WM_RESERVED_037E 0x037E
#define WM_FORWARDMSG 0x037F

// The caret's blink timer, which does not end idle time.
#define WM_SYSTIMER 0x0118

// Notifications reflected back to the control that sent them.
#define WM_REFLECT_BASE 0xBC00

// Command codes of OnCmdMsg.
#define CN_COMMAND 0
// As a UINT this is 0xFFFFFFFF, but the map holds the WORD 0xFFFF. A WM_NOTIFY entry may hold the
// same code, and nMessage keeps the two apart.
#define CN_UPDATE_COMMAND_UI (static_cast<UINT>(-1))
#define CN_EVENT (static_cast<UINT>(-2))
#define CN_OLECOMMAND (static_cast<UINT>(-3))
#define CN_OLE_UNREGISTER (static_cast<UINT>(-4))

// Handler information filled by OnCmdMsg when asked only to find a handler.
struct AFX_CMDHANDLERINFO {
    // A plain pointer to the object the handler would be called on. It holds no reference, so it
    // is good only as long as that object lives.
    CCmdTarget* pTarget;
    // Still only bytes: this struct does not carry the signature, so it cannot tell by itself how
    // the handler is to be called.
    AFX_PMSG pmf;
};

// The payload of WM_NOTIFY on its way through OnCmdMsg.
struct AFX_NOTIFY {
    // Where a handler leaves the value to be returned for WM_NOTIFY. It is separate from a
    // handler's BOOL, which speaks of handling and not of the result.
    LRESULT* pResult;
    // Written with the struct's tag, so that the header compiles even where NMHDR has not been
    // declared yet.
    struct tagNMHDR* pNMHDR;
};

// The map's declaration inside a class, and its definition.
#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();                                                     \
    const AFX_MSGMAP* GetMessageMap() const override;                                                        \
                                                                                                             \
private:

// Opens a function body and an array that END_MESSAGE_MAP closes, so only entry macros may stand
// between the two, with no commas added since each brings its own. The table sits in a static
// member function of the class, which gives the entries access to protected and private handlers.
// The names ThisClass and TheBaseClass are fixed because later macros use them. Naming a base
// further up than the direct one leaves the skipped class's entries out of the lookup.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                                      \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                                                 \
        using ThisClass [[maybe_unused]] = theClass;                                                         \
        using TheBaseClass = baseClass;                                                                      \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Adds the zero entry that stops the scan, then ties the entries to the base's map. Both objects
// are static, so each call returns the same address and the map can be kept by pointer. The base's
// function is named but not called here; the base class needs a GetThisMessageMap that the derived
// class may reach.
#define END_MESSAGE_MAP()                                                                                    \
    {                                                                                                        \
        0, 0, 0, 0, AfxSig_end, AFX_PMSG {}                                                                  \
    }                                                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};            \
    return &messageMap;                                                                                      \
    }

// A handler cast to the stored type after its signature was checked against
// the given one in the given class.
namespace kn::mfc {
// Turns a plain function type into a pointer to a member: MemberFn<CCmdTarget, void(UINT)> is void
// (CCmdTarget::*)(UINT). This lets the entry macros write signatures without the class.
template <class Class, class Signature> using MemberFn = Signature Class::*;
} // namespace kn::mfc
// The static_cast does three jobs: it picks the right overload of fn, rejects a handler whose
// signature differs (a const one included), and converts a derived class's pointer into one of
// cls. That conversion is allowed only if cls is an unambiguous, non-virtual base. Calling through
// the result is valid only on an object that really is a ThisClass, which holds when the entry was
// found through the object's own map.
#define AFX_MSGFN(cls, sig, fn)                                                                              \
    kn::mfc::StoreHandler(static_cast<kn::mfc::MemberFn<cls, sig>>(&ThisClass::fn))
// Ties window message entries to classes derived from CWnd. The command and notification entries
// ask only for CCmdTarget, so targets that are not windows can have those.
#define AFX_WMFN(sig, fn) AFX_MSGFN(CWnd, sig, fn)

// Commands and control notifications.
#define ON_COMMAND(id, memberFxn)                                                                            \
    {WM_COMMAND,                                                                                             \
     CN_COMMAND,                                                                                             \
     static_cast<WORD>(id),                                                                                  \
     static_cast<WORD>(id),                                                                                  \
     AfxSigCmd_v,                                                                                            \
     AFX_MSGFN(CCmdTarget, void(), memberFxn)},
// The handler gets the id even though the entry names just one, so a single function can stand
// behind several of these entries.
#define ON_COMMAND_EX(id, memberFxn)                                                                         \
    {WM_COMMAND,                                                                                             \
     CN_COMMAND,                                                                                             \
     static_cast<WORD>(id),                                                                                  \
     static_cast<WORD>(id),                                                                                  \
     AfxSigCmd_EX,                                                                                           \
     AFX_MSGFN(CCmdTarget, BOOL(UINT), memberFxn)},
// Both ends belong to the range: with 100 and 102 the handler serves 100, 101 and 102. The ids
// have to be given in rising order, since a range written backwards contains no id at all.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                              \
    {WM_COMMAND,                                                                                             \
     CN_COMMAND,                                                                                             \
     static_cast<WORD>(id),                                                                                  \
     static_cast<WORD>(idLast),                                                                              \
     AfxSigCmd_RANGE,                                                                                        \
     AFX_MSGFN(CCmdTarget, void(UINT), memberFxn)},
// Differs from ON_COMMAND_RANGE in the handler's BOOL, so the handler can turn down a single id of
// the range.
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn)                                                           \
    {WM_COMMAND,                                                                                             \
     CN_COMMAND,                                                                                             \
     static_cast<WORD>(id),                                                                                  \
     static_cast<WORD>(idLast),                                                                              \
     AfxSigCmd_EX,                                                                                           \
     AFX_MSGFN(CCmdTarget, BOOL(UINT), memberFxn)},
// Has the same WM_COMMAND number as the command's own entry and differs in the code 0xFFFF. A
// command and its update handler can therefore stand in one map under one id, in either order.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                                  \
    {WM_COMMAND,                                                                                             \
     static_cast<WORD>(CN_UPDATE_COMMAND_UI),                                                                \
     static_cast<WORD>(id),                                                                                  \
     static_cast<WORD>(id),                                                                                  \
     AfxSigCmdUI,                                                                                            \
     AFX_MSGFN(CCmdTarget, void(CCmdUI*), memberFxn)},
// Uses the signature of the single form, so the handler is not passed an id. Which command of the
// range is being updated has to be read from the CCmdUI.
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                                    \
    {WM_COMMAND,                                                                                             \
     static_cast<WORD>(CN_UPDATE_COMMAND_UI),                                                                \
     static_cast<WORD>(id),                                                                                  \
     static_cast<WORD>(idLast),                                                                              \
     AfxSigCmdUI,                                                                                            \
     AFX_MSGFN(CCmdTarget, void(CCmdUI*), memberFxn)},
// The same entry shape as ON_COMMAND with the control's own code. A code of 0 gives an identical
// key: ON_BN_CLICKED(id) and ON_COMMAND(id) match the same thing, since BN_CLICKED is 0, and
// whichever stands first in the map wins.
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                               \
    {WM_COMMAND,  static_cast<WORD>(wNotifyCode),          static_cast<WORD>(id), static_cast<WORD>(id),     \
     AfxSigCmd_v, AFX_MSGFN(CCmdTarget, void(), memberFxn)},
// One code for a run of controls. The handler learns which control it was from the id, not which
// code, so using one function for two codes makes them look alike to it.
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                                                 \
    {WM_COMMAND,                                                                                             \
     static_cast<WORD>(wNotifyCode),                                                                         \
     static_cast<WORD>(id),                                                                                  \
     static_cast<WORD>(idLast),                                                                              \
     AfxSigCmd_RANGE,                                                                                        \
     AFX_MSGFN(CCmdTarget, void(UINT), memberFxn)},
// Notification codes are mostly negative numbers written as unsigned ones. Through int and WORD,
// LVN_ITEMCHANGED (-101) becomes 0xFF9B, whichever way it was spelled. The handler returns nothing
// and puts its answer into the LRESULT it is given.
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                                \
    {WM_NOTIFY,                                                                                              \
     static_cast<WORD>(static_cast<int>(wNotifyCode)),                                                       \
     static_cast<WORD>(id),                                                                                  \
     static_cast<WORD>(id),                                                                                  \
     AfxSigNotify_v,                                                                                         \
     AFX_MSGFN(CCmdTarget, void(NMHDR*, LRESULT*), memberFxn)},
// Adds the id in front of the arguments of ON_NOTIFY, so a handler cannot be moved between the two
// macros without changing its parameters; the cast refuses it.
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                                  \
    {WM_NOTIFY,                                                                                              \
     static_cast<WORD>(static_cast<int>(wNotifyCode)),                                                       \
     static_cast<WORD>(id),                                                                                  \
     static_cast<WORD>(idLast),                                                                              \
     AfxSigNotify_RANGE,                                                                                     \
     AFX_MSGFN(CCmdTarget, void(UINT, NMHDR*, LRESULT*), memberFxn)},
// The BOOL tells whether the notification was dealt with, while the value for the sender still
// goes through the LRESULT pointer.
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn)                                                             \
    {WM_NOTIFY,                                                                                              \
     static_cast<WORD>(static_cast<int>(wNotifyCode)),                                                       \
     static_cast<WORD>(id),                                                                                  \
     static_cast<WORD>(id),                                                                                  \
     AfxSigNotify_EX,                                                                                        \
     AFX_MSGFN(CCmdTarget, BOOL(UINT, NMHDR*, LRESULT*), memberFxn)},
// Shares AfxSigNotify_EX with the single form, as that handler is passed the id already.
#define ON_NOTIFY_EX_RANGE(wNotifyCode, id, idLast, memberFxn)                                               \
    {WM_NOTIFY,                                                                                              \
     static_cast<WORD>(static_cast<int>(wNotifyCode)),                                                       \
     static_cast<WORD>(id),                                                                                  \
     static_cast<WORD>(idLast),                                                                              \
     AfxSigNotify_EX,                                                                                        \
     AFX_MSGFN(CCmdTarget, BOOL(UINT, NMHDR*, LRESULT*), memberFxn)},
// Notifications the control handles itself when its parent reflects them.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                                            \
    {WM_NOTIFY + WM_REFLECT_BASE,                                                                            \
     static_cast<WORD>(static_cast<int>(wNotifyCode)),                                                       \
     0,                                                                                                      \
     0,                                                                                                      \
     AfxSigNotify_v,                                                                                         \
     AFX_MSGFN(CCmdTarget, void(NMHDR*, LRESULT*), memberFxn)},
// With the plain reflected form the handler has no say in what follows. Here, by MFC's convention,
// returning FALSE lets the parent handle the notification as well.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                                         \
    {WM_NOTIFY + WM_REFLECT_BASE,                                                                            \
     static_cast<WORD>(static_cast<int>(wNotifyCode)),                                                       \
     0,                                                                                                      \
     0,                                                                                                      \
     AfxSigNotify_b,                                                                                         \
     AFX_MSGFN(CCmdTarget, BOOL(NMHDR*, LRESULT*), memberFxn)},
// WM_COMMAND plus the reflect base is 0xBD11. A system message below 0x0400 plus that base is at
// most 0xBFFF, which stays short of 0xC000, the mark of registered messages.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                                           \
    {WM_COMMAND + WM_REFLECT_BASE,                                                                           \
     static_cast<WORD>(wNotifyCode),                                                                         \
     0,                                                                                                      \
     0,                                                                                                      \
     AfxSigCmd_v,                                                                                            \
     AFX_MSGFN(CCmdTarget, void(), memberFxn)},
// The reflected control notification whose handler can decline, the counterpart of
// ON_NOTIFY_REFLECT_EX for WM_COMMAND codes.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn)                                                        \
    {WM_COMMAND + WM_REFLECT_BASE,                                                                           \
     static_cast<WORD>(wNotifyCode),                                                                         \
     0,                                                                                                      \
     0,                                                                                                      \
     AfxSigCmd_b,                                                                                            \
     AFX_MSGFN(CCmdTarget, BOOL(), memberFxn)},

// Any message by number, and registered messages (the number is looked up
// in the variable each time).
#define ON_MESSAGE(message, memberFxn)                                                                       \
    {message, 0, 0, 0, AfxSig_lwl, AFX_WMFN(LRESULT(WPARAM, LPARAM), memberFxn)},
// The number is known only at run time, so the entry holds 0xC000 as a mark and the variable's
// address in nSig. The variable has to live as long as the map, so it must be a global or a
// static. As nSig is taken, the signature is implied: LRESULT (WPARAM, LPARAM).
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                                   \
    {0xC000,                                                                                                 \
     0,                                                                                                      \
     0,                                                                                                      \
     0,                                                                                                      \
     reinterpret_cast<UINT_PTR>(&(nMessageVariable)),                                                        \
     AFX_WMFN(LRESULT(WPARAM, LPARAM), memberFxn)},
// The handler is checked against CWinThread and has to be turned back into a pointer to its
// member. The class is not declared in this header, so a source file using the macro needs its
// declaration.
#define ON_THREAD_MESSAGE(message, memberFxn)                                                                \
    {message, 0, 0, 0, AfxSig_vwpl, AFX_MSGFN(CWinThread, void(WPARAM, LPARAM), memberFxn)},

// Button, edit, combo box and list box notifications.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
// This and the macros after it only supply the code. Their handlers take no arguments, so a
// function shared by several controls cannot tell which one called; ON_CONTROL_RANGE passes the id
// for that.
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_EN_HSCROLL(id, memberFxn) ON_CONTROL(EN_HSCROLL, id, memberFxn)
#define ON_EN_VSCROLL(id, memberFxn) ON_CONTROL(EN_VSCROLL, id, memberFxn)
// Codes are unique only within one kind of control: CBN_SELCHANGE and LBN_SELCHANGE are both 1.
// The id alone tells such entries apart, so a combo box and a list box under one parent need
// different ids.
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCANCEL(id, memberFxn) ON_CONTROL(LBN_SELCANCEL, id, memberFxn)
// STN_CLICKED is 0, as BN_CLICKED and CN_COMMAND are, so this entry also answers a menu command
// that has the same id.
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)

// Window messages with CWnd's handler names.
#define AFX_ON_WM(msg, sig, type, fn) {msg, 0, 0, 0, sig, AFX_WMFN(type, fn)},
// The handler's result matters: in Win32, -1 from WM_CREATE makes the creation of the window fail,
// while 0 lets it go on.
#define ON_WM_CREATE() AFX_ON_WM(WM_CREATE, AfxSig_is, int(LPCREATESTRUCT), OnCreate)
// Here FALSE stops the creation, so the meaning of 0 is the opposite of the one in OnCreate.
#define ON_WM_NCCREATE() AFX_ON_WM(WM_NCCREATE, AfxSig_bs, BOOL(LPCREATESTRUCT), OnNcCreate)
#define ON_WM_DESTROY() AFX_ON_WM(WM_DESTROY, AfxSig_vv, void(), OnDestroy)
// The last message a window gets in Win32, after WM_DESTROY and after its children are gone.
#define ON_WM_NCDESTROY() AFX_ON_WM(WM_NCDESTROY, AfxSig_vv, void(), OnNcDestroy)
#define ON_WM_CLOSE() AFX_ON_WM(WM_CLOSE, AfxSig_vv, void(), OnClose)
#define ON_WM_PAINT() AFX_ON_WM(WM_PAINT, AfxSig_vv, void(), OnPaint)
#define ON_WM_NCPAINT() AFX_ON_WM(WM_NCPAINT, AfxSig_vv, void(), OnNcPaint)
#define ON_WM_ERASEBKGND() AFX_ON_WM(WM_ERASEBKGND, AfxSig_bD, BOOL(CDC*), OnEraseBkgnd)
#define ON_WM_SIZE() AFX_ON_WM(WM_SIZE, AfxSig_vwii, void(UINT, int, int), OnSize)
#define ON_WM_MOVE() AFX_ON_WM(WM_MOVE, AfxSig_vii, void(int, int), OnMove)
#define ON_WM_SIZING() AFX_ON_WM(WM_SIZING, AfxSig_vwr, void(UINT, LPRECT), OnSizing)
#define ON_WM_MOVING() AFX_ON_WM(WM_MOVING, AfxSig_vwr, void(UINT, LPRECT), OnMoving)
#define ON_WM_ENTERSIZEMOVE() AFX_ON_WM(WM_ENTERSIZEMOVE, AfxSig_vv, void(), OnEnterSizeMove)
#define ON_WM_EXITSIZEMOVE() AFX_ON_WM(WM_EXITSIZEMOVE, AfxSig_vv, void(), OnExitSizeMove)
#define ON_WM_TIMER() AFX_ON_WM(WM_TIMER, AfxSig_vt, void(UINT_PTR), OnTimer)
#define ON_WM_SETFOCUS() AFX_ON_WM(WM_SETFOCUS, AfxSig_vW, void(CWnd*), OnSetFocus)
#define ON_WM_KILLFOCUS() AFX_ON_WM(WM_KILLFOCUS, AfxSig_vW, void(CWnd*), OnKillFocus)
// Shares its signature with the focus and palette messages, but Win32 passes this window in LPARAM
// and theirs in WPARAM. The dispatcher has to look at the message number to find the handle.
#define ON_WM_CAPTURECHANGED() AFX_ON_WM(WM_CAPTURECHANGED, AfxSig_vW, void(CWnd*), OnCaptureChanged)
#define ON_WM_PALETTECHANGED() AFX_ON_WM(WM_PALETTECHANGED, AfxSig_vW, void(CWnd*), OnPaletteChanged)
#define ON_WM_PALETTEISCHANGING() AFX_ON_WM(WM_PALETTEISCHANGING, AfxSig_vW, void(CWnd*), OnPaletteIsChanging)
#define ON_WM_QUERYNEWPALETTE() AFX_ON_WM(WM_QUERYNEWPALETTE, AfxSig_bv, BOOL(), OnQueryNewPalette)
#define ON_WM_QUERYENDSESSION() AFX_ON_WM(WM_QUERYENDSESSION, AfxSig_bv, BOOL(), OnQueryEndSession)
#define ON_WM_ENDSESSION() AFX_ON_WM(WM_ENDSESSION, AfxSig_vb, void(BOOL), OnEndSession)
#define ON_WM_DEVICECHANGE() AFX_ON_WM(WM_DEVICECHANGE, AfxSig_bwl, BOOL(UINT, DWORD_PTR), OnDeviceChange)
#define ON_WM_LBUTTONDOWN() AFX_ON_WM(WM_LBUTTONDOWN, AfxSig_vwp, void(UINT, CPoint), OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_ON_WM(WM_LBUTTONUP, AfxSig_vwp, void(UINT, CPoint), OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_ON_WM(WM_LBUTTONDBLCLK, AfxSig_vwp, void(UINT, CPoint), OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_ON_WM(WM_RBUTTONDOWN, AfxSig_vwp, void(UINT, CPoint), OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_ON_WM(WM_RBUTTONUP, AfxSig_vwp, void(UINT, CPoint), OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_ON_WM(WM_RBUTTONDBLCLK, AfxSig_vwp, void(UINT, CPoint), OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_ON_WM(WM_MBUTTONDOWN, AfxSig_vwp, void(UINT, CPoint), OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_ON_WM(WM_MBUTTONUP, AfxSig_vwp, void(UINT, CPoint), OnMButtonUp)
#define ON_WM_MBUTTONDBLCLK() AFX_ON_WM(WM_MBUTTONDBLCLK, AfxSig_vwp, void(UINT, CPoint), OnMButtonDblClk)
#define ON_WM_MOUSEMOVE() AFX_ON_WM(WM_MOUSEMOVE, AfxSig_vwp, void(UINT, CPoint), OnMouseMove)
#define ON_WM_MOUSEHOVER() AFX_ON_WM(WM_MOUSEHOVER, AfxSig_vwp, void(UINT, CPoint), OnMouseHover)
#define ON_WM_MOUSELEAVE() AFX_ON_WM(WM_MOUSELEAVE, AfxSig_vv, void(), OnMouseLeave)
#define ON_WM_MOUSEWHEEL() AFX_ON_WM(WM_MOUSEWHEEL, AfxSig_bwsp, BOOL(UINT, short, CPoint), OnMouseWheel)
#define ON_WM_NCHITTEST() AFX_ON_WM(WM_NCHITTEST, AfxSig_lp, LRESULT(CPoint), OnNcHitTest)
// For the non-client mouse messages the UINT is the hit-test code and not the key flags, and the
// point is in screen coordinates. A handler body cannot simply be shared with OnLButtonDown
// although the types agree.
#define ON_WM_NCLBUTTONDOWN() AFX_ON_WM(WM_NCLBUTTONDOWN, AfxSig_vwp, void(UINT, CPoint), OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() AFX_ON_WM(WM_NCLBUTTONUP, AfxSig_vwp, void(UINT, CPoint), OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK()                                                                              \
    AFX_ON_WM(WM_NCLBUTTONDBLCLK, AfxSig_vwp, void(UINT, CPoint), OnNcLButtonDblClk)
#define ON_WM_NCRBUTTONDOWN() AFX_ON_WM(WM_NCRBUTTONDOWN, AfxSig_vwp, void(UINT, CPoint), OnNcRButtonDown)
#define ON_WM_NCMOUSEMOVE() AFX_ON_WM(WM_NCMOUSEMOVE, AfxSig_vwp, void(UINT, CPoint), OnNcMouseMove)
// Returns nothing, so the handler gives its answer by changing the rectangles in the structure.
#define ON_WM_NCCALCSIZE() AFX_ON_WM(WM_NCCALCSIZE, AfxSig_vbs, void(BOOL, NCCALCSIZE_PARAMS*), OnNcCalcSize)
#define ON_WM_NCACTIVATE() AFX_ON_WM(WM_NCACTIVATE, AfxSig_bb, BOOL(BOOL), OnNcActivate)
#define ON_WM_KEYDOWN() AFX_ON_WM(WM_KEYDOWN, AfxSig_vwww, void(UINT, UINT, UINT), OnKeyDown)
#define ON_WM_KEYUP() AFX_ON_WM(WM_KEYUP, AfxSig_vwww, void(UINT, UINT, UINT), OnKeyUp)
#define ON_WM_CHAR() AFX_ON_WM(WM_CHAR, AfxSig_vwww, void(UINT, UINT, UINT), OnChar)
#define ON_WM_SYSKEYDOWN() AFX_ON_WM(WM_SYSKEYDOWN, AfxSig_vwww, void(UINT, UINT, UINT), OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_ON_WM(WM_SYSKEYUP, AfxSig_vwww, void(UINT, UINT, UINT), OnSysKeyUp)
#define ON_WM_SYSCHAR() AFX_ON_WM(WM_SYSCHAR, AfxSig_vwww, void(UINT, UINT, UINT), OnSysChar)
// Win32 sends no control handle when the scrolling comes from the window's own scroll bar, so a
// handler has to expect a null CScrollBar pointer.
#define ON_WM_HSCROLL() AFX_ON_WM(WM_HSCROLL, AfxSig_vwwW, void(UINT, UINT, CScrollBar*), OnHScroll)
#define ON_WM_VSCROLL() AFX_ON_WM(WM_VSCROLL, AfxSig_vwwW, void(UINT, UINT, CScrollBar*), OnVScroll)
#define ON_WM_CONTEXTMENU() AFX_ON_WM(WM_CONTEXTMENU, AfxSig_vWp, void(CWnd*, CPoint), OnContextMenu)
#define ON_WM_SETCURSOR() AFX_ON_WM(WM_SETCURSOR, AfxSig_bWww, BOOL(CWnd*, UINT, UINT), OnSetCursor)
#define ON_WM_COPYDATA() AFX_ON_WM(WM_COPYDATA, AfxSig_bWCDS, BOOL(CWnd*, COPYDATASTRUCT*), OnCopyData)
#define ON_WM_DROPFILES() AFX_ON_WM(WM_DROPFILES, AfxSig_vHDROP, void(HDROP), OnDropFiles)
#define ON_WM_GETMINMAXINFO() AFX_ON_WM(WM_GETMINMAXINFO, AfxSig_vMMI, void(MINMAXINFO*), OnGetMinMaxInfo)
#define ON_WM_SHOWWINDOW() AFX_ON_WM(WM_SHOWWINDOW, AfxSig_vbw, void(BOOL, UINT), OnShowWindow)
// WPARAM holds two values, the activation state in the low word and the minimised flag in the high
// word, which become the first and the last argument, with the other window between them.
#define ON_WM_ACTIVATE() AFX_ON_WM(WM_ACTIVATE, AfxSig_vwWb, void(UINT, CWnd*, BOOL), OnActivate)
#define ON_WM_ACTIVATEAPP() AFX_ON_WM(WM_ACTIVATEAPP, AfxSig_vbd, void(BOOL, DWORD), OnActivateApp)
#define ON_WM_MOUSEACTIVATE()                                                                                \
    AFX_ON_WM(WM_MOUSEACTIVATE, AfxSig_iWww, int(CWnd*, UINT, UINT), OnMouseActivate)
// The UINT tells the kind of control being coloured. The returned brush is still in use after the
// handler has ended, so it must not be a local object that is destroyed on return.
#define ON_WM_CTLCOLOR() AFX_ON_WM(WM_CTLCOLOR, AfxSig_hDWw, HBRUSH(CDC*, CWnd*, UINT), OnCtlColor)
#define ON_WM_DRAWITEM() AFX_ON_WM(WM_DRAWITEM, AfxSig_vOWNER, void(int, LPDRAWITEMSTRUCT), OnDrawItem)
// The int in front of the structure is the id of the control. The handler answers by writing the
// sizes into the structure.
#define ON_WM_MEASUREITEM()                                                                                  \
    AFX_ON_WM(WM_MEASUREITEM, AfxSig_vOWNER, void(int, LPMEASUREITEMSTRUCT), OnMeasureItem)
#define ON_WM_DELETEITEM()                                                                                   \
    AFX_ON_WM(WM_DELETEITEM, AfxSig_vOWNER, void(int, LPDELETEITEMSTRUCT), OnDeleteItem)
// The result orders two items: negative, zero or positive as the first sorts before, equal to or
// after the second.
#define ON_WM_COMPAREITEM()                                                                                  \
    AFX_ON_WM(WM_COMPAREITEM, AfxSig_iis, int(int, LPCOMPAREITEMSTRUCT), OnCompareItem)
// The BOOL is TRUE for the window's system menu, whose items a handler for the program's own menus
// has to leave alone.
#define ON_WM_INITMENUPOPUP()                                                                                \
    AFX_ON_WM(WM_INITMENUPOPUP, AfxSig_vMwb, void(CMenu*, UINT, BOOL), OnInitMenuPopup)
#define ON_WM_INITMENU() AFX_ON_WM(WM_INITMENU, AfxSig_vM, void(CMenu*), OnInitMenu)
#define ON_WM_MENUSELECT() AFX_ON_WM(WM_MENUSELECT, AfxSig_vwwh, void(UINT, UINT, HMENU), OnMenuSelect)
#define ON_WM_ENTERIDLE() AFX_ON_WM(WM_ENTERIDLE, AfxSig_vwW, void(UINT, CWnd*), OnEnterIdle)
// Sent before the change takes effect, so the handler may alter the WINDOWPOS to correct the new
// place or size. In OnWindowPosChanged the same structure only reports what has happened.
#define ON_WM_WINDOWPOSCHANGING()                                                                            \
    AFX_ON_WM(WM_WINDOWPOSCHANGING, AfxSig_vs, void(WINDOWPOS*), OnWindowPosChanging)
#define ON_WM_WINDOWPOSCHANGED()                                                                             \
    AFX_ON_WM(WM_WINDOWPOSCHANGED, AfxSig_vs, void(WINDOWPOS*), OnWindowPosChanged)
// Win32 uses the low four bits of the command for itself, so the handler has to mask them before
// comparing: 0xF012 & 0xFFF0 gives 0xF010, which is SC_MOVE.
#define ON_WM_SYSCOMMAND() AFX_ON_WM(WM_SYSCOMMAND, AfxSig_vwl, void(UINT, LPARAM), OnSysCommand)
#define ON_WM_PARENTNOTIFY() AFX_ON_WM(WM_PARENTNOTIFY, AfxSig_vwl, void(UINT, LPARAM), OnParentNotify)
#define ON_WM_ENABLE() AFX_ON_WM(WM_ENABLE, AfxSig_vb, void(BOOL), OnEnable)
#define ON_WM_GETDLGCODE() AFX_ON_WM(WM_GETDLGCODE, AfxSig_wv, UINT(), OnGetDlgCode)
#define ON_WM_HELPINFO() AFX_ON_WM(WM_HELP, AfxSig_bHELPINFO, BOOL(HELPINFO*), OnHelpInfo)
#define ON_WM_SETTINGCHANGE() AFX_ON_WM(WM_SETTINGCHANGE, AfxSig_vws, void(UINT, LPCSTR), OnSettingChange)
// The older name of WM_SETTINGCHANGE with the same number, 0x001A, and the same handler. With both
// entries in one map, the later one is not reached.
#define ON_WM_WININICHANGE() AFX_ON_WM(WM_WININICHANGE, AfxSig_vws, void(UINT, LPCSTR), OnSettingChange)
#define ON_WM_SYSCOLORCHANGE() AFX_ON_WM(WM_SYSCOLORCHANGE, AfxSig_vv, void(), OnSysColorChange)
#define ON_WM_CANCELMODE() AFX_ON_WM(WM_CANCELMODE, AfxSig_vv, void(), OnCancelMode)
#define ON_WM_CHILDACTIVATE() AFX_ON_WM(WM_CHILDACTIVATE, AfxSig_vv, void(), OnChildActivate)
#define ON_WM_FONTCHANGE() AFX_ON_WM(WM_FONTCHANGE, AfxSig_vv, void(), OnFontChange)
// The int says which style word changed and is signed because those indexes are negative:
// GWL_STYLE is -16 and GWL_EXSTYLE is -20.
#define ON_WM_STYLECHANGED() AFX_ON_WM(WM_STYLECHANGED, AfxSig_vis, void(int, LPSTYLESTRUCT), OnStyleChanged)
#define ON_WM_STYLECHANGING()                                                                                \
    AFX_ON_WM(WM_STYLECHANGING, AfxSig_vis, void(int, LPSTYLESTRUCT), OnStyleChanging)
// The result steers the list box in Win32: -1 asks for the default action, -2 says that the
// handler did everything, and 0 or more is the index of the item to act on.
#define ON_WM_VKEYTOITEM() AFX_ON_WM(WM_VKEYTOITEM, AfxSig_iwWw, int(UINT, CListBox*, UINT), OnVKeyToItem)
#define ON_WM_CHARTOITEM() AFX_ON_WM(WM_CHARTOITEM, AfxSig_iwWw, int(UINT, CListBox*, UINT), OnCharToItem)
#define ON_WM_QUERYDRAGICON() AFX_ON_WM(WM_QUERYDRAGICON, AfxSig_hv, HCURSOR(), OnQueryDragIcon)

// Messages a parent reflects to the control's own object.
#define ON_WM_CTLCOLOR_REFLECT()                                                                             \
    AFX_ON_WM(WM_CTLCOLOR + WM_REFLECT_BASE, AfxSig_hDw, HBRUSH(CDC*, UINT), CtlColor)
// The reflected entries name the control's own functions, without "On". DrawItem gets the
// structure alone, since the id that OnDrawItem takes would be the control's own.
#define ON_WM_DRAWITEM_REFLECT()                                                                             \
    AFX_ON_WM(WM_DRAWITEM + WM_REFLECT_BASE, AfxSig_vs, void(LPDRAWITEMSTRUCT), DrawItem)
#define ON_WM_MEASUREITEM_REFLECT()                                                                          \
    AFX_ON_WM(WM_MEASUREITEM + WM_REFLECT_BASE, AfxSig_vs, void(LPMEASUREITEMSTRUCT), MeasureItem)
#define ON_WM_DELETEITEM_REFLECT()                                                                           \
    AFX_ON_WM(WM_DELETEITEM + WM_REFLECT_BASE, AfxSig_vs, void(LPDELETEITEMSTRUCT), DeleteItem)
// CompareItem also loses the id argument of OnCompareItem, which is why it needs AfxSig_is_reflect
// and not AfxSig_iis.
#define ON_WM_COMPAREITEM_REFLECT()                                                                          \
    AFX_ON_WM(WM_COMPAREITEM + WM_REFLECT_BASE, AfxSig_is_reflect, int(LPCOMPAREITEMSTRUCT), CompareItem)
// Stored as 0xBD14 (0x0114 + 0xBC00), so a control can have this entry and ON_WM_HSCROLL in one
// map: one for scrolling it reports, the other for scrolling sent to it.
#define ON_WM_HSCROLL_REFLECT()                                                                              \
    AFX_ON_WM(WM_HSCROLL + WM_REFLECT_BASE, AfxSig_vwwx, void(UINT, UINT), HScroll)
#define ON_WM_VSCROLL_REFLECT()                                                                              \
    AFX_ON_WM(WM_VSCROLL + WM_REFLECT_BASE, AfxSig_vwwx, void(UINT, UINT), VScroll)
// Keeps the arguments of OnParentNotify, so the two share AfxSig_vwl; only the message number,
// 0xBE10 against 0x0210, tells the entries apart.
#define ON_WM_PARENTNOTIFY_REFLECT()                                                                         \
    AFX_ON_WM(WM_PARENTNOTIFY + WM_REFLECT_BASE, AfxSig_vwl, void(UINT, LPARAM), ParentNotify)
