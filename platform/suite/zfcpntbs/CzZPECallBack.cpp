/*
 * Gives the default answers for a program that overrides nothing: stroke notifications succeed,
 * progress calls do nothing and no abort is reported.
 */
#include "platform/suite/zfcpntbs/CzZPECallBack.h"

// The base object only answers: a program overrides what it needs.
int CzZPECallBack::fnStrokeBegin(int, int, int, int, void*) {
    return 1;
}
int CzZPECallBack::fnUpdateRect(RECT, void*, int) {
    return 1;
}
int CzZPECallBack::fnStrokeEnd(int, int, int, int, void*) {
    return 1;
}
int CzZPECallBack::fnStrokeDone(void*) {
    return 1;
}
// Returning 0 declines ownership, so the tiles stay with the engine to delete.
int CzZPECallBack::fnPushUndo(CzPntImageTiles*, CzPntImageTiles*, void*, int) {
    return 0;
}
void CzZPECallBack::fnBeginProgress(const char*, int, int) {}
void CzZPECallBack::fnEndProgress() {}
void CzZPECallBack::fnClearMessage() {}
int CzZPECallBack::fnIsAbort() {
    return 0;
}
