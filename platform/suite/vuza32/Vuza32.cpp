/*
 * Keeps a registration count per instance and a log of register and unregister calls in one
 * process-wide State. The functions reach it through Shared and hold its mutex throughout, so a
 * count and its log entry change together. The functions in kn::vuza32 let tests read or clear the
 * log and force a failure.
 */
#include "platform/suite/vuza32/Vuza32.h"

#include <map>
#include <mutex>

namespace {

// An instance is in the map only while its count is at least 1, which is why Vuza32IsRegistered
// need only look for the key.
struct State {
    std::mutex mutex;
    std::map<HINSTANCE, int> registered;
    std::vector<kn::vuza32::Call> calls;
    bool failNext = false;
};

State& Shared() {
    static State state;
    return state;
}

} // namespace

BOOL Vuza32Register(HINSTANCE hInstance) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    BOOL result = FALSE;
    // The forced failure is used up by whichever registration comes next, even one with a null
    // instance, and leaves the counts alone.
    if (s.failNext)
        s.failNext = false;
    else if (hInstance) {
        ++s.registered[hInstance];
        result = TRUE;
    }
    // Failed calls are logged too, with their FALSE result.
    s.calls.push_back({true, hInstance, result});
    return result;
}

BOOL Vuza32Unregister(HINSTANCE hInstance) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    BOOL result = FALSE;
    const auto it = s.registered.find(hInstance);
    if (it != s.registered.end()) {
        if (--it->second == 0)
            s.registered.erase(it);
        result = TRUE;
    }
    s.calls.push_back({false, hInstance, result});
    return result;
}

BOOL Vuza32IsRegistered(HINSTANCE hInstance) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.registered.count(hInstance) ? TRUE : FALSE;
}

namespace kn::vuza32 {

std::vector<Call> Calls() {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.calls;
}

// Empties only the log; registrations and a pending forced failure stay.
void ClearCalls() {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.clear();
}

void FailNextRegister() {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failNext = true;
}

} // namespace kn::vuza32
