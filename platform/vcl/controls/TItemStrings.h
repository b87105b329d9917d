#pragma once
// The item list of a list control: the strings and objects themselves,
// every change told to the control, which shows it in its window.

#include <string>
#include <vector>

#include "platform/vcl/classes/TStrings.h"

class TWinControl;

namespace kn::vcl {

class TItemSink {
public:
    virtual ~TItemSink() = default;
    virtual void ItemInserted(int index, const std::string& text) = 0;
    virtual void ItemDeleted(int index) = 0;
    virtual void ItemsCleared() = 0;
};

// The messages a platform list takes for its items and its selection.
struct TItemMessages {
    unsigned add, insert, remove, reset, select, selected;
};

// A list control's window side: its items shown in the control's window
// once it has one, and the chosen item kept while it has none.
class KN_EXPORT TItemWindow : public TItemSink {
public:
    TItemWindow(TWinControl* control, const TItemMessages& messages)
        : control_(control), messages_(messages) {}

    void ItemInserted(int index, const std::string& text) override;
    void ItemDeleted(int index) override;
    void ItemsCleared() override;
    // Puts the items and the chosen one in a newly made window.
    void Fill(const TStrings& items);
    // The chosen item, -1 for none.
    int Selected();
    // Chooses an item of `count`; any other index chooses none.
    void Select(int index, int count);
    // Keeps the window's choice before the window goes.
    void Remember() { selected_ = Selected(); }

private:
    TWinControl* control_;
    TItemMessages messages_;
    int selected_ = -1;
};

class KN_EXPORT TItemStrings : public TStrings {
public:
    explicit TItemStrings(TItemSink* sink) : sink_(sink) {}

    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const std::string& s) override;
    int Add(const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;

    // A sorted list puts each added item where it belongs.
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);

private:
    struct Item {
        std::string text;
        TObject* object = nullptr;
    };
    std::vector<Item> items_;
    TItemSink* sink_;
    bool sorted_ = false;
};

} // namespace kn::vcl
