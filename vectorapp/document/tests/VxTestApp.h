// An application object with the program's registry key and resources, for
// the document library's tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/CWinApp.h"
#include "platform/user/TestDriver.h"
#include "vectorapp/document/VxHelpers.h"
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

// Notes every call of the current tool's finish operation while it lives.
class FinishToolRecorder {
public:
    FinishToolRecorder() : m_old(g_vxFinishTool) {
        Calls().clear();
        g_vxFinishTool = [](BOOL bCommit) {
            Calls().push_back(bCommit);
            return TRUE;
        };
    }
    ~FinishToolRecorder() { g_vxFinishTool = m_old; }
    FinishToolRecorder(const FinishToolRecorder&) = delete;
    FinishToolRecorder& operator=(const FinishToolRecorder&) = delete;
    static std::vector<BOOL>& Calls() {
        static std::vector<BOOL> calls;
        return calls;
    }

private:
    VxFinishToolFn m_old;
};
