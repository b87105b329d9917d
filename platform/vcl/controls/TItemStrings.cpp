/*
 * Keeps a list control's strings and objects, and mirrors each change of the strings to its
 * window. TItemStrings changes its own vector first and then tells the sink. TItemWindow, as that
 * sink, sends the matching platform message if the control has a handle; otherwise it just keeps
 * the chosen index right. When a window is made, Fill puts the whole list and the choice into it.
 */
#include "platform/vcl/controls/TItemStrings.h"

#include <algorithm>

#include "platform/base/Strings.h"
#include "platform/user/Window.h"
#include "platform/vcl/classes/Exceptions.h"
#include "platform/vcl/controls/TWinControl.h"

namespace kn::vcl {

// Without a window the choice has to follow its item: with item 2 chosen, an insert at 0 makes it
// 3. A choice of -1 is below any valid index and stays as it is.
void TItemWindow::ItemInserted(int index, const std::string& text) {
    if (control_->HandleAllocated())
        SendMessageA(control_->Handle(), messages_.insert, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text.c_str()));
    else if (selected_ >= index)
        ++selected_;
}

// Without a window, deleting the chosen item leaves none chosen, and deleting an earlier one moves
// the choice down by one.
void TItemWindow::ItemDeleted(int index) {
    if (control_->HandleAllocated())
        SendMessageA(control_->Handle(), messages_.remove, static_cast<WPARAM>(index), 0);
    else if (selected_ == index)
        selected_ = -1;
    else if (selected_ > index)
        --selected_;
}

void TItemWindow::ItemsCleared() {
    selected_ = -1;
    if (control_->HandleAllocated())
        SendMessageA(control_->Handle(), messages_.reset, 0, 0);
}

// Expects an empty window, as it only adds. The choice comes last because it needs the items to be
// there; -1 selects nothing.
void TItemWindow::Fill(const TStrings& items) {
    HWND h = control_->Handle();
    for (int i = 0; i < items.Count(); ++i)
        SendMessageA(h, messages_.add, 0, reinterpret_cast<LPARAM>(items.Get(i).c_str()));
    SendMessageA(h, messages_.select, static_cast<WPARAM>(selected_), 0);
}

int TItemWindow::Selected() {
    if (!control_->HandleAllocated())
        return selected_;
    // The user may have chosen another item, so the window is asked; it answers -1 when nothing is
    // selected.
    return static_cast<int>(SendMessageA(control_->Handle(), messages_.selected, 0, 0));
}

void TItemWindow::Select(int index, int count) {
    selected_ = index < 0 || index >= count ? -1 : index;
    if (control_->HandleAllocated())
        SendMessageA(control_->Handle(), messages_.select, static_cast<WPARAM>(selected_), 0);
}

std::string TItemStrings::Get(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)].text;
}

void TItemStrings::Put(int index, const std::string& s) {
    CheckIndex(index, Count());
    items_[static_cast<size_t>(index)].text = s;
    // The platform lists have no message to replace a string, so the window sees a delete and an
    // insert at the same index.
    sink_->ItemDeleted(index);
    sink_->ItemInserted(index, s);
}

TObject* TItemStrings::GetObject(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)].object;
}

void TItemStrings::PutObject(int index, TObject* object) {
    CheckIndex(index, Count());
    items_[static_cast<size_t>(index)].object = object;
}

void TItemStrings::Insert(int index, const std::string& s) {
    // An index equal to Count() is allowed and appends, which is why CheckIndex isn't used here.
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, Item{s, nullptr});
    sink_->ItemInserted(index, s);
}

int TItemStrings::Add(const std::string& s) {
    int index = Count();
    // A sorted list is searched for the first item greater than the new one, ignoring case, so
    // equals go after those already there: adding "Pear" to "apple", "pear" gives index 2. The
    // comparison has to match the one in SetSorted.
    if (sorted_)
        index = static_cast<int>(std::upper_bound(items_.begin(), items_.end(), s,
                                                  [](const std::string& v, const Item& i) {
                                                      return lstrcmpi(v.c_str(), i.text.c_str()) < 0;
                                                  }) -
                                 items_.begin());
    Insert(index, s);
    return index;
}

void TItemStrings::Delete(int index) {
    CheckIndex(index, Count());
    items_.erase(items_.begin() + index);
    sink_->ItemDeleted(index);
}

void TItemStrings::Clear() {
    items_.clear();
    sink_->ItemsCleared();
}

void TItemStrings::SetSorted(bool sorted) {
    if (sorted == sorted_)
        return;
    sorted_ = sorted;
    // Turning sorting off leaves the items in their present order.
    if (!sorted)
        return;
    // Whole items are sorted, so each object stays with its string, and equal strings keep their
    // order.
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        return lstrcmpi(a.text.c_str(), b.text.c_str()) < 0;
    });
    // The window is emptied and filled again in the new order, which also drops the choice.
    sink_->ItemsCleared();
    for (size_t i = 0; i < items_.size(); ++i)
        sink_->ItemInserted(static_cast<int>(i), items_[i].text);
}

} // namespace kn::vcl
