// The class library's sample program: its main form, with the dialog from
// the File menu's Open command. It tells on its output when it is up, what
// each dialog ended with, and when it ends, for a test on a display server.

#include <cstdio>

#include "platform/vcl/tests/sample/SampleForms.h"

namespace {
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
} // namespace

int main() {
    RegisterSampleClasses();
    Application->Initialize();
    Application->SetTitle("Sample");
    TfrmSample* main = nullptr;
    Application->CreateForm(main);
    main->OnShow = [](TObject*) { Say("ready"); };
    main->mnuOpen->OnClick = [](TObject*) {
        TfrmSampleDialog* dialog = TCustomForm::Create<TfrmSampleDialog>(Application);
        dialog->OnShow = [](TObject*) { Say("dialog shown"); };
        int result = dialog->ShowModal();
        Say("dialog closed " + std::to_string(result) + " value " + dialog->edValue->Text());
        dialog->Free();
    };
    Application->Run();
    Say("exit");
    return 0;
}
