/*
 * Runs three modal dialogs and carries their values between the caller and the controls. For the
 * session and matrix dialogs, one callback fills the form and a second reads it back, storing true
 * flags as -1. The matrix dialog also works while it is open: an edit of the grid or the file
 * order goes through MatrixApply, which limits the grid, writes it to the caller's settings and
 * has DrawMatrix repaint the preview. A MatrixState on DlgMatrix's stack ties form, settings and
 * limits together for those handlers.
 */
#include "converter/app/dialogs/wSessionDialogs.h"

#include <algorithm>

#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/MainState.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/ui/VCLUtils.h"
#include "converter/app/windows/MainUnit.h"

namespace framemill {

VCL_DEFINE_CLASS(TfrmSesOpt, TFormDialog)
VCL_DEFINE_CLASS(TfrmCompose, TFormDialog)
VCL_DEFINE_CLASS(TfrmAbout, TFormDialog)

const char* const kHomePage = "https://kinovia.example/movimill/";

namespace {

constexpr const char* kReleaseDate = "2026-12-17";
// Side of the square preview in pixels. The bitmap sized in TfrmCompose's constructor and the
// coordinates used by DrawMatrix must agree on it.
constexpr int kMatrixPicture = 320;
// Largest side of the composed picture in pixels; DlgMatrix divides it by the cell size to find
// how many cells may be entered.
constexpr LONG kMaxMatrixSide = 4096;
// Applies to columns and rows separately, and takes over from the pixel limit when the cells are
// small.
constexpr LONG kMaxCells = 32;

// Works from the right, so an inserted comma doesn't shift the positions still to come: 1234567
// becomes 1234,567 and then 1,234,567. With three digits the loop starts at 0 and inserts nothing.
std::string Grouped(LONG v) {
    // Widened before the sign is turned, because the lowest LONG has no positive counterpart in
    // its own type.
    std::string digits = std::to_string(v < 0 ? -static_cast<long long>(v) : v);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), ",");
    return (v < 0 ? "-" : "") + digits;
}

} // namespace

// --- Session options ---

TfrmSesOpt::TfrmSesOpt(TComponent* owner) : TFormDialog(owner) {
    SetName("frmSesOpt");
    SetClientSize(380, 150);
    boxWhat = Place<TGroupBox>(this, "boxWhat", 8, 8, 268, 134);
    chkOutput = Place<TCheckBox>(boxWhat, "chkOutput", 12, 22, 248, 20, "Output Settings");
    chkFiles = Place<TCheckBox>(boxWhat, "chkFiles", 12, 48, 248, 20, "List of Files (both video and audio)");
    chkOptic = Place<TCheckBox>(boxWhat, "chkOptic", 12, 74, 248, 20, "Video Effects");
    chkNewSession = Place<TCheckBox>(boxWhat, "chkNewSession", 12, 104, 248, 20, "Start new session");
    PlaceOKCancel(288, 14, 288, 50);
    btnHelp = PlaceButton("btnHelp", "Help", 288, 86, 0, false, false);
}

// The flags are input and result at once: any nonzero value ticks its box, and what is read back
// is -1 or 0. With showNewSession false the box is hidden but still filled and read, so newSession
// keeps its truth value.
bool DlgSessionOptions(const std::string& title, BOOL& output, BOOL& files, BOOL& effects, BOOL& newSession,
                       bool showNewSession) {
    const bool ok = ShowMonitoredDialog<TfrmSesOpt>(
        "wSesOpt.DlgSessionOptions",
        [&](TfrmSesOpt& f) {
            f.SetCaption("Select Session Contents");
            f.boxWhat->SetCaption(title);
            f.chkOutput->SetChecked(output != 0);
            f.chkFiles->SetChecked(files != 0);
            f.chkOptic->SetChecked(effects != 0);
            f.chkNewSession->SetChecked(newSession != 0);
            f.chkNewSession->SetVisible(showNewSession);
            f.btnHelp->OnClick = [](TObject*) { AppHooks().Help(86); };
        },
        [&](TfrmSesOpt& f) {
            output = f.chkOutput->Checked() ? -1 : 0;
            files = f.chkFiles->Checked() ? -1 : 0;
            effects = f.chkOptic->Checked() ? -1 : 0;
            newSession = f.chkNewSession->Checked() ? -1 : 0;
        });
    ShowPendingError();
    return ok;
}

// --- Matrix ---

int MatrixFontSize(int cellSide, const std::function<SIZE(int points)>& measure) {
    // Leaves three pixels on each side, enough to clear the two-pixel frame DrawMatrix draws. A
    // 40-pixel cell leaves 34, and the text must stay strictly below that.
    const int room = cellSide - 6;
    auto fits = [&](int points) {
        const SIZE s = measure(points);
        return s.cx < room && s.cy < room;
    };
    // The largest size in [lo, hi) that fits, lo assumed to.
    int lo = 5, hi = 25;
    if (!fits(lo))
        return lo;
    // Relies on text growing with the point size. If 12 is the largest that fits, the probes are
    // 15 (no), 10 (yes), 12 (yes) and 13 (no), which leaves lo at 12. Since hi itself is never
    // measured, 24 is the highest result.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

namespace {

// Shared by the matrix dialog's callbacks, which hold it by reference. Both pointers are borrowed;
// form is set when the setup callback runs, so MatrixApply and DrawMatrix must not be called
// earlier.
struct MatrixState {
    QMatrixSettings* data = nullptr;
    TfrmCompose* form = nullptr;
    LONG cellWidth = 1, cellHeight = 1;
    LONG maxColumns = 1, maxRows = 1;
    bool busy = false;
};

// Paints the whole preview anew from the settings. Columns and rows are raised to at least 1
// because they are used as divisors.
void DrawMatrix(MatrixState& s) {
    TImage* image = s.form->Image1;
    TCanvas* c = image->Canvas();
    const int columns = std::max<LONG>(1, s.data->columns), rows = std::max<LONG>(1, s.data->rows);
    c->Brush()->SetColor(clGray);
    c->FillRect(RECT{0, 0, kMatrixPicture, kMatrixPicture});
    // The smaller quotient keeps the cells square and the grid inside the picture. For 3 columns
    // and 2 rows it is min(106, 160) = 106, and the 318 x 212 grid is centred at left 1, top 54.
    const int side = std::min(kMatrixPicture / columns, kMatrixPicture / rows);
    const int left = (kMatrixPicture - side * columns) / 2, top = (kMatrixPicture - side * rows) / 2;
    const std::string word = s.data->parallel ? "video " : "frame ";
    c->Font()->SetName("Arial");
    c->Font()->SetColor(clMaroon);
    // Measured with the highest cell number, which has the most digits, so that one font size
    // serves every cell.
    const int points = MatrixFontSize(side, [&](int size) {
        c->Font()->SetSize(size);
        return SIZE{c->TextWidth(word + std::to_string(columns * rows)), c->TextHeight("0")};
    });
    // Needed because measuring leaves the font at the last size tried, which may be one that did
    // not fit.
    c->Font()->SetSize(points);
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < columns; ++col) {
            RECT cell{left + col * side, top + r * side, left + (col + 1) * side, top + (r + 1) * side};
            c->Brush()->SetColor(static_cast<TColor>(RGB(224, 224, 224)));
            c->FillRect(cell);
            // A raised frame two pixels wide.
            for (int i = 0; i < 2; ++i) {
                // White on the left and top and gray on the right and bottom give the raised look;
                // the second pass runs one pixel further in.
                c->Pen()->SetColor(clWhite);
                c->MoveTo(cell.left + i, cell.bottom - 1 - i);
                c->LineTo(cell.left + i, cell.top + i);
                c->LineTo(cell.right - 1 - i, cell.top + i);
                c->Pen()->SetColor(clGray);
                c->LineTo(cell.right - 1 - i, cell.bottom - 1 - i);
                c->LineTo(cell.left + i, cell.bottom - 1 - i);
            }
            // Cells are numbered from 1, row by row: with 3 columns, the first cell of the second
            // row is 4.
            const std::string text = word + std::to_string(r * columns + col + 1);
            // A clear brush lets the text go over the cell without painting a background box; the
            // solid style must return before the next cell is filled.
            c->Brush()->SetStyle(bsClear);
            c->TextOut((cell.left + cell.right - c->TextWidth(text)) / 2,
                       (cell.top + cell.bottom - c->TextHeight(text)) / 2, text);
            c->Brush()->SetStyle(bsSolid);
        }
    image->Invalidate();
}

// Takes the grid from the controls into the settings, then refreshes all that depends on it. It
// runs at setup, on each change, on Start and at the final read, so it must stay harmless when
// repeated.
void MatrixApply(MatrixState& s) {
    // Writing a corrected number into an edit field can fire its OnChange, which leads back here.
    // The flag turns such nested calls into no-ops, also while the warning box is up.
    if (s.busy)
        return;
    s.busy = true;
    TfrmCompose& f = *s.form;
    QMatrixSettings& d = *s.data;
    const LONG columns = TEdit_GetInt(f.edNumX, d.columns);
    const LONG rows = TEdit_GetInt(f.edNumY, d.rows);
    d.columns = std::clamp<LONG>(columns, 1, s.maxColumns);
    d.rows = std::clamp<LONG>(rows, 1, s.maxRows);
    d.parallel = f.radFileOrder->ItemIndex() == 1 ? -1 : 0;
    // True only when a limit changed what was entered. With a maximum of 6 columns, an entry of 9
    // is stored as 6, and just that field is rewritten.
    if (d.columns != columns || d.rows != rows) {
        WarningBox("The number of cells you entered is either invalid or would make the output image too large.");
        if (d.columns != columns)
            TEdit_SetInt(f.edNumX, d.columns);
        if (d.rows != rows)
            TEdit_SetInt(f.edNumY, d.rows);
    }
    // The finish choice is open only for parallel order; its selection is kept while disabled.
    f.radFinish->SetEnabled(d.parallel != 0);
    DrawMatrix(s);
    // The column and row limits keep each product within kMaxMatrixSide, unless a single cell is
    // already larger.
    d.outputWidth = d.columns * s.cellWidth;
    d.outputHeight = d.rows * s.cellHeight;
    f.panSize->SetCaption(" " + Grouped(d.outputWidth) + "  x  " + Grouped(d.outputHeight));
    s.busy = false;
}

} // namespace

TfrmCompose::TfrmCompose(TComponent* owner) : TFormDialog(owner) {
    SetName("frmCompose");
    SetClientSize(560, 340);
    Place<TLabel>(this, "labColumns", 12, 16, 60, 16, "Columns");
    edNumX = Place<TEdit>(this, "edNumX", 12, 34, 60, 22);
    Place<TLabel>(this, "labX", 80, 38, 12, 16, "X");
    Place<TLabel>(this, "labRows", 96, 16, 60, 16, "Rows");
    edNumY = Place<TEdit>(this, "edNumY", 96, 34, 60, 22);
    radFileOrder = Place<TRadioGroup>(this, "radFileOrder", 12, 68, 200, 64, "File Order");
    radFileOrder->Items()->Add("Serial");
    radFileOrder->Items()->Add("Parallel");
    radFinish = Place<TRadioGroup>(this, "radFinish", 12, 140, 200, 64, "Finish After Processing");
    radFinish->Items()->Add("...the longest file");
    radFinish->Items()->Add("...the shortest file");
    Place<TLabel>(this, "labSize", 12, 214, 200, 16, "Picture Size After Composition");
    panSize = Place<TPanel>(this, "panSize", 12, 232, 200, 26);
    panSize->SetBevelOuter(bvLowered);
    Image1 = Place<TImage>(this, "Image1", 228, 10, kMatrixPicture, kMatrixPicture);
    // The bitmap needs its full size before DrawMatrix paints on it.
    Image1->Picture()->Bitmap()->SetSize(kMatrixPicture, kMatrixPicture);
    // The modal result is 0 so that a click doesn't close the form by itself; the handler set in
    // DlgMatrix decides that.
    btnOK = PlaceButton("btnOK", "Start", 12, 272, 0, true, false);
    PlaceButton("btnCancel", "Cancel", 104, 272, mrCancel, false, true);
    btnHelp = PlaceButton("btnHelp", "Help", 12, 306, 0, false, false);
}

// The settings are edited in place while the dialog is open, except quitAfterShortest, which is
// stored only in the last callback. The handlers refer to the local state, so it has to outlive
// the form.
bool DlgMatrix(QMatrixSettings& settings) {
    MatrixState s;
    s.data = &settings;
    const bool ok = ShowMonitoredDialog<TfrmCompose>(
        "wCompose.DlgMatrix",
        [&](TfrmCompose& f) {
            s.form = &f;
            f.SetCaption("Create Matrix");
            // At least 1, as the cell sizes divide the limits below.
            s.cellWidth = std::max<LONG>(1, LONG{OutSet().finalWidth});
            s.cellHeight = std::max<LONG>(1, LONG{OutSet().finalHeight});
            // A cell 640 wide allows 4096 / 640 = 6 columns; one 100 wide would allow 40 and is
            // held to 32. A cell wider than 4096 still gets one column.
            s.maxColumns = std::max<LONG>(1, std::min(kMaxMatrixSide / s.cellWidth, kMaxCells));
            s.maxRows = std::max<LONG>(1, std::min(kMaxMatrixSide / s.cellHeight, kMaxCells));
            s.busy = true;
            TEdit_SetInt(f.edNumX, settings.columns);
            TEdit_SetInt(f.edNumY, settings.rows);
            f.radFileOrder->SetItemIndex(settings.parallel ? 1 : 0);
            f.radFinish->SetItemIndex(settings.quitAfterShortest ? 1 : 0);
            s.busy = false;
            // Draws the first preview before the handlers are attached. It can already show the
            // warning, when the stored grid is too large for the present cell size.
            MatrixApply(s);
            f.edNumX->OnChange = [&](TObject*) { MatrixApply(s); };
            f.edNumY->OnChange = [&](TObject*) { MatrixApply(s); };
            f.radFileOrder->OnClick = [&](TObject*) { MatrixApply(s); };
            f.btnHelp->OnClick = [](TObject*) { AppHooks().Help(94); };
            f.btnOK->OnClick = [&](TObject*) {
                MatrixApply(s);
                // Either side reaching 1200 pixels is enough to ask; any answer but 'Y' returns to
                // the open dialog.
                if (settings.outputWidth >= 1200 || settings.outputHeight >= 1200) {
                    const std::string question =
                        "The output picture will be pretty large, can cause disk swapping and overall performance "
                        "decrease (find more in help under Tools/Matrix about this issue). \r\n\r\nAre you "
                        "really sure you need the output size of " +
                        std::to_string(settings.outputWidth) + " x " + std::to_string(settings.outputHeight) +
                        " pixels?";
                    if (YesNo(question, 2) != 'Y')
                        return;
                }
                f.SetModalResult(mrOk);
            };
        },
        [&](TfrmCompose& f) {
            MatrixApply(s);
            // Read here because radFinish has no handler and MatrixApply doesn't store it.
            settings.quitAfterShortest = f.radFinish->ItemIndex() == 1 ? -1 : 0;
        });
    ShowPendingError();
    return ok;
}

// --- About ---

TfrmAbout::TfrmAbout(TComponent* owner) : TFormDialog(owner) {
    SetName("frmAbout");
    SetClientSize(360, 196);
    SetFormStyle(fsStayOnTop);
    Panel1 = Place<TPanel>(this, "Panel1", 8, 8, 344, 140);
    Panel1->SetBevelOuter(bvLowered);
    // Left and width are provisional for all four labels; DlgAbout centres them once their
    // captions are known.
    labTitle = Place<TLabel>(Panel1, "labTitle", 0, 18, 10, 24);
    labDate = Place<TLabel>(Panel1, "labDate", 0, 56, 10, 16);
    labCopr = Place<TLabel>(Panel1, "labCopr", 0, 78, 10, 16);
    labLink = Place<TLabel>(Panel1, "labLink", 0, 108, 10, 16);
    // White text relies on the dark panel colour that DlgAbout sets.
    for (TLabel* l : {labTitle, labDate, labCopr, labLink})
        l->Font()->SetColor(clWhite);
    labTitle->Font()->SetSize(14);
    labTitle->Font()->SetStyle(TFontStyles{fsBold});
    labLink->Font()->SetStyle(TFontStyles{fsUnderline});
    labLink->SetCursor(crHandPoint);
    PlaceButton("btnOK", "OK", 138, 160, mrOk, true, true);
}

void DlgAbout() {
    try {
        ShowDialogForm<TfrmAbout>(
            [](TfrmAbout& f) {
                f.SetCaption("About...");
                f.Panel1->SetColor(static_cast<TColor>(RGB(64, 0, 0)));
                f.labTitle->SetCaption(kProgramTitle);
                f.labDate->SetCaption(std::string("Release date: ") + kReleaseDate);
                f.labCopr->SetCaption("A batch video converter of the Kinovia suite");
                f.labLink->SetCaption("Click here to visit Movimill home page");
                // Has to follow the captions, since the text decides the width: in a panel 340
                // wide, a label of 100 goes to 120.
                for (TLabel* l : {f.labTitle, f.labDate, f.labCopr, f.labLink})
                    l->SetLeft((f.Panel1->ClientWidth() - l->Width()) / 2);
                f.labLink->OnClick = [](TObject*) { OpenURL(kHomePage); };
            },
            [](TfrmAbout&) {});
    } catch (...) {
        // Whatever went wrong, the dialog is closed and nothing else depends on it.
    }
}

} // namespace framemill
