#pragma once
// The suite's string queue: names handed from one part of a program to
// another (files to open from the command line, a second start or a drop),
// first in, first out. Names are kept whole, whatever their length.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

typedef struct z32Queue* HQUEUE32;

// A new empty queue for the caller's id (a process id, say) holding at most
// nMaxEntries names (0 or less: 256). Null when memory runs out.
KN_EXTERN_C HQUEUE32 CreateQueue(DWORD dwId, int nMaxEntries);
// Adds a copy of the zero-terminated name at the end. FALSE for a null
// queue or name, or when the queue is full (the name is not added).
KN_EXTERN_C BOOL AddQueue(HQUEUE32 hQueue, LPCSTR pszName);
// Takes the oldest name out into pszBuf: its size with the terminator.
// 0 when the queue is empty; when pszBuf is null or nSize too small the
// name stays queued and its size is answered negated.
KN_EXTERN_C int GetFromQueue(HQUEUE32 hQueue, LPSTR pszBuf, int nSize);
// TRUE when no name waits (a null queue is empty).
KN_EXTERN_C BOOL IsQueueEmpty(HQUEUE32 hQueue);
// Drops every waiting name.
KN_EXTERN_C void ClearQueue(HQUEUE32 hQueue);
// Frees the queue and what it holds.
KN_EXTERN_C void DeleteQueue(HQUEUE32 hQueue);
