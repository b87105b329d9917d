#pragma once
// What the preview side asks of the preview-file manager, seen from the
// test program: the projects it registers, the size estimate of every
// preview file it allocates and which files it holds locked now. The manager's own functions do the work.

#include <string>
#include <utility>
#include <vector>

namespace prtest {

struct Allocation {
    int project;
    int sizeKB;
    std::string extension;
};

// Forgets the allocations seen so far (the locks stay as they are).
void ClearAllocations();
std::vector<Allocation> Allocations();
// Calls of pfmRegProject so far.
int ProjectsRegistered();
// (project, file) of every preview file locked and not unlocked since.
std::vector<std::pair<int, int>> LockedFiles();

} // namespace prtest
