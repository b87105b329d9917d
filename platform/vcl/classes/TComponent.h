#pragma once
// Components: objects with an owner that frees them, a name unique among
// the owner's components, the loading states of a form description and
// notifications when components come and go.
//
// A component is freed with Free() (or by its owner). Removing a component
// from its owner tells the owner and all its components (opRemove); a
// component freed anywhere also tells every component that asked with
// FreeNotification. While an owner frees its components it tells nobody of
// them, as nobody there will live on.

#include <string>
#include <vector>

#include "platform/vcl/classes/Sets.h"
#include "platform/vcl/classes/TPersistent.h"

enum TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning, csFreeNotification };
using TComponentState = TSet<TComponentStateItem>;

enum TOperation { opInsert, opRemove };

class KN_EXPORT TComponent : public TPersistent {
    VCL_CLASS(TComponent, TPersistent)

    explicit TComponent(TComponent* owner);

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // Raises EComponentError for a name that is not an identifier or is
    // taken among the owner's components (compared without regard to case).
    virtual void SetName(const std::string& name);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    int ComponentIndex() const;
    // An owned component by name, without regard to case; null when absent.
    TComponent* FindComponent(const std::string& name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DestroyComponents();
    void Destroying();

    TComponentState ComponentState() const { return state_; }
    // Asks to be told (opRemove) when `component` goes, wherever it is owned.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    // Where a form description puts a child of `parent` (a control's parent,
    // a menu item's menu); EReadError from the reader when it cannot.
    virtual bool SetParentComponent(TComponent* parent);
    virtual TComponent* GetParentComponent() const { return nullptr; }

    // Marks the start and end of reading a description (csLoading and
    // csReading); Loaded ends csLoading once everything was read.
    void BeginLoading() { state_ << csLoading << csReading; }
    void EndReading() { state_ >> csReading; }
    // A description that failed: the loading states end without Loaded.
    void CancelLoading() { state_ >> csLoading >> csReading; }
    virtual void Loaded();

protected:
    ~TComponent() override;
    void BeforeDestruction() override;
    virtual void Notification(TComponent* component, TOperation operation);
    // Valid identifier: a letter or '_' first, then letters, digits and '_'.
    static bool IsValidIdent(const std::string& name);

private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);
    void NotifyAll(TComponent* component, TOperation operation);

    TComponent* owner_ = nullptr;
    std::string name_;
    int tag_ = 0;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    TComponentState state_;
    bool cleanedUp_ = false;
};
