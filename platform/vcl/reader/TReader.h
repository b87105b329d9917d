#pragma once
// Form descriptions: the text form of a form's components and their
// properties, kept as an RCDATA resource named after the form class.
//
//     object frmMain: TfrmMain
//       Caption = 'Main' + #13#10 + 'it''s'
//       Font.Style = [fsBold]
//       Menu = menuMain
//       object lstItems: TListBox
//         Items.Strings = ( 'a' 'b' )
//         OnClick = lstItemsClick
//       end
//     end
//
// Values are integers ($ for hex), reals, quoted strings joined with +,
// identifiers (booleans, enumeration values, colours, handler and
// component names), sets in brackets and string lists in parentheses.
// A description is stored input: it is limited to 1 MiB of text, 32 levels
// of objects and 10,000 components; any fault raises EReadError with the
// resource, the line and the fault, and the components made for it are
// freed.

#include <initializer_list>
#include <string>

#include "platform/vcl/classes/TComponent.h"

class TCustomForm;

namespace kn::vcl {

constexpr size_t kMaxDescriptionSize = 1 << 20;
constexpr int kMaxObjectDepth = 32;
constexpr int kMaxComponents = 10000;

// Classes that descriptions may name ("object btnOK: TButton").
KN_EXPORT void RegisterClass(TClass cls);
KN_EXPORT void RegisterClasses(std::initializer_list<TClass> classes);
KN_EXPORT TClass FindRegisteredClass(const std::string& name);

// Reads every description of the form's class line into the form (called
// by InitializeNewForm).
KN_EXPORT void ReadFormDescriptions(TCustomForm* form);
// Reads one description into `root` (whose class, or one of whose base
// classes, it must describe), then runs Loaded on root and the new
// components. `instance` is the module whose bitmaps it names.
KN_EXPORT void ReadComponentText(TComponent* root, const std::string& text, const std::string& resource,
                                 HINSTANCE instance);

} // namespace kn::vcl
