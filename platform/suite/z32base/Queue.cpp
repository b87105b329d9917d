// The suite's string queue.

#include "platform/suite/z32base/Queue.h"

#include <cstring>
#include <deque>
#include <new>
#include <string>

struct z32Queue {
    DWORD id;
    size_t maxEntries;
    std::deque<std::string> names;
};

HQUEUE32 CreateQueue(DWORD dwId, int nMaxEntries) {
    return new (std::nothrow) z32Queue{dwId, nMaxEntries > 0 ? static_cast<size_t>(nMaxEntries) : 256u, {}};
}

BOOL AddQueue(HQUEUE32 hQueue, LPCSTR pszName) {
    // At the limit the new name is refused and the names already waiting stay as they are.
    if (!hQueue || !pszName || hQueue->names.size() >= hQueue->maxEntries)
        return FALSE;
    try {
        // Copying the text can run out of memory; the exception is turned into FALSE here so that
        // it does not leave a function with C linkage.
        hQueue->names.emplace_back(pszName);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

int GetFromQueue(HQUEUE32 hQueue, LPSTR pszBuf, int nSize) {
    if (!hQueue || hQueue->names.empty())
        return 0;
    // This is a reference into the queue, so the copy below must come before pop_front destroys
    // the string.
    const std::string& oldest = hQueue->names.front();
    // For "abc" this is 4, so a buffer of 3 bytes gets -4.
    const int needed = static_cast<int>(oldest.size()) + 1;
    if (!pszBuf || nSize < needed)
        return -needed;
    std::memcpy(pszBuf, oldest.c_str(), static_cast<size_t>(needed));
    hQueue->names.pop_front();
    return needed;
}

BOOL IsQueueEmpty(HQUEUE32 hQueue) {
    return !hQueue || hQueue->names.empty();
}

void ClearQueue(HQUEUE32 hQueue) {
    if (hQueue)
        hQueue->names.clear();
}

void DeleteQueue(HQUEUE32 hQueue) {
    delete hQueue;
}
