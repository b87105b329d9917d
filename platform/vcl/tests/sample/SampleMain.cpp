// The class library's sample program: its main form, with the dialog from
// the File menu's Open command.

#include "platform/vcl/tests/sample/SampleForms.h"

int main() {
    RegisterSampleClasses();
    Application->Initialize();
    Application->SetTitle("Sample");
    TfrmSample* main = nullptr;
    Application->CreateForm(main);
    main->mnuOpen->OnClick = [](TObject*) {
        TfrmSampleDialog* dialog = TCustomForm::Create<TfrmSampleDialog>(Application);
        dialog->ShowModal();
        dialog->Free();
    };
    Application->Run();
    return 0;
}
