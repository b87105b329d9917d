// The library's classes that form descriptions may name.

#include "platform/vcl/Vcl.h"
#include "platform/vcl/reader/TReader.h"

namespace kn::vcl {

// Passes the class objects of 22 menu and control classes to RegisterClasses in one call. TFont,
// TPen and TBrush are not in the list, though they publish properties too. A new class for
// descriptions can be added here through its StaticClass.
void RegisterStandardClasses() {
    RegisterClasses({
        TMainMenu::StaticClass(),    TMenuItem::StaticClass(),    TLabel::StaticClass(),
        TEdit::StaticClass(),        TMemo::StaticClass(),        TButton::StaticClass(),
        TBitBtn::StaticClass(),      TCheckBox::StaticClass(),    TRadioButton::StaticClass(),
        TGroupBox::StaticClass(),    TRadioGroup::StaticClass(),  TListBox::StaticClass(),
        TComboBox::StaticClass(),    TScrollBar::StaticClass(),   TTrackBar::StaticClass(),
        TProgressBar::StaticClass(), TPageControl::StaticClass(), TTabSheet::StaticClass(),
        TPanel::StaticClass(),       TBevel::StaticClass(),       TSpeedButton::StaticClass(),
        TImage::StaticClass(),
    });
}

} // namespace kn::vcl
