/*
 * Implements string lists in two layers. TStrings builds text, name=value, search and copy
 * operations on the virtual Count, Get, Insert, Delete and Clear, and TStringList supplies these
 * over a vector of text and object pairs. Edits to its items run between Changing and Changed,
 * which stay silent while the BeginUpdate count is above zero; the EndUpdate that brings the count
 * back to zero reports the batch. While the list is sorted, additions find their place through
 * Find, and Put and Insert are refused.
 */
#include "platform/vcl/classes/TStrings.h"

#include <algorithm>

#include "platform/base/Strings.h"
#include "platform/vcl/classes/Exceptions.h"

VCL_DEFINE_CLASS(TStrings, TPersistent)
VCL_DEFINE_CLASS(TStringList, TStrings)

void TStrings::CheckIndex(int index, int limit) const {
    if (index < 0 || index >= limit)
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TStrings::Put(int index, const std::string& s) {
    // Fetched before Delete, which takes the object away together with its line.
    TObject* object = GetObject(index);
    BeginUpdate();
    Delete(index);
    InsertObject(index, s, object);
    EndUpdate();
}

// The base keeps no objects: it answers null here and PutObject drops what it is given, so a
// descendant that stores them has to override both.
TObject* TStrings::GetObject(int) const {
    return nullptr;
}

void TStrings::PutObject(int, TObject*) {}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
    Insert(index, s);
    PutObject(index, object);
}

int TStrings::Add(const std::string& s) {
    int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const std::string& s, TObject* object) {
    // The index comes from Add rather than from the count, because an override may put the line
    // somewhere other than the end.
    int index = Add(s);
    PutObject(index, object);
    return index;
}

void TStrings::AddStrings(const TStrings* strings) {
    if (!strings)
        return;
    BeginUpdate();
    for (int i = 0; i < strings->Count(); ++i)
        AddObject(strings->Get(i), strings->GetObject(i));
    EndUpdate();
}

std::string TStrings::Text() const {
    std::string text;
    for (int i = 0; i < Count(); ++i) {
        text += Get(i);
        text += "\r\n";
    }
    return text;
}

// "a\r\n\r\nb" gives "a", "" and "b". A final line break adds no empty line, so the output of Text
// reads back as the same lines, provided none of them holds a break itself.
void TStrings::SetText(const std::string& text) {
    BeginUpdate();
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            Add(text.substr(start));
            break;
        }
        Add(text.substr(start, end - start));
        // CR LF counts as one break; without skipping the LF, "a\r\nb" would gain an empty line in
        // the middle.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    EndUpdate();
}

std::string TStrings::Names(int index) const {
    std::string s = Get(index);
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

// Lines without '=' are passed over, and the first match wins when a name occurs twice.
int TStrings::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        size_t eq = s.find('=');
        if (eq != std::string::npos && lstrcmpi(s.substr(0, eq).c_str(), name.c_str()) == 0)
            return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& name) const {
    int i = IndexOfName(name);
    if (i < 0)
        return {};
    std::string s = Get(i);
    // IndexOfName matches only lines with '=', so find succeeds here. The split is at the first
    // one: "a=b=c" has the value "b=c".
    return s.substr(s.find('=') + 1);
}

void TStrings::SetValues(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    if (i < 0)
        Add(name + "=" + value);
    else
        Put(i, name + "=" + value);
}

int TStrings::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (lstrcmpi(Get(i).c_str(), s.c_str()) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

void TStrings::BeginUpdate() {
    if (updateCount_++ == 0)
        SetUpdateState(true);
}

void TStrings::EndUpdate() {
    // The count drops before the call, so Updating() is already false when SetUpdateState(false)
    // runs and the change gets reported. An inner EndUpdate of a nested pair only lowers the
    // count, and a surplus one does nothing.
    if (updateCount_ > 0 && --updateCount_ == 0)
        SetUpdateState(false);
}

void TStrings::Assign(TPersistent* source) {
    if (auto* strings = As<TStrings>(source)) {
        BeginUpdate();
        Clear();
        AddStrings(strings);
        EndUpdate();
        return;
    }
    // Any other kind of source gets its chance through its own AssignTo.
    TPersistent::Assign(source);
}

// Compares texts exactly, so case matters here, unlike in IndexOf. Objects are not compared.
bool TStrings::Equals(const TStrings* other) const {
    if (!other || other->Count() != Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != other->Get(i))
            return false;
    return true;
}

// --- TStringList ---

std::string TStringList::Get(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)].text;
}

void TStringList::Put(int index, const std::string& s) {
    // Overwriting a line in place could break the order that Find depends on.
    if (sorted_)
        throw EListError("Operation not allowed on sorted string list");
    CheckIndex(index, Count());
    Changing();
    items_[static_cast<size_t>(index)].text = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)].object;
}

void TStringList::PutObject(int index, TObject* object) {
    CheckIndex(index, Count());
    Changing();
    items_[static_cast<size_t>(index)].object = object;
    Changed();
}

// Checks neither the index nor the order: callers must pass 0 to Count() and, for a sorted list,
// the position Find gave.
void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
    Changing();
    items_.insert(items_.begin() + index, Item{s, object});
    Changed();
}

void TStringList::Insert(int index, const std::string& s) {
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
    if (sorted_)
        throw EListError("Operation not allowed on sorted string list");
    // An index equal to Count() is allowed and appends.
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    InsertItem(index, s, object);
}

int TStringList::Add(const std::string& s) {
    return AddObject(s, nullptr);
}

int TStringList::AddObject(const std::string& s, TObject* object) {
    if (!sorted_) {
        InsertItem(Count(), s, object);
        return Count() - 1;
    }
    int index = 0;
    if (Find(s, index)) {
        // The line already present keeps its own object, and the one passed in is not stored.
        // Duplicates are looked for only in a sorted list.
        if (duplicates_ == dupIgnore)
            return index;
        if (duplicates_ == dupError)
            throw EListError("String list does not allow duplicates");
    }
    // With dupAccept an equal line also arrives here and goes in front of those equal to it, since
    // Find then gives the first of them.
    InsertItem(index, s, object);
    return index;
}

void TStringList::Delete(int index) {
    CheckIndex(index, Count());
    Changing();
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    if (items_.empty())
        return;
    Changing();
    items_.clear();
    Changed();
}

int TStringList::IndexOf(const std::string& s) const {
    if (!sorted_)
        return TStrings::IndexOf(s);
    int index = 0;
    return Find(s, index) ? index : -1;
}

// Leaves lo at the first line not less than s when nothing matches. For "d" in "a", "c", "e": mid
// 1 is less, so lo becomes 2; mid 2 is greater, so hi becomes 1; index is 2, where "d" belongs.
bool TStringList::Find(const std::string& s, int& index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = lstrcmpi(items_[static_cast<size_t>(mid)].text.c_str(), s.c_str());
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // With hi already at mid - 1 this ends the loop on the match. Under dupAccept the
                // search goes on to the left, to reach the first of several equal lines.
                if (duplicates_ != dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void TStringList::Sort() {
    Changing();
    // A stable sort keeps lines that differ only in case in their earlier relative order.
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        return lstrcmpi(a.text.c_str(), b.text.c_str()) < 0;
    });
    Changed();
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_)
        return;
    // The lines are put in order before the flag is set, because a set flag promises Find an
    // ordered list. Turning sorting off leaves the lines where they are.
    if (sorted)
        Sort();
    sorted_ = sorted;
}

void TStringList::Exchange(int a, int b) {
    CheckIndex(a, Count());
    CheckIndex(b, Count());
    Changing();
    std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
    Changed();
}

void TStringList::SetUpdateState(bool updating) {
    if (updating)
        Changing();
    else
        Changed();
}

void TStringList::Changing() {
    if (!Updating() && OnChanging)
        OnChanging(this);
}

void TStringList::Changed() {
    if (!Updating() && OnChange)
        OnChange(this);
}
