/*
 * Wraps a vector of pointers with checked int indexes. The list does not own its items: removing
 * or clearing drops the pointers and frees nothing.
 */
#include "platform/vcl/classes/TList.h"

#include <algorithm>

#include "platform/vcl/classes/Exceptions.h"

VCL_DEFINE_CLASS(TList, TObject)

void TList::Check(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void* TList::Items(int index) const {
    Check(index);
    return items_[static_cast<size_t>(index)];
}

void TList::SetItem(int index, void* item) {
    Check(index);
    items_[static_cast<size_t>(index)] = item;
}

int TList::Add(void* item) {
    items_.push_back(item);
    return Count() - 1;
}

void TList::Insert(int index, void* item) {
    // Unlike Check, this accepts index == Count(), which appends.
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, item);
}

void TList::Delete(int index) {
    Check(index);
    items_.erase(items_.begin() + index);
}

int TList::Remove(void* item) {
    int i = IndexOf(item);
    if (i >= 0)
        Delete(i);
    return i;
}

int TList::IndexOf(void* item) const {
    // Compares addresses, not contents, from the front, so a duplicate yields its lowest index.
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Exchange(int a, int b) {
    Check(a);
    Check(b);
    std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

void TList::Move(int from, int to) {
    if (from == to)
        return;
    void* item = Items(from);
    // Both indexes are checked before the erase, so a bad one leaves the list unchanged. `to` is
    // the item's final index: Move(0, 2) turns A, B, C into B, C, A.
    Check(to);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, item);
}

void TList::Clear() {
    items_.clear();
}
