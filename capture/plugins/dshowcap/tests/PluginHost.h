/*
 * Loads a capture module by name, finds its one entry procedure and sends it numbered requests,
 * while its status reports are recorded. Open comes first, then Init or InitAndPreview, then
 * further requests, and Close last. The status function has no argument for an instance, so it
 * reaches the records through a global pointer that Open sets and Close clears. One host at a time
 * can therefore receive reports.
 */
#pragma once
// A host for one capture plug-in module of the build, driven through its
// entry point as the capture manager drives it: a parent window, the status
// callback and the error ids.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture/plugins/capif/CapPlugin.h"
#include "platform/kernel/Modules.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace captest {

struct Callback {
    std::vector<LONG> kinds;
    std::vector<CAPSTATREC> progress;
    // When set, it decides what the plug-in gets back for each report; when empty, the answer is
    // 1.
    std::function<LONG(LONG)> answer;
};
inline Callback* callback = nullptr;

inline LONG CALLBACK Status(LONG kind, void* data) {
    if (!callback)
        return 1;
    callback->kinds.push_back(kind);
    if (kind == CAPCB_PROGRESS && data)
        callback->progress.push_back(*static_cast<CAPSTATREC*>(data));
    return callback->answer ? callback->answer(kind) : 1;
}

inline LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class PluginHost {
public:
    // Loads capture_plug/<module>.so and makes the host window.
    void Open(const std::string& module) {
        module_ = LoadLibraryA((kntest::TreeFolder() + "/capture_plug/" + module + ".so").c_str());
        ASSERT_NE(module_, nullptr) << module;
        proc_ = reinterpret_cast<CAPTUREPROC>(GetProcAddress(module_, CAPTURE_PROC_NAME));
        ASSERT_NE(proc_, nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = "CapPluginTestHost";
        RegisterClassA(&wc);
        parent_ = CreateWindowExA(0, "CapPluginTestHost", "Capture", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 340,
                                  280, nullptr, nullptr, nullptr, nullptr);
        callback = &cb_;
    }
    void Close() {
        // The shutdown must precede FreeLibrary, as the entry procedure lies inside the module.
        // The null checks cover an Open that stopped halfway.
        if (proc_)
            proc_(CAPFN_UNINIT, 0);
        callback = nullptr;
        if (parent_)
            DestroyWindow(parent_);
        if (module_)
            FreeLibrary(module_);
        proc_ = nullptr;
        module_ = nullptr;
        parent_ = nullptr;
    }
    LONG Call(LONG id, LPARAM arg = 0) { return proc_(id, arg); }
    template <class T> LONG Call(LONG id, T* arg) { return proc_(id, reinterpret_cast<LPARAM>(arg)); }
    void Init() {
        init_ = CAPINITREC{};
        init_.hwndParent = parent_;
        init_.dwStyle = 0x56000000;
        init_.lpfnStatus = Status;
        ASSERT_EQ(Call(CAPFN_INIT, &init_), 1);
    }
    LONG Error() {
        LONG code = -1;
        // The code starts at -1, so a request that fills in nothing cannot pass for error 0.
        Call(CAPFN_GET_ERROR, &code);
        return code;
    }
    std::string ErrorText() {
        char* text = nullptr;
        return Call(CAPFN_GET_ERROR_TEXT, &text) && text ? text : "";
    }
    void InitAndPreview() {
        Init();
        ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1) << Error();
        DWORD caps = 0;
        Call(CAPFN_GET_CAPS, &caps);
        ASSERT_EQ(Call(CAPFN_SET_MODE, CAPMODE_PREVIEW), 1) << Error();
    }

    kn::TestDriver driver_;
    HMODULE module_ = nullptr;
    CAPTUREPROC proc_ = nullptr;
    HWND parent_ = nullptr;
    CAPINITREC init_{};
    Callback cb_;
};

} // namespace captest
