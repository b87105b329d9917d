// The import library's module: its texts, found through its own instance.

#include "platform/kernel/Modules.h"
#include "platform/user/Resources.h"
#include "vector/objects/import/ImportInternal.h"

std::string LoadImportString(UINT id) {
    char text[256] = {0};
    LoadStringA(kn::InstanceOfAddress(reinterpret_cast<const void*>(&LoadImportString)), id, text, sizeof text);
    return text;
}
