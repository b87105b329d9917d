#pragma once
// What the tests of the converter's windows share: a test driver, the
// engine's monitor and tracked memory checked after every test, the
// application's forms freed, and helpers that act as a user would.

#include <string>

#include <gtest/gtest.h>

#include "converter/engine/base/tests/EngineTestSupport.h"
#include "platform/gdi/Surface.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/TestDriver.h"
#include "platform/vcl/Vcl.h"
#include "platform/vcl/testing/VclTestDriver.h"

namespace uitest {

class UiTest : public enginetest::EngineBaseTest {
protected:
    UiTest() : vcl(driver) {}
    void SetUp() override;
    void TearDown() override;

    // The form running now (a modal form's handler is inside it).
    template <class F> F* Active() { return As<F>(Screen->ActiveForm()); }
    // Saves the window's snapshot as <name>.png in the test's root (and in
    // KINOVIA_SNAPSHOT_DIR when set) for a person to look at.
    void Snapshot(TWinControl* control, const std::string& name);
    void Snapshot(HWND window, const std::string& name);
    // Drags the scroll bar's thumb with the mouse until the bar stands at
    // `position`, then lets go; false when it cannot get there.
    bool DragThumbTo(TScrollBar* bar, int position);
    // Replaces an edit's text as a user would: focused, all selected, typed.
    void TypeInto(TCustomEdit* edit, const std::string& text);
    // The pixel at a client point of a window, as 0x00RRGGBB.
    static uint32_t Pixel(const kn::Surface& shot, HWND window, int x, int y);

    kn::TestDriver driver;
    kn::vcltest::VclTestDriver vcl;
};

} // namespace uitest
