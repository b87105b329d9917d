/*
 * Answers that no byte leads a two-byte character, whatever the code page.
 */
#include "platform/kernel/DoubleByte.h"

BOOL IsDBCSLeadByte(BYTE) {
    return FALSE;
}

BOOL IsDBCSLeadByteEx(UINT, BYTE) {
    return FALSE;
}
