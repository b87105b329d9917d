/*
 * Keeps a tree of components in which an owner frees what it owns, and tells interested components
 * when another comes or goes. Insert and Remove change components_ and owner_ together, so the two
 * sides of ownership agree. Free notifications are links held in both components' freeNotifies_.
 * On freeing, BeforeDestruction marks the subtree, tells the subscribers, frees the children and
 * then leaves the owner, in that order.
 */
#include "platform/vcl/classes/TComponent.h"

#include <algorithm>
#include <cctype>

#include "platform/base/Strings.h"
#include "platform/vcl/classes/Exceptions.h"

VCL_DEFINE_CLASS(TComponent, TPersistent)

TComponent::TComponent(TComponent* owner) {
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Free() has done all of this with the whole object; a plain delete of a
    // component that skipped it still leaves no dangling references.
    if (!cleanedUp_)
        TComponent::BeforeDestruction();
}

void TComponent::BeforeDestruction() {
    if (cleanedUp_)
        return;
    // Set before any work, so that neither a second call nor the destructor repeats the cleanup.
    cleanedUp_ = true;
    Destroying();
    // Everyone who asked is told, then forgets this component.
    std::vector<TComponent*> subscribers;
    // The list is emptied first because Notification reaches RemoveFreeNotification, which erases
    // from this component's freeNotifies_ and would upset a loop over it.
    subscribers.swap(freeNotifies_);
    for (TComponent* c : subscribers) {
        auto& theirs = c->freeNotifies_;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        c->Notification(this, opRemove);
    }
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

bool TComponent::IsValidIdent(const std::string& name) {
    // The cast matters because the ctype functions are undefined for negative char values.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

void TComponent::SetName(const std::string& name) {
    if (name == name_)
        return;
    if (!name.empty()) {
        if (!IsValidIdent(name))
            throw EComponentError("\"" + name + "\" is not a valid component name");
        if (owner_) {
            // The search ignores case, so renaming "ok" to "OK" finds this component itself, which
            // is allowed.
            TComponent* other = owner_->FindComponent(name);
            if (other && other != this)
                throw EComponentError("A component named " + name + " already exists");
        }
    }
    name_ = name;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return components_[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (!owner_)
        return -1;
    auto& list = owner_->components_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    // Unnamed components hold an empty name, so an empty search would otherwise match the first of
    // them.
    if (name.empty())
        return nullptr;
    for (TComponent* c : components_)
        if (lstrcmpi(c->name_.c_str(), name.c_str()) == 0)
            return c;
    return nullptr;
}

void TComponent::Insert(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
    components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
    component->owner_ = nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (!component || component->owner_ == this)
        return;
    // A component has one owner at a time, so the former one lets go, and tells its components,
    // before this one takes over.
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    Insert(component);
    if (!state_.Contains(csDestroying))
        Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (!component || component->owner_ != this)
        return;
    // Sent while the component is still listed, so it hears of its own removal too.
    if (!state_.Contains(csDestroying))
        Notification(component, opRemove);
    Remove(component);
}

void TComponent::DestroyComponents() {
    // Each child is detached before Free, so its owner_ is null and its cleanup does not call back
    // into RemoveComponent. Taking the last one afresh each time stays valid if freeing a child
    // changes the list.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        Remove(c);
        c->Free();
    }
}

void TComponent::Destroying() {
    if (state_.Contains(csDestroying))
        return;
    state_ << csDestroying;
    // Marks the whole subtree before any of it is freed; a branch already marked is not walked
    // again.
    for (TComponent* c : components_)
        c->Destroying();
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this)
        return;
    auto add = [](std::vector<TComponent*>& list, TComponent* c) {
        if (std::find(list.begin(), list.end(), c) == list.end())
            list.push_back(c);
    };
    // Linked on both sides, so whichever component goes first can clear itself from the other.
    // Asking twice adds no second entry.
    add(freeNotifies_, component);
    add(component->freeNotifies_, this);
    state_ << csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component)
        return;
    auto& mine = freeNotifies_;
    mine.erase(std::remove(mine.begin(), mine.end(), component), mine.end());
    auto& theirs = component->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::NotifyAll(TComponent* component, TOperation operation) {
    // A component may go while the others are told; walk a copy.
    std::vector<TComponent*> copy = components_;
    for (TComponent* c : copy)
        if (std::find(components_.begin(), components_.end(), c) != components_.end())
            c->Notification(component, operation);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    // Drops the mutual link first, then passes the news on to the owned components, and so down
    // the tree. Overrides need to call this one to keep that going.
    if (operation == opRemove && component)
        RemoveFreeNotification(component);
    NotifyAll(component, operation);
}

bool TComponent::SetParentComponent(TComponent*) {
    return false;
}

void TComponent::Loaded() {
    // Ends csLoading only; csReading is ended separately by EndReading.
    state_ >> csLoading;
}
