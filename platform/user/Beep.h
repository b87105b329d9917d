#pragma once
// MessageBeep: the sound is played by the multimedia layer, which installs
// it when it loads; without it a beep is silent. The test driver watches
// every beep.

#include <functional>

#include "platform/base/Types.h"

namespace kn {

using BeepSound = void (*)(UINT type);
KN_EXPORT void SetBeepSound(BeepSound sound);
// Sees every beep with its type (the test driver's record).
KN_EXPORT void SetBeepObserver(std::function<void(UINT type)> observer);

} // namespace kn
