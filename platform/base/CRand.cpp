/*
 * Advances a per-thread generator whose modulus comes from unsigned 32-bit wraparound.
 */
#include "platform/base/CRand.h"

namespace {
thread_local unsigned int g_state = 1;
}

void crt_srand(unsigned int seed) { g_state = seed; }

int crt_rand() {
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7fff);
}
