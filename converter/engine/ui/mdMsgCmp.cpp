/*
 * Lets components see the messages of windows they do not own, through one shared window procedure
 * and one static list of hooks. Hook adds an entry and, for a window not yet hooked, installs
 * HookProc. HookProc hands each message to the window's live entries in list order, then calls the
 * saved previous procedure. Unhook only clears an entry's component, so that procedure stays
 * within reach.
 */
#include "converter/engine/ui/mdMsgCmp.h"

#include <vector>

#include "platform/user/Window.h"

namespace framemill {

VCL_DEFINE_CLASS(TmdMsgComponent, TComponent)

namespace {

struct HookEntry {
    TmdMsgComponent* component; // null once unhooked
    HWND window;
    WNDPROC previous;
};

// Every hook of the run, in the order they were made; entries stay.
std::vector<HookEntry>& Hooks() {
    static std::vector<HookEntry> list;
    return list;
}

LRESULT CALLBACK HookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    WNDPROC previous = nullptr;
    // A handler may hook more windows meanwhile: walk by index.
    for (size_t i = 0; i < Hooks().size(); ++i) {
        // A copy, since a handler that hooks another window can make the list move its elements.
        HookEntry entry = Hooks()[i];
        if (entry.window != hwnd)
            continue;
        // Read before the component is tested: a window whose entries are all unhooked still needs
        // its previous procedure.
        previous = entry.previous;
        TmdMsgComponent* component = entry.component;
        if (!component || component->ComponentState().Contains(csDestroying))
            continue;
        TMessage m{msg, wParam, lParam, result};
        try {
            component->Dispatch(m);
        } catch (...) {
            Application->HandleException(component);
        }
        result = m.Result;
    }
    if (!previous)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    return CallWindowProcA(previous, hwnd, msg, wParam, lParam);
}

int Hook(TmdMsgComponent* component, HWND window) {
    auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    const HookEntry* found = nullptr;
    for (const HookEntry& e : Hooks())
        if (e.window == window) {
            found = &e;
            break;
        }
    // Re-made, or hooked over by someone else: hooked again from scratch.
    if (found && current != &HookProc)
        found = nullptr;
    // A further hook shares the found entry's previous procedure; storing current here would make
    // HookProc call itself. The entry is read before push_back can move the elements found points
    // into.
    Hooks().push_back({component, window, found ? found->previous : current});
    if (!found)
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HookProc));
    return static_cast<int>(Hooks().size()) - 1;
}

// Clears the first live entry of this pair and returns its index, or -1 when there is none.
int Unhook(TmdMsgComponent* component, HWND window) {
    for (size_t i = 0; i < Hooks().size(); ++i)
        if (Hooks()[i].component == component && Hooks()[i].window == window) {
            Hooks()[i].component = nullptr;
            return static_cast<int>(i);
        }
    return -1;
}

} // namespace

TmdMsgComponent::TmdMsgComponent(TComponent* owner) : TComponent(owner) {
    for (TComponent* c = owner; c; c = c->Owner())
        if (auto* form = As<TCustomForm>(c)) {
            form_ = form;
            break;
        }
}

void TmdMsgComponent::BeforeDestruction() {
    Unhook(this, window_);
    TComponent::BeforeDestruction();
}

void TmdMsgComponent::Loaded() {
    TComponent::Loaded();
    SetMsgWindow(window_);
}

void TmdMsgComponent::ChangeWindow(HWND window) {
    if (window != window_)
        SetMsgWindow(window);
}

void TmdMsgComponent::SetMsgWindow(HWND window) {
    // Without this, a repeated call with the same window, as from Loaded, would deliver each
    // message twice.
    if (window_)
        Unhook(this, window_);
    window_ = window;
    if (window_)
        Hook(this, window_);
}

int TmdMsgComponent::RegisterWindow(HWND window) {
    return Hook(this, window);
}

int TmdMsgComponent::UnregisterWindow(HWND window) {
    return Unhook(this, window);
}

} // namespace framemill
