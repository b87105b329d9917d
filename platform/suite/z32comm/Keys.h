#pragma once
// The Esc test of long operations.

#include "platform/base/Export.h"

// 1 when a key-down or character message for the Esc key waits in the
// calling thread's queue, else 0. The keyboard messages looked at are taken
// from the queue; other messages stay.
KN_EXTERN_C int z32IsEscPressed();
