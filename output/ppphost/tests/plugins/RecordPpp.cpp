// A test output plug-in that writes every call it gets, in order, to the
// file named by PPP_TEST_LOG; built twice, once without zpppOpen.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/ppp.h"

namespace {

// Exports that append a line to the log as they are called; zpppOpen also asks the host for its
// settings file and logs the answer, so a test can check both directions. Nothing is logged when
// the variable is unset.
void Log(const char* text) {
    const char* path = std::getenv("PPP_TEST_LOG");
    if (!path)
        return;
    // Opening and closing the file for each line leaves every entry complete on disk while the
    // module is still loaded.
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", text);
        std::fclose(f);
    }
}

int Procedure(uint32_t, uint32_t) {
    return 1;
}

} // namespace

KN_EXTERN_C int zpppExpress(LPPPPDESCRIPTOR descriptor) {
    Log("express");
    if (!descriptor)
        return 0;
    std::memset(descriptor, 0, sizeof *descriptor);
    descriptor->dwVersion = PPP_VERSION;
    PppCopyName(descriptor->szRefName, sizeof descriptor->szRefName, PPP_TEST_REF);
    PppCopyName(descriptor->szName, sizeof descriptor->szName, "Recorder");
    PppCopyName(descriptor->szMenuName, sizeof descriptor->szMenuName, "&Recorder");
    return 1;
}

#ifndef PPP_TEST_NO_OPEN
KN_EXTERN_C int zpppOpen(HWND, PPPHOSTPROC host, PPPPROC* procedure, const char* source, int width, int height) {
    char settings[PPP_HOST_BUFFERSIZE] = {0};
    // Without a host the line shows host=0 and an empty path.
    const int answered = host ? host(PPP_HOST_SETTINGSFILE, 0, settings, 0) : 0;
    // Longer text is cut by snprintf.
    char line[PPP_HOST_BUFFERSIZE + 600];
    std::snprintf(line, sizeof line, "open %s %d %d host=%d %s", source, width, height, answered, settings);
    Log(line);
    if (procedure)
        *procedure = &Procedure;
    return 1;
}
#endif

KN_EXTERN_C int zpppClose() {
    Log("close");
    return 1;
}
