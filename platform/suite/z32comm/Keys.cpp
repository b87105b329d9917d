/*
 * Empties the whole keyboard range before answering, so an Esc queued behind other keys is still
 * found.
 */
#include "platform/suite/z32comm/Keys.h"

#include "platform/user/Input.h"
#include "platform/user/Messages.h"

int z32IsEscPressed() {
    int pressed = 0;
    MSG msg;
    while (PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
        if ((msg.message == WM_KEYDOWN || msg.message == WM_CHAR) && msg.wParam == VK_ESCAPE)
            pressed = 1;
    return pressed;
}
