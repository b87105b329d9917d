// An application object with the program's registry key and resources, for
// the document library's tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/mfc/CWinApp.h"
#include "platform/user/TestDriver.h"
#include "vectorapp/resources/VxRcModule.h"

class VxLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(VxRcGetModule(), nullptr);
        app.SetRegistryKey("Quarro Systems\\Quarro Kinovia Pro\\6.0");
    }
    kn::TestDriver driver;
    CWinApp app{"Vectoria"};
};
