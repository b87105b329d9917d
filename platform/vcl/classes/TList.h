#pragma once
// A list of untyped pointers; an index outside the list raises EListError
// "List index out of bounds (n)".

#include <vector>

#include "platform/vcl/classes/TObject.h"

class KN_EXPORT TList : public TObject {
    VCL_CLASS(TList, TObject)

    TList() = default;
    int Count() const { return static_cast<int>(items_.size()); }
    void* Items(int index) const;
    void SetItem(int index, void* item);
    void* operator[](int index) const { return Items(index); }
    int Add(void* item);
    void Insert(int index, void* item);
    void Delete(int index);
    // Removes the first occurrence; its former index, or -1.
    int Remove(void* item);
    int IndexOf(void* item) const;
    void* First() const { return Items(0); }
    void* Last() const { return Items(Count() - 1); }
    void Exchange(int a, int b);
    void Move(int from, int to);
    virtual void Clear();

private:
    void Check(int index) const;
    std::vector<void*> items_;
};
