// The edit and effect commands as the dispatcher runs them once their
// dialogs have chosen the settings.

#include "audioeditor/core/AEEditKit.h"

// These are the commands whose selection AEDoEdit saves. Undo itself (2010), copy (2030) and paste
// as new (2045) are left out; they return from their own cases there before the save is reached.
bool AERecordsUndo(int command) {
    switch (command) {
    case 2020: case 2041: case 2042: case 2043: case 2044: case 2050: case 2060: case 2070: case 2075:
    case 2080: case 2130:
        return true;
    default:
        return command >= 3001 && command <= 3016;
    }
}

int AEDoEdit(int command) {
    const int slot = AECurDoc;
    const DWORD before = AEDocFrames(slot);
    int result = 0;
    switch (command) {
    case 2010: {
        // The single undo level belongs to one document, so undo is refused while another document
        // is active.
        if (!AEUndo.command || AEUndo.doc != AECurDoc)
            return 0;
        result = AEUndoRedo();
        AEDocSlot* d = AEDoc(slot);
        // Undo can shorten the document. A caret at 5000 in a document that is back to 4000 frames
        // goes to 0, while one at 3999 stays.
        if (d && d->caret >= static_cast<long long>(AEDocFrames(slot)))
            d->caret = 0;
        return result;
    }
    case 2020: result = AECutSelection(); break;
    case 2030: return AECopyToClipboard();
    case 2041: result = AEPasteInsert(); break;
    case 2042: result = AEPasteOverwrite(); break;
    case 2043: result = AEPasteReplace(); break;
    case 2044: result = AEPasteMix(1); break;
    case 2045: return AEPasteAsNew();
    case 2050: result = AEDeleteSelection(); break;
    case 2060: result = AESilenceSelection(); break;
    case 2070: result = AECropToSelection(); break;
    case 2075: result = AETrimSilenceRun(slot); break;
    case 2080: result = AEInsertSilenceRun(slot); break;
    case 2130: result = AEConvertFormatRun(); break;
    default:
        if (command >= 3001 && command <= 3016)
            result = AERunEffect(command);
        break;
    }
    if (result && AERecordsUndo(command))
        AESaveUndoSelection(command);
    if (result) {
        AEDocSlot* d = AEDoc(slot);
        // Comparing lengths catches a changed frame count from whichever command ran. Zoom and
        // scroll are then stored as the previous view before the overview is laid out again.
        if (d && AEDocFrames(slot) != before) {
            d->prevFramesPerPixel = d->framesPerPixel;
            d->prevScrollPos = d->scrollPos;
            if (AEOverviewRelayout)
                AEOverviewRelayout();
        }
    }
    return result;
}
