// Takes the input as a form description and reads it into a form. A text
// that is refused raises EReadError with a line inside the text and leaves
// the form as it was: no components, no controls, no loading state. One
// that is read is read again into a second form with the same result.

#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/vcl/Vcl.h"

namespace {

// What the fuzzer can compare of a read form.
std::string Summary(TCustomForm* form) {
    std::string s = form->Name() + "|" + form->Caption();
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* c = form->Components(i);
        s += "|" + c->ClassName() + ":" + c->Name();
        if (auto* control = As<TControl>(c))
            s += ":" + std::to_string(control->Left()) + "," + std::to_string(control->Top()) + ":" +
                 control->Caption();
    }
    return s;
}

int Lines(const std::string& text) {
    int n = 1;
    for (char c : text)
        n += c == '\n';
    return n;
}

std::string Read(const std::string& text, bool* ok) {
    TForm* form = TCustomForm::CreateNew<TForm>(nullptr);
    std::string summary;
    try {
        kn::vcl::ReadComponentText(form, text, "FUZZ", nullptr);
        *ok = true;
        summary = Summary(form);
    } catch (const EReadError& e) {
        *ok = false;
        CHECK(e.Resource() == "FUZZ");
        CHECK(e.Line() >= 1 && e.Line() <= Lines(text));
        CHECK(form->ComponentCount() == 0);
        CHECK(form->ControlCount() == 0);
        CHECK(!form->ComponentState().Contains(csLoading));
        CHECK(!form->ComponentState().Contains(csReading));
    }
    form->Free();
    return summary;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    bool first = false, second = false;
    std::string a = Read(text, &first);
    std::string b = Read(text, &second);
    CHECK(first == second);
    CHECK(a == b);
    return 0;
}
