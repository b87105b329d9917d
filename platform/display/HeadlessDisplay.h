#pragma once
// The display without a screen: window surfaces live in memory only. It
// keeps a record of what the window layer asks of the screen (window
// descriptions, stacking, focus, the pointer, the clipboard, drags), each
// change once, for tests to read.

#include <map>
#include <mutex>
#include <vector>

#include "platform/display/Display.h"

namespace kn {

struct DisplayCall {
    enum What {
        Describe,
        Restack,
        Icons,
        Activate,
        Cursor,
        Grab,
        Confine,
        Warp,
        Offer,
        Drag,
        Answer,
        Screen
    };
    What what = Describe;
    HWND window = nullptr;
    DisplayWindowState state;       // Describe
    std::vector<HWND> order;        // Restack
    RECT rect{};                    // Confine (set), Screen
    bool flag = false;              // Confine: set; Answer: accepted
    POINT point{};                  // Warp
    DisplayCursor cursor;           // Cursor
    std::vector<std::string> types; // Offer, Drag
    int count = 0;                  // Icons
};

class KN_EXPORT HeadlessDisplay : public DisplayBackend {
public:
    std::string Name() const override { return "headless"; }
    void SetSink(DisplaySink*) override {}
    std::shared_ptr<Surface> CreateWindowSurface(HWND window, int width, int height) override;
    std::shared_ptr<Surface> ResizeWindowSurface(HWND window, int width, int height) override;
    void DestroyWindowSurface(HWND window) override;
    std::shared_ptr<Surface> WindowSurface(HWND window) const override;
    void PresentWindow(HWND, const RECT&) override {}
    void PresentScreen(const RECT& dirty) override;
    void Flush() override {}
    void Sync() override {}
    void DescribeWindow(HWND window, const DisplayWindowState& state) override;
    void Restack(const std::vector<HWND>& topFirst) override;
    void SetWindowIcons(HWND window, const std::vector<DisplayImage>& icons) override;
    void Activate(HWND window) override;
    uint32_t ActivationSerial() const override { return 0; }
    void SetCursor(const DisplayCursor& cursor) override;
    void GrabPointer(HWND window) override;
    void ConfinePointer(const RECT* screen) override;
    void WarpPointer(POINT screen) override;
    void OfferClipboard(const DisplayOffer& offer) override;
    bool ClipboardIsOurs() override { return true; }
    bool ReadClipboardTypes(std::vector<std::string>*, DWORD) override { return false; }
    bool ReadClipboard(const std::string&, std::vector<uint8_t>*, DWORD) override { return false; }
    void AnswerDrop(HWND window, uint32_t serial, bool accept) override;
    bool BeginDrag(HWND window, const DisplayOffer& offer, std::function<void(DropEffect)> done) override;
    SIZE ScreenSize() const override;
    RECT WorkArea() const override;
    std::shared_ptr<Surface> ScreenSurface() override;

    // What was asked of the screen since the last ClearCalls, oldest first.
    std::vector<DisplayCall> Calls() const;
    void ClearCalls();
    // The last description of a window (a default one when there is none).
    DisplayWindowState Described(HWND window) const;

private:
    void Record(DisplayCall call);
    struct Entry {
        std::shared_ptr<Surface> surface;
        DisplayWindowState state;
        bool described = false;
    };
    mutable std::mutex lock_;
    std::map<HWND, Entry> windows_;
    std::vector<DisplayCall> calls_;
    std::vector<HWND> order_;
    DisplayCursor cursor_;
    HWND grab_ = nullptr;
};

} // namespace kn
