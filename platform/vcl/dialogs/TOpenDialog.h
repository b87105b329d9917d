#pragma once
// The common dialogs as components: open and save file dialogs over the
// platform's, and the colour dialog. Execute runs the dialog owned by the
// active form and answers true when the user chose.

#include <string>

#include "platform/vcl/classes/Sets.h"
#include "platform/vcl/classes/TComponent.h"
#include "platform/vcl/classes/TStrings.h"

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing
};
using TOpenOptions = TSet<TOpenOption>;

class KN_EXPORT TCommonDialog : public TComponent {
    VCL_CLASS(TCommonDialog, TComponent)

    explicit TCommonDialog(TComponent* owner) : TComponent(owner) {}
    virtual bool Execute() = 0;
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int context) { helpContext_ = context; }

protected:
    // The window that owns the dialog: the active form's, else the main form's.
    static HWND OwnerWindow();

private:
    int helpContext_ = 0;
};

class KN_EXPORT TOpenDialog : public TCommonDialog {
    VCL_CLASS(TOpenDialog, TCommonDialog)

    explicit TOpenDialog(TComponent* owner);

    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    // With ofAllowMultiSelect: every name chosen, in the order the
    // platform gives them, each with its folder.
    TStrings* Files() { return &files_; }
    // "description|pattern|description|pattern…"
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& filter) { filter_ = filter; }
    // From 1; the chosen filter after Execute.
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int index) { filterIndex_ = index; }
    const std::string& InitialDir() const { return initialDir_; }
    void SetInitialDir(const std::string& dir) { initialDir_ = dir; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    const std::string& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const std::string& ext) { defaultExt_ = ext; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions options) { options_ = options; }

    bool Execute() override;

    static void Publish(kn::vcl::TPublished<TOpenDialog>& p);

protected:
    bool DoExecute(bool save);

private:
    std::string fileName_;
    TStringList files_;
    std::string filter_;
    int filterIndex_ = 1;
    std::string initialDir_;
    std::string title_;
    std::string defaultExt_;
    TOpenOptions options_{ofHideReadOnly};
};

class KN_EXPORT TSaveDialog : public TOpenDialog {
    VCL_CLASS(TSaveDialog, TOpenDialog)

    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
    bool Execute() override;
};

enum TColorDialogOption { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
using TColorDialogOptions = TSet<TColorDialogOption>;

class KN_EXPORT TColorDialog : public TCommonDialog {
    VCL_CLASS(TColorDialog, TCommonDialog)

    explicit TColorDialog(TComponent* owner);

    int Color() const { return color_; }
    void SetColor(int color) { color_ = color; }
    // Sixteen lines "ColorA=hhhhhh" … "ColorP=hhhhhh", the colour as six
    // hex digits of its COLORREF; a missing or bad line is white. After OK
    // the dialog writes all sixteen back.
    TStrings* CustomColors() { return &customColors_; }
    TColorDialogOptions Options() const { return options_; }
    void SetOptions(TColorDialogOptions options) { options_ = options; }

    bool Execute() override;

    static void Publish(kn::vcl::TPublished<TColorDialog>& p);

private:
    int color_ = 0;
    TStringList customColors_;
    TColorDialogOptions options_;
};
