#pragma once
// The base form of every window of the converter: size limits that bind
// the user's and the program's resizing (not maximising), the geometry
// kept in an INI file under the form's name, and the rule that only the
// active dialog's OK, Cancel and Help buttons can be pressed.

#include <string>

#include "platform/vcl/Vcl.h"

namespace framemill {

class TFormBasic : public TForm {
    VCL_CLASS(TFormBasic, TForm)

    explicit TFormBasic(TComponent* owner);

    // 0 is no limit.
    void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
    int MinTrackWidth() const { return minWidth_; }
    int MinTrackHeight() const { return minHeight_; }
    int MaxTrackWidth() const { return maxWidth_; }
    int MaxTrackHeight() const { return maxHeight_; }
    // Keys <Name>X, <Name>Y, <Name>W, <Name>H and <Name>_Max of the section.
    void LoadGeometry(const std::string& iniFile, const std::string& section, bool restorePosition,
                      bool restoreSize, bool maximised);
    void SaveGeometry(const std::string& iniFile, const std::string& section);
    // On: this form follows the screen's changes of the active form.
    void HookActiveFormChange(bool on);
    void ActiveFormChanged(TObject* sender);
    // The buttons btnOK, btnCancel and btnHelp among the form's children.
    static void EnableDialogButtons(TCustomForm* form, bool enabled);
    // The client size when the form was made (after its description).
    int DesignClientWidth() const { return designClientWidth_; }
    int DesignClientHeight() const { return designClientHeight_; }
    // Public so that forms built in code (CreateNew) get it too.
    void DoCreate() override;

protected:
    void BeforeDestruction() override;
    void Loaded() override;
    void WMWindowPosChanging(TMessage& m);
    void WMGetMinMaxInfo(TMessage& m);

private:
    void RecordDesignSize();

    int minWidth_ = 0;
    int minHeight_ = 0;
    int maxWidth_ = 0;
    int maxHeight_ = 0;
    bool resizing_ = false;
    bool hooked_ = false;
    int designClientWidth_ = -1;
    int designClientHeight_ = -1;
};

} // namespace framemill
