// The second program of the gallery window's two-program tests:
//   add-to-library FOLDER NAME...   adds one item per NAME to the library's
//                                   folder (made when missing) and exits 0
//                                   when the library took them.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[1], "add-to-library") != 0)
        return 2;
    std::vector<CZItem*> items;
    for (int i = 3; i < argc; ++i) {
        auto* item = new CZItem(argv[i]);
        item->GetItemType() = HW_ITEMTYPE_IMAGE;
        BYTE* host = static_cast<BYTE*>(std::malloc(4));
        std::memcpy(host, "HOST", 4);
        item->ChangeBlackBox(host, 4);
        items.push_back(item);
    }
    return AddItemsToLibrary2(items.data(), static_cast<int>(items.size()), argv[2]) ? 0 : 1;
}
