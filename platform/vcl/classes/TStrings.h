#pragma once
// Lists of texts, each with an object beside it. Text joins the lines with
// CR LF after each; setting it splits at CR LF, CR or LF. Names and Values
// read "name=value" lines, names compared without regard to case.

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/classes/TPersistent.h"

using TNotifyEvent = std::function<void(TObject* sender)>;

class KN_EXPORT TStrings : public TPersistent {
    VCL_CLASS(TStrings, TPersistent)

    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& s);
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* object);
    virtual void Insert(int index, const std::string& s) = 0;
    virtual void InsertObject(int index, const std::string& s, TObject* object);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual int Add(const std::string& s);
    virtual int AddObject(const std::string& s, TObject* object);
    void AddStrings(const TStrings* strings);

    std::string Strings(int index) const { return Get(index); }
    void SetStrings(int index, const std::string& s) { Put(index, s); }
    std::string operator[](int index) const { return Get(index); }
    TObject* Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject* object) { PutObject(index, object); }

    virtual std::string Text() const;
    virtual void SetText(const std::string& text);

    // The part before the first '=' of a line (empty when there is none).
    std::string Names(int index) const;
    std::string Values(const std::string& name) const;
    // An empty value removes the line.
    void SetValues(const std::string& name, const std::string& value);

    // Without regard to case; -1 when absent.
    virtual int IndexOf(const std::string& s) const;
    int IndexOfName(const std::string& name) const;
    int IndexOfObject(const TObject* object) const;

    // Changes between the two notify once, at the end.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }

    void Assign(TPersistent* source) override;
    bool Equals(const TStrings* other) const;

protected:
    virtual void SetUpdateState(bool) {}
    // Raises EListError for an index outside 0 .. limit - 1.
    void CheckIndex(int index, int limit) const;

private:
    int updateCount_ = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class KN_EXPORT TStringList : public TStrings {
    VCL_CLASS(TStringList, TStrings)

    TStringList() = default;

    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const std::string& s) override;
    void InsertObject(int index, const std::string& s, TObject* object) override;
    void Delete(int index) override;
    void Clear() override;
    int Add(const std::string& s) override;
    int AddObject(const std::string& s, TObject* object) override;
    int IndexOf(const std::string& s) const override;

    // A sorted list keeps its lines in order (without regard to case); Add
    // then puts a line where it belongs, and Insert raises EListError.
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates d) { duplicates_ = d; }
    void Sort();
    // Binary search of a sorted list: true when found; `index` is where the
    // line is or would go.
    bool Find(const std::string& s, int& index) const;
    void Exchange(int a, int b);

    // Fired after every change (after the last one of an update).
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool updating) override;
    virtual void Changed();
    virtual void Changing();

private:
    struct Item {
        std::string text;
        TObject* object = nullptr;
    };
    void InsertItem(int index, const std::string& s, TObject* object);
    std::vector<Item> items_;
    bool sorted_ = false;
    TDuplicates duplicates_ = dupIgnore;
};
