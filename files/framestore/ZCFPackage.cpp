// Packaging a work file with its base into one folder, and the size queries
// of the package dialog.

#include "files/framestore/ZCFPackage.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "files/framestore/ZCFile.h"
#include "platform/kernel/Files.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/Dialogs.h"

namespace {

// Puts a work file and the base it names side by side in one folder, and reports the sizes of
// both. zcfPackage reads the base record, settles every question about replacing files, and then
// transfers first the work file and then the base, so a refusal comes before anything is copied.
// Nothing is rolled back: if the base fails, the work file has already been transferred. Failures
// found here are recorded through Fail and end in a result of 0.
constexpr int kModule = 19613;

// Returns 0 so that a caller can record and leave in one statement; functions returning bool turn
// it into false with "!= 0".
int Fail(int code, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, kModule, function, place);
    return 0;
}

// Cuts at the last separator of either kind, so a stored "C:\clips\a.avi" gives "a.avi" on any
// platform.
std::string FileName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A bare name gives ".", and "/a.zcf" gives an empty folder, from which Join builds "/a.zcf"
// again.
std::string Folder(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        return folder + name;
    return folder + "/" + name;
}

// True when both paths name one existing file (through any spelling or link).
bool SameFile(const std::string& a, const std::string& b) {
    // Device and inode together identify a file; if either path does not exist the answer is
    // false.
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Asks before a file is replaced: false when the user says No (5200).
bool MayReplace(const std::string& target) {
    char text[400];
    std::snprintf(text, sizeof text, "%s\nThis file already exists.\n\nReplace existing file?", target.c_str());
    if (MessageBoxA(nullptr, text, nullptr, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
        Fail(5200, 3, 1);
        return false;
    }
    // CopyFile cannot overwrite a read-only file, so once the user has agreed the attribute is
    // taken off.
    const DWORD attributes = GetFileAttributes(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributes(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return true;
}

// Copies (or moves) source to target; nothing happens when both are one
// file, so a file already in place is never lost.
bool Transfer(const std::string& source, const std::string& target, int copy) {
    if (SameFile(source, target))
        return true;
    // FALSE lets the copy overwrite, since zcfPackage has already put the question through
    // MayReplace.
    if (!CopyFile(source.c_str(), target.c_str(), FALSE))
        return Fail(4010, 3, 2) != 0;
    // The source is deleted after a successful copy, so a move that fails leaves it where it was.
    if (!copy)
        DeleteFile(source.c_str());
    return true;
}

} // namespace

int zcfGetFileSize(LPCSTR path) {
    struct stat st {};
    if (!path || ::stat(path, &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    // Opening the file tests that it can be read; one that exists but cannot be opened counts as
    // 0.
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    std::fclose(f);
    return st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(st.st_size);
}

int zcfGetFileInfo(LPCSTR path, ZCFPACKINFO* info) {
    if (!path || !info)
        return 0;
    CZCFile f;
    if (!f.fnOpenZCFile(path, 1))
        return 0;
    tagZCFBVINFO bv{};
    f.fnLoadBVInfo(&bv, sizeof bv);
    f.fnCloseZCFile(0);
    // The path comes from the file, so it is terminated here before being used as a string.
    bv.szPath[sizeof bv.szPath - 1] = 0;
    info->nWorkFileSize = zcfGetFileSize(path);
    if (bv.nKind == ZCF_BASE_VIDEO || bv.nKind == ZCF_BASE_IMAGE) {
        info->bHasBase = 1;
        // A base that is not at its stored path gives size 0 while bHasBase stays 1.
        info->nBaseSize = zcfGetFileSize(bv.szPath);
    } else {
        info->bHasBase = 0;
        info->nBaseSize = 0;
    }
    return 1;
}

int zcfPackage(LPCSTR path, LPCSTR folder, int copy, char* newPath, LPCSTR replacementBase) {
    // Cleared first, so the caller finds an empty string when nothing was transferred or when no
    // folder was given.
    if (newPath)
        newPath[0] = 0;
    if (!path)
        return Fail(3200, 1, 1);
    tagZCFBVINFO bv{};
    {
        // The file is opened just for its base record and closed again before it is copied or
        // moved.
        CZCFile f;
        if (!f.fnOpenZCFile(path, 1))
            return 0;
        f.fnLoadBVInfo(&bv, sizeof bv);
        f.fnCloseZCFile(0);
    }
    bv.szPath[sizeof bv.szPath - 1] = 0;
    const std::string work = path;
    const bool toFolder = folder && *folder;
    const std::string dest = toFolder ? std::string(folder) : Folder(work);
    const std::string workTarget = Join(dest, FileName(work));
    // 260 is the size of newPath with its terminating zero, so the longest target accepted has 259
    // characters.
    if (toFolder && workTarget.size() >= 260)
        return Fail(4010, 1, 2);
    if (toFolder && Exists(workTarget) && !SameFile(work, workTarget) && !MayReplace(workTarget))
        return 0;
    const bool hasBase = bv.nKind == ZCF_BASE_VIDEO || bv.nKind == ZCF_BASE_IMAGE;
    const std::string baseSource = replacementBase && *replacementBase ? replacementBase : bv.szPath;
    // The base keeps the stored base's file name, under which the work file
    // looks for it beside itself.
    const std::string baseTarget = Join(dest, FileName(bv.szPath));
    // A base already in place is the same file as its target, so no question is asked and Transfer
    // leaves it alone.
    if (hasBase && Exists(baseTarget) && !SameFile(baseSource, baseTarget) && !MayReplace(baseTarget))
        return 0;
    if (toFolder) {
        if (!Transfer(work, workTarget, copy))
            return 0;
        if (newPath)
            std::snprintf(newPath, 260, "%s", workTarget.c_str());
    }
    if (hasBase) {
        if (!Transfer(baseSource, baseTarget, copy))
            return 0;
        const std::string ext = baseTarget.size() > 4 ? baseTarget.substr(baseTarget.size() - 4) : std::string();
        // A base ending in .zis, in any letter case, is also handed to zVideoPackage, after the
        // transfer because the call works on the target path; 1 stands for copying and 2 for
        // moving.
        if (strcasecmp(ext.c_str(), ".zis") == 0 && zVideoPackage(0, baseTarget.c_str(), copy ? 1 : 2) != 1)
            return Fail(4010, 1, 3);
    }
    return 1;
}
