#pragma once
// The item list of a list control: the strings and objects themselves,
// every change told to the control, which shows it in its window.

#include <string>
#include <vector>

#include "platform/vcl/classes/TStrings.h"

namespace kn::vcl {

class TItemSink {
public:
    virtual ~TItemSink() = default;
    virtual void ItemInserted(int index, const std::string& text) = 0;
    virtual void ItemDeleted(int index) = 0;
    virtual void ItemsCleared() = 0;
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
