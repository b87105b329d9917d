// Another program of the user's, for the vector program's tests: it finds
// the running VX window and sends it what a peer could.
//
//   vx_peer gamma R G B        new screen gamma through the family message
//   vx_peer notify SUB         the common notification with sub-code SUB and
//                              an address of this program in lParam
//   vx_peer copydata MODE TEXT WM_COPYDATA of TEXT: "nul" with its
//                              terminator, "raw" without one, "one" 1 byte
//
// Prints the answer of a sent message; the exit code is 0 when it was sent,
// 2 when no VX window was found, 1 for a bad command line.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/suite/z32fido/Z32Fido.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/kernel/Threads.h"
#include "platform/user/User.h"

int main(int argc, char** argv) {
    if (argc < 2)
        return 1;
    HWND vx = nullptr;
    for (int tries = 0; tries < 100 && !vx; ++tries) {
        vx = FindWindowA("VX_CLASS", nullptr);
        if (!vx)
            Sleep(20);
    }
    if (!vx)
        return 2;
    const std::string what = argv[1];
    if (what == "gamma" && argc == 5) {
        const double values[3] = {std::strtod(argv[2], nullptr), std::strtod(argv[3], nullptr),
                                  std::strtod(argv[4], nullptr)};
        return zfdSendToPeer(vx, ZFD_PEER_GAMMA, values, sizeof values) ? 0 : 3;
    }
    if (what == "notify" && argc == 3) {
        static int value = 12345;
        DWORD_PTR answer = 0;
        const WPARAM sub = static_cast<WPARAM>(std::atoi(argv[2])) << 16;
        const LRESULT sent =
            SendMessageTimeoutA(vx, ZFC_COMMNOTIFY, sub, reinterpret_cast<LPARAM>(&value), SMTO_ABORTIFHUNG, 5000, &answer);
        std::printf("sent=%d answer=%lu value=%d\n", sent ? 1 : 0, static_cast<unsigned long>(answer), value);
        return 0;
    }
    if (what == "copydata" && argc == 4) {
        const std::string mode = argv[2];
        std::string text = argv[3];
        COPYDATASTRUCT data{};
        data.lpData = text.data();
        data.cbData = static_cast<DWORD>(mode == "nul" ? text.size() + 1 : mode == "one" ? 1 : text.size());
        DWORD_PTR answer = 0;
        const LRESULT sent = SendMessageTimeoutA(vx, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                                 SMTO_ABORTIFHUNG, 5000, &answer);
        std::printf("sent=%d answer=%lu\n", sent ? 1 : 0, static_cast<unsigned long>(answer));
        return 0;
    }
    return 1;
}
