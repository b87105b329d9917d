#pragma once
// The C run time's pseudo-random sequence as the suite's stored results rely
// on it: state = state * 214013 + 2531011, value = (state >> 16) & 32767.
// Each thread has its own state, seeded with 1.

#include "platform/base/Types.h"

#define CRT_RAND_MAX 32767

KN_EXPORT void crt_srand(unsigned int seed);
KN_EXPORT int crt_rand();
