#pragma once
// The frame view's selection, resize, rotate, fill and paste-over-frames
// commands and the document's Package ask their values through this area's
// dialogs. Installed with the other dialog hooks when the program starts; a
// hook already set (a test's) stays.

void FrbInstallFrameDialogHooks();
// Sets a hook to the handler unless it is set already.
template <class Hook, class Handler> void FrbInstallHook(Hook& hook, Handler handler) {
    if (!hook)
        hook = handler;
}
// The view's go-to-frame, cue, onion-skin, area-play, layer transparency and
// background colour commands; part of the above.
void FrbInstallPlayDialogHooks();
