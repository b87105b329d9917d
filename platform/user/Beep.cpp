// MessageBeep through the sound the multimedia layer installs.

#include "platform/user/Beep.h"

#include <atomic>
#include <mutex>

#include "platform/user/Input.h"

namespace kn {

namespace {

// Hands a beep's type to the observer and then to the installed sound function, skipping whichever
// is not set, and reports success either way. The sound is an atomic pointer; the observer is
// guarded by a mutex.
std::atomic<BeepSound> g_sound{nullptr};

struct Observer {
    std::mutex lock;
    std::function<void(UINT)> observer;
};

Observer& Watch() {
    static Observer* watch = new Observer; // lives until the process ends
    return *watch;
}

} // namespace

void SetBeepSound(BeepSound sound) {
    g_sound = sound;
}

void SetBeepObserver(std::function<void(UINT type)> observer) {
    std::lock_guard<std::mutex> guard(Watch().lock);
    Watch().observer = std::move(observer);
}

} // namespace kn

BOOL MessageBeep(UINT type) {
    std::function<void(UINT)> observer;
    {
        // Copied under the lock and called after it is released, so an observer may itself call
        // SetBeepObserver.
        std::lock_guard<std::mutex> guard(kn::Watch().lock);
        observer = kn::Watch().observer;
    }
    if (observer)
        observer(type);
    if (kn::BeepSound sound = kn::g_sound.load())
        sound(type);
    return TRUE;
}
