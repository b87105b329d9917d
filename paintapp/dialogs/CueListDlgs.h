#pragma once
// The cue points of a document listed: Go To Frame (360) picks a frame,
// optionally by its cue; the cue list (361) adds, renames, deletes and
// jumps to them. Both list the cues inside the document's frames with
// their time code and shown name, sorted by a click on a column.

#include <functional>
#include <list>
#include <string>

#include "paintapp/dialogs/FrbDialog.h"
#include "paintapp/document/FrbDoc.h"
#include "platform/suite/zfccomm/TimeCodeCtl.h"

// The cue list view of both dialogs (1852 over the hidden list box 1851).
class CFrbCueList {
public:
    // Creates the list view over 1851 (reaching up to the top of nTopId when
    // not 0), its two columns with the titles, in report mode.
    BOOL fnCreate(HWND hDlg, DWORD dwStyle, int nTopId, UINT nTitle0, UINT nTitle1);
    // Every cue of the document inside its first..last frame, in its order.
    void fnFill(CFrbDoc& doc);
    // Inserts a cue after item nAfter (at the top when out of range); its index.
    int fnInsert(int nAfter, const FrbCue& cue, double dRate);
    void fnSort(int nColumn);
    // The cue of an item, null when none.
    FrbCue* fnCue(int nItem) const;
    int fnCount() const;
    void fnSelect(int nItem, BOOL bSelected);
    HWND m_hList = nullptr;

    // The order of two cues by column: 0 by frame, 1 by the stored names'
    // bytes; the same otherwise.
    static int fnCompare(const FrbCue* a, const FrbCue* b, int nColumn);

private:
    std::list<FrbCue> m_cues; // the items' own copies
    double m_dRate = 30.0;
};

class CGoToFrameDlg : public CFrbDialog {
public:
    explicit CGoToFrameDlg(CWnd* pParent = nullptr);
    CFrbDoc* m_pDoc = nullptr;
    int m_nFrame = 1;
    int m_nFirst = 1;
    int m_nLast = 1;
    CFrbCueList m_list;
    CTimeCode m_tcFrame;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CCueListDlg : public CFrbDialog {
public:
    explicit CCueListDlg(CWnd* pParent = nullptr);
    CFrbDoc* m_pDoc = nullptr;
    CFrbCueList m_list;
    int m_nSelected = -1;
    // The view's part: going to a frame (FALSE with the error recorded) and
    // telling the windows the cues changed.
    std::function<BOOL(int nFrame)> m_fnJump;
    std::function<void()> m_fnCuesChanged;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void fnButtons();
    void fnAdd();
    void fnEdit();
    void fnDelete();
    void fnDeleteAll();
    void fnJump();
    void fnChanged();
    double fnRate() const { return m_pDoc ? m_pDoc->m_fRate : 30.0; }
};
