// The second process of the kernel tests. The first argument names what to
// do; results go to a file named on the command line (the tests read it) and
// to the exit code.
//
//   argv OUT ARG...              writes each ARG to OUT, each followed by a 0 byte
//   cwd OUT                      writes the current folder to OUT
//   cmdline OUT ARG...           writes GetCommandLine(), a 0 byte and GetCurrentProcessId() to OUT
//   env OUT NAME                 writes the variable's value to OUT (exit 1 when unset)
//   exit CODE                    ends with that exit code
//   sleep MS                     sleeps, then ends with 0
//   wait-for FILE CODE           waits until FILE exists (at most 10 s), then ends with CODE
//   hold-instance NAME READY STOP  takes the single-instance lock, creates READY,
//                                waits until STOP exists (exit 1 when the lock was held)
//   try-instance NAME            exit 0 when the lock could be taken, 1 when it is held
//   semaphore NAME               CreateSemaphore by name: exit 0 new, 1 existed, 2 failed
//   hold-mutex NAME READY STOP   takes the named mutex, creates READY (holding "new" or
//                                "existed"), waits until STOP exists (at most 10 s), releases
//   wait-mutex NAME MS           waits MS ms (-1 without limit) for the named mutex: exit 0
//                                taken, 1 time-out, 2 abandoned, 3 failed; released afterwards
//   release-mutex NAME           ReleaseMutex without waiting: exit 0 when refused with
//                                ERROR_NOT_OWNER, 1 when it was allowed, 2 otherwise
//   reg-set KEY NAME TEXT        sets a REG_SZ value under HKEY_CURRENT_USER\KEY
//   reg-fill KEY PREFIX COUNT    sets REG_DWORD values PREFIX0 .. PREFIX<COUNT-1> to 0 .. COUNT-1
//   atom-add OUT NAME            GlobalAddAtom; writes the atom in decimal
//   atom-find OUT NAME           GlobalFindAtom; writes the atom in decimal (0 when missing)
//   atom-name OUT ATOM           GlobalGetAtomName; writes the name (exit 1 when unknown)
//   atom-delete ATOM             GlobalDeleteAtom (exit 1 when it failed)
//   reg-dump OUT KEY             writes every value of the key, in order, as
//                                name, 0 byte, type, 0 byte, size, 0 byte, the bytes
//   reg-get OUT KEY NAME         writes "<type>:" and the value's bytes to OUT (exit 1 when missing)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/kernel/Atoms.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Instance.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Threads.h"

namespace {

// Writes a temporary file and renames it, so that a reader never sees half.
bool WriteFile(const std::string& path, const std::string& text) {
    std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << text;
        if (!out)
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

int Usage() {
    std::fprintf(stderr, "kernel_test_helper: unknown command\n");
    return 100;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    auto arg = [&](int i) -> std::string { return i < argc ? argv[i] : ""; };

    if (command == "argv" && argc >= 3) {
        std::string all;
        for (int i = 3; i < argc; ++i) {
            all += argv[i];
            all += '\0';
        }
        return WriteFile(arg(2), all) ? 0 : 2;
    }
    if (command == "cmdline" && argc >= 3)
        return WriteFile(arg(2), std::string(GetCommandLine()) + '\0' + std::to_string(GetCurrentProcessId()))
                   ? 0
                   : 2;
    if (command == "cwd" && argc == 3) {
        char buf[4096];
        if (!getcwd(buf, sizeof buf))
            return 2;
        return WriteFile(arg(2), buf) ? 0 : 2;
    }
    if (command == "env" && argc == 4) {
        const char* value = std::getenv(argv[3]);
        if (!value)
            return 1;
        return WriteFile(arg(2), value) ? 0 : 2;
    }
    if (command == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (command == "sleep" && argc == 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return 0;
    }
    if (command == "wait-for" && argc == 4) {
        for (int i = 0; i < 2000 && !Exists(arg(2)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::atoi(argv[3]);
    }
    if (command == "hold-instance" && argc == 5) {
        kn::SingleInstanceLock lock;
        if (!lock.TryAcquire(argv[2]))
            return 1;
        if (!WriteFile(arg(3), "held"))
            return 2;
        for (int i = 0; i < 2000 && !Exists(arg(4)); ++i) // at most 10 s
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
    }
    if (command == "try-instance" && argc == 3) {
        kn::SingleInstanceLock lock;
        return lock.TryAcquire(argv[2]) ? 0 : 1;
    }
    if (command == "semaphore" && argc == 3) {
        HANDLE h = CreateSemaphore(nullptr, 1, 1, argv[2]);
        if (!h)
            return 2;
        int result = GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
        CloseHandle(h);
        return result;
    }
    if (command == "hold-mutex" && argc == 5) {
        HANDLE h = CreateMutex(nullptr, FALSE, argv[2]);
        if (!h)
            return 2;
        bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0)
            return 3;
        if (!WriteFile(arg(3), existed ? "existed" : "new"))
            return 2;
        for (int i = 0; i < 2000 && !Exists(arg(4)); ++i) // at most 10 s
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ReleaseMutex(h) ? 0 : 4;
    }
    if (command == "wait-mutex" && argc == 4) {
        HANDLE h = CreateMutex(nullptr, FALSE, argv[2]);
        if (!h)
            return 3;
        int ms = std::atoi(argv[3]);
        DWORD r = WaitForSingleObject(h, ms < 0 ? INFINITE : DWORD(ms));
        if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED)
            ReleaseMutex(h);
        return r == WAIT_OBJECT_0 ? 0 : r == WAIT_TIMEOUT ? 1 : r == WAIT_ABANDONED ? 2 : 3;
    }
    if (command == "release-mutex" && argc == 3) {
        HANDLE h = CreateMutex(nullptr, FALSE, argv[2]);
        if (!h)
            return 2;
        if (ReleaseMutex(h))
            return 1;
        return GetLastError() == ERROR_NOT_OWNER ? 0 : 2;
    }
    if (command == "atom-add" && argc == 4)
        return WriteFile(arg(2), std::to_string(GlobalAddAtom(argv[3]))) ? 0 : 2;
    if (command == "atom-find" && argc == 4)
        return WriteFile(arg(2), std::to_string(GlobalFindAtom(argv[3]))) ? 0 : 2;
    if (command == "atom-name" && argc == 4) {
        char name[256];
        if (!GlobalGetAtomName(static_cast<ATOM>(std::atoi(argv[3])), name, sizeof name))
            return 1;
        return WriteFile(arg(2), name) ? 0 : 2;
    }
    if (command == "atom-delete" && argc == 3)
        return GlobalDeleteAtom(static_cast<ATOM>(std::atoi(argv[2]))) == 0 ? 0 : 1;
    if (command == "reg-set" && argc == 5) {
        HKEY key;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr))
            return 2;
        LONG e = RegSetValueEx(key, argv[3], 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[4]),
                               static_cast<DWORD>(std::strlen(argv[4]) + 1));
        RegCloseKey(key);
        return e ? 2 : 0;
    }
    if (command == "reg-fill" && argc == 5) {
        HKEY key;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr))
            return 2;
        int count = std::atoi(argv[4]);
        LONG e = 0;
        for (DWORD i = 0; i < DWORD(count) && !e; ++i) {
            std::string name = argv[3] + std::to_string(i);
            e = RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i);
        }
        RegCloseKey(key);
        return e ? 2 : 0;
    }
    if (command == "reg-dump" && argc == 4) {
        HKEY key;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, argv[3], 0, KEY_READ, &key))
            return 1;
        std::string all;
        char name[256];
        static BYTE data[1 << 16];
        DWORD nameSize = sizeof name, type = 0, size = sizeof data;
        for (DWORD i = 0; RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &size) == ERROR_SUCCESS;
             ++i, nameSize = sizeof name, size = sizeof data) {
            all += std::string(name) + '\0' + std::to_string(type) + '\0' + std::to_string(size) + '\0';
            all.append(reinterpret_cast<const char*>(data), size);
        }
        RegCloseKey(key);
        return WriteFile(arg(2), all) ? 0 : 2;
    }
    if (command == "reg-get" && argc == 5) {
        HKEY key;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, argv[3], 0, KEY_READ, &key))
            return 1;
        DWORD type = 0, size = 0;
        LONG e = RegQueryValueEx(key, argv[4], nullptr, &type, nullptr, &size);
        std::string data(size, '\0');
        if (!e)
            e = RegQueryValueEx(key, argv[4], nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        RegCloseKey(key);
        if (e)
            return 1;
        return WriteFile(arg(2), std::to_string(type) + ":" + data.substr(0, size)) ? 0 : 2;
    }
    return Usage();
}
