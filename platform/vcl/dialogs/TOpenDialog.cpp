/*
 * Runs the platform's file and colour dialogs from component properties and writes the user's
 * choice back into them. TOpenDialog and TSaveDialog share DoExecute, where the flag passed in
 * decides which platform function is called. It and TColorDialog::Execute work the same way: they
 * fill a platform structure from the fields, call the dialog, and return false before touching a
 * field if the user cancels. After a choice the fields hold the result, so the next Execute starts
 * from it. The Publish methods tie property names to the setters.
 */
#include "platform/vcl/dialogs/TOpenDialog.h"

#include <cstring>
#include <vector>

#include "platform/kernel/Paths.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Window.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/forms/TForm.h"
#include "platform/vcl/forms/TScreen.h"
#include "platform/vcl/graphics/TColor.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TCommonDialog, TComponent)
VCL_DEFINE_CLASS(TOpenDialog, TCommonDialog)
VCL_DEFINE_CLASS(TSaveDialog, TOpenDialog)
VCL_DEFINE_CLASS(TColorDialog, TCommonDialog)

namespace {

// Room for the names of a multiple choice.
constexpr size_t kMultiSelectBuffer = 64 * 1024;
constexpr size_t kSingleBuffer = 4096;

// "a|b|c|d" as the platform's "a\0b\0c\0d\0\0".
std::string PlatformFilter(const std::string& filter) {
    // "Text|*.txt" becomes "Text\0*.txt" and then gets two NULs: one ends the last string, one
    // ends the list. With a closing bar, "Text|*.txt|", the last NUL is already there, so only one
    // is added and the result is the same.
    std::string out;
    for (char c : filter)
        out += c == '|' ? '\0' : c;
    if (!out.empty() && out.back() != '\0')
        out += '\0';
    out += '\0';
    return out;
}

} // namespace

HWND TCommonDialog::OwnerWindow() {
    return Application->ActiveWindowHandle();
}

// --- TOpenDialog ---

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner) {}

bool TOpenDialog::Execute() {
    return DoExecute(false);
}

bool TSaveDialog::Execute() {
    return DoExecute(true);
}

bool TOpenDialog::DoExecute(bool save) {
    // Only options with an entry here reach the dialog. ofExtensionDifferent has none because it
    // is an answer, set from the returned flags further down.
    static const std::pair<TOpenOption, DWORD> flags[] = {
        {ofReadOnly, OFN_READONLY},
        {ofOverwritePrompt, OFN_OVERWRITEPROMPT},
        {ofHideReadOnly, OFN_HIDEREADONLY},
        {ofNoChangeDir, OFN_NOCHANGEDIR},
        {ofShowHelp, OFN_SHOWHELP},
        {ofNoValidate, OFN_NOVALIDATE},
        {ofAllowMultiSelect, OFN_ALLOWMULTISELECT},
        {ofPathMustExist, OFN_PATHMUSTEXIST},
        {ofFileMustExist, OFN_FILEMUSTEXIST},
        {ofCreatePrompt, OFN_CREATEPROMPT},
        {ofShareAware, OFN_SHAREAWARE},
        {ofNoReadOnlyReturn, OFN_NOREADONLYRETURN},
        {ofNoTestFileCreate, OFN_NOTESTFILECREATE},
        {ofNoNetworkButton, OFN_NONETWORKBUTTON},
        {ofNoDereferenceLinks, OFN_NODEREFERENCELINKS},
        {ofEnableIncludeNotify, OFN_ENABLEINCLUDENOTIFY},
        {ofEnableSizing, OFN_ENABLESIZING},
    };
    bool multi = options_.Contains(ofAllowMultiSelect);
    std::vector<char> buffer(multi ? kMultiSelectBuffer : kSingleBuffer, '\0');
    // Copies at most one byte less than the buffer holds, 4095 for a single choice, so the zero
    // fill still ends the name. A longer name is cut.
    std::memcpy(buffer.data(), fileName_.c_str(), std::min(fileName_.size(), buffer.size() - 1));
    // The structure keeps bare pointers into filter, ext and buffer, so these locals have to live
    // until the dialog call has returned.
    std::string filter = PlatformFilter(filter_);
    // The platform wants the extension without its dot: ".txt" is passed as "txt", and "txt" stays
    // as it is.
    std::string ext = !defaultExt_.empty() && defaultExt_[0] == '.' ? defaultExt_.substr(1) : defaultExt_;
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = OwnerWindow();
    // Tests filter_ and not the converted string, which holds at least one NUL and so is never
    // empty.
    ofn.lpstrFilter = filter_.empty() ? nullptr : filter.c_str();
    // A negative index would turn into a huge DWORD, so it is raised to 0 first.
    ofn.nFilterIndex = static_cast<DWORD>(std::max(filterIndex_, 0));
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = initialDir_.empty() ? nullptr : initialDir_.c_str();
    ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    // The Explorer style makes a multiple choice come back as NUL-separated strings, which the
    // parsing below depends on. The older style separates names with spaces.
    ofn.Flags = OFN_EXPLORER;
    for (const auto& f : flags)
        if (options_.Contains(f.first))
            ofn.Flags |= f.second;
    // Zero means an error as well as a cancel, and both end in false with the fields unchanged.
    BOOL chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen)
        return false;
    // The names, read no further than the buffer the dialog had.
    files_.Clear();
    // One chosen file comes back as a full path. Several come back as the folder followed by bare
    // names: "C:\docs\0a.txt\0b.txt\0\0" gives the parts "C:\docs", "a.txt" and "b.txt". An empty
    // string, seen as a NUL right at `at`, ends the list.
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < buffer.size() && buffer[at]) {
        size_t end = at;
        while (end < buffer.size() && buffer[end])
            ++end;
        parts.emplace_back(buffer.data() + at, end - at);
        at = end + 1;
        // A single choice ends at its first NUL. The buffer started out with the old file name, so
        // bytes after a shorter new name may be left over from it and must not be read as more
        // names.
        if (!multi)
            break;
    }
    if (parts.empty())
        return false;
    if (parts.size() == 1) {
        files_.Add(parts[0]);
    } else {
        // Starts at 1 because part 0 is the folder, which goes in front of each name.
        for (size_t i = 1; i < parts.size(); ++i)
            files_.Add(kn::JoinPath(parts[0], parts[i]));
    }
    // For a multiple choice FileName is the first of Files.
    fileName_ = files_.Get(0);
    filterIndex_ = static_cast<int>(ofn.nFilterIndex);
    // These two options are overwritten in both directions, so after a choice they tell what the
    // dialog answered and not what the caller had set. ofReadOnly goes into the flags of the next
    // Execute as well.
    if (ofn.Flags & OFN_EXTENSIONDIFFERENT)
        options_ << ofExtensionDifferent;
    else
        options_ >> ofExtensionDifferent;
    if (ofn.Flags & OFN_READONLY)
        options_ << ofReadOnly;
    else
        options_ >> ofReadOnly;
    return true;
}

void TOpenDialog::Publish(kn::vcl::TPublished<TOpenDialog>& p) {
    using kn::vcl::TNames;
    // The names cover all of TOpenOption, including options that DoExecute doesn't pass on. A new
    // option needs an entry here, and one in DoExecute's table if the platform has a flag for it.
    p.String("FileName", &TOpenDialog::SetFileName)
        .String("Filter", &TOpenDialog::SetFilter)
        .Integer("FilterIndex", &TOpenDialog::SetFilterIndex)
        .String("InitialDir", &TOpenDialog::SetInitialDir)
        .String("Title", &TOpenDialog::SetTitle)
        .String("DefaultExt", &TOpenDialog::SetDefaultExt)
        .Set("Options", &TOpenDialog::SetOptions,
             TNames<TOpenOption>{{"ofReadOnly", ofReadOnly},
                                 {"ofOverwritePrompt", ofOverwritePrompt},
                                 {"ofHideReadOnly", ofHideReadOnly},
                                 {"ofNoChangeDir", ofNoChangeDir},
                                 {"ofShowHelp", ofShowHelp},
                                 {"ofNoValidate", ofNoValidate},
                                 {"ofAllowMultiSelect", ofAllowMultiSelect},
                                 {"ofExtensionDifferent", ofExtensionDifferent},
                                 {"ofPathMustExist", ofPathMustExist},
                                 {"ofFileMustExist", ofFileMustExist},
                                 {"ofCreatePrompt", ofCreatePrompt},
                                 {"ofShareAware", ofShareAware},
                                 {"ofNoReadOnlyReturn", ofNoReadOnlyReturn},
                                 {"ofNoTestFileCreate", ofNoTestFileCreate},
                                 {"ofNoNetworkButton", ofNoNetworkButton},
                                 {"ofNoLongNames", ofNoLongNames},
                                 {"ofOldStyleDialog", ofOldStyleDialog},
                                 {"ofNoDereferenceLinks", ofNoDereferenceLinks},
                                 {"ofEnableIncludeNotify", ofEnableIncludeNotify},
                                 {"ofEnableSizing", ofEnableSizing}});
}

// --- TColorDialog ---

TColorDialog::TColorDialog(TComponent* owner) : TCommonDialog(owner) {}

bool TColorDialog::Execute() {
    // The platform reads and writes exactly sixteen colours through lpCustColors, so the array is
    // always full size, with white in the unused places.
    COLORREF custom[16];
    for (int i = 0; i < 16; ++i) {
        // Index 0 is looked up as "ColorA" and index 15 as "ColorP".
        std::string value = customColors_.Values(std::string("Color") + static_cast<char>('A' + i));
        char* end = nullptr;
        unsigned long v = value.empty() ? 0xFFFFFFul : std::strtoul(value.c_str(), &end, 16);
        // strtoul alone is too lenient: it takes signs, leading spaces and a 0x prefix, so those
        // characters are refused separately. Six digits at most keep the value within 0xFFFFFF,
        // and *end must be the terminator, so "12G" is bad. "0000FF" gives 0x0000FF, which is red,
        // since a COLORREF has red in its lowest byte.
        bool good = !value.empty() && value.size() <= 6 && end && *end == '\0' &&
                    value.find_first_of("+- xX") == std::string::npos;
        custom[i] = good ? static_cast<COLORREF>(v) : 0xFFFFFF;
    }
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = OwnerWindow();
    cc.rgbResult = ColorToRGB(color_);
    cc.lpCustColors = custom;
    // CC_RGBINIT makes the dialog start on rgbResult; without it the platform starts on black.
    cc.Flags = CC_RGBINIT;
    if (options_.Contains(cdFullOpen))
        cc.Flags |= CC_FULLOPEN;
    if (options_.Contains(cdPreventFullOpen))
        cc.Flags |= CC_PREVENTFULLOPEN;
    if (options_.Contains(cdShowHelp))
        cc.Flags |= CC_SHOWHELP;
    if (options_.Contains(cdSolidColor))
        cc.Flags |= CC_SOLIDCOLOR;
    if (options_.Contains(cdAnyColor))
        cc.Flags |= CC_ANYCOLOR;
    if (!ChooseColorA(&cc))
        return false;
    color_ = static_cast<int>(cc.rgbResult);
    // Reached only after OK, so custom colours edited before a cancel are dropped along with the
    // local array.
    customColors_.BeginUpdate();
    customColors_.Clear();
    for (int i = 0; i < 16; ++i) {
        char line[32];
        // The mask and %06X give six digits exactly, the form that the parsing above accepts, so
        // the lines survive a round trip: red is written as "ColorA=0000FF".
        std::snprintf(line, sizeof line, "Color%c=%06X", 'A' + i,
                      static_cast<unsigned>(custom[i] & 0xFFFFFF));
        customColors_.Add(line);
    }
    customColors_.EndUpdate();
    return true;
}

void TColorDialog::Publish(kn::vcl::TPublished<TColorDialog>& p) {
    using kn::vcl::TNames;
    p.Color("Color", &TColorDialog::SetColor)
        .Strings("CustomColors", &TColorDialog::CustomColors)
        .Set("Options", &TColorDialog::SetOptions,
             TNames<TColorDialogOption>{{"cdFullOpen", cdFullOpen},
                                        {"cdPreventFullOpen", cdPreventFullOpen},
                                        {"cdShowHelp", cdShowHelp},
                                        {"cdSolidColor", cdSolidColor},
                                        {"cdAnyColor", cdAnyColor}});
}
