// The hooks installed by the library's caller.

#include "platform/codecs/image/ImgHooks.h"

#include <atomic>

namespace {
// Keeps one error hook and one warning hook for the whole process; setting replaces the earlier
// one, and null turns messages off.
std::atomic<ImgMessageHook> gErrorHook{nullptr};
std::atomic<ImgMessageHook> gWarningHook{nullptr};
} // namespace

void ExternErrorSet(ImgMessageHook hook) {
    gErrorHook = hook;
}

void ExternWarningSet(ImgMessageHook hook) {
    gWarningHook = hook;
}

namespace libimg {

void CallErrorHook(const char* message) {
    // A single load keeps the tested pointer and the called one the same.
    if (ImgMessageHook hook = gErrorHook.load())
        hook(message);
}

void CallWarningHook(const char* message) {
    if (ImgMessageHook hook = gWarningHook.load())
        hook(message);
}

} // namespace libimg
