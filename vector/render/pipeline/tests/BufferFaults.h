#pragma once
// Failing buffer allocations on purpose: the test program puts its own
// buf32Alloc, buf32AllocEx, buf32DupBuf and buf32Free in front of the buffer
// services', counts the buffers made and freed, and makes a chosen one fail.

#include <cstddef>

namespace bufferfaults {

// From now on, the allocation with this number (0 for the next) fails; -1
// fails none. Resets the counts.
void FailAt(int nAllocation);
// Allocations asked for since FailAt.
int Allocations();
// Buffers made since FailAt and not freed yet.
size_t Live();

} // namespace bufferfaults
