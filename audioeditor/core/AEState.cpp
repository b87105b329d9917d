/*
 * Defines the editor's shared globals with their starting values and manages the memory of the
 * transfer sets. Allocation is all or nothing: one missing block makes AEAllocTransferSets release
 * the whole array through AEFreeTransferSets.
 */
#include "audioeditor/core/AEState.h"

#include <initializer_list>

HINSTANCE AEhInstance = nullptr;
HINSTANCE AEhResources = nullptr;
char AECaption[64] = "Wavedit";
char AEProductName[64] = "Wavedit";
DWORD AEFamilyId = 0;
char AEIniPath[AE_MAX_PATH] = "";

HWND AEhwndFrame = nullptr;
HWND AEhwndMDIClient = nullptr;
HWND AEhwndRibbon = nullptr;
HWND AEhwndOverview = nullptr;
HWND AEhwndStatus = nullptr;
HWND AEhwndSampleInfo = nullptr;
HWND AEhwndToolTip = nullptr;
HWND AEhwndSplash = nullptr;
HWND AEhwndActiveChild = nullptr;

int AEPlaying = 0;
int AERecording = 0;
int AEDialogOpen = 0;
int AEClosing = 0;

int AERibbonShown = 1;
int AEOverviewShown = 1;
int AEStatusShown = 1;
int AESampleInfoShown = 0;

char AECueTimeToken[8] = "%time%";

AETransferSet AETransfer[AE_TRANSFER_SETS] = {};
HGLOBAL (*AEGlobalAlloc)(UINT flags, SIZE_T bytes) = GlobalAlloc;
AEUiHooks AEHooks = {};

int AEAllocTransferSets() {
    for (AETransferSet& set : AETransfer) {
        const UINT flags = GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT;
        // Each handle is stored at once, even when null, so that the cleanup can release a set
        // that is only partly made.
        set.hData = AEGlobalAlloc(flags, AE_TRANSFER_BYTES);
        set.hHeader = AEGlobalAlloc(flags, sizeof(WAVEHDR));
        set.hUser = AEGlobalAlloc(flags, 3 * sizeof(HGLOBAL));
        if (!set.hData || !set.hHeader || !set.hUser) {
            AEFreeTransferSets();
            return 0;
        }
        if (HGLOBAL* user = static_cast<HGLOBAL*>(GlobalLock(set.hUser))) {
            user[0] = set.hUser;
            user[1] = set.hHeader;
            user[2] = set.hData;
            GlobalUnlock(set.hUser);
        }
    }
    return 1;
}

void AEFreeTransferSets() {
    for (AETransferSet& set : AETransfer) {
        for (HGLOBAL* h : {&set.hData, &set.hHeader, &set.hUser})
            if (*h) {
                // GlobalFree fails on a locked block, so every outstanding lock is undone first.
                // Clearing the handle afterwards lets a second call pass over it.
                while (GlobalFlags(*h) & GMEM_LOCKCOUNT)
                    GlobalUnlock(*h);
                GlobalFree(*h);
                *h = nullptr;
            }
    }
}
