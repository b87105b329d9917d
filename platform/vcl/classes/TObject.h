#pragma once
// The root of the class library: run-time class records with their message
// tables, and dispatch of messages by number.
//
// Every class declares itself with VCL_CLASS(Class, Base) at the top of its
// body and defines its record once with VCL_DEFINE_CLASS(Class, Base,
// {message, &Class::Handler}, ...). Dispatch looks for the message number in
// the object's own class first and then in each base class, so a derived
// class's handler wins; a handler that wants its base's handling calls
// Inherited(Class::StaticClass(), message). A number no class handles goes
// to the virtual DefaultHandler.

#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/Types.h"

class TObject;
class TComponent;
class TMetaClass;
using TClass = const TMetaClass*;

// A message as the handlers see it; Result is what the sender gets back.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

using TMessageHandler = void (TObject::*)(TMessage&);

struct TMessageEntry {
    UINT msg;
    TMessageHandler handler;
};

namespace kn::vcl {
class TPublisher;
}

// The record of one class: its name, its base, its message table, how to
// make one for a form description (components only) and what it publishes.
class KN_EXPORT TMetaClass {
public:
    using Factory = TComponent* (*)(TComponent* owner);
    using Publish = void (*)(kn::vcl::TPublisher& publisher);

    TMetaClass(const char* name, TClass parent, std::vector<TMessageEntry> messages, Factory factory,
               Publish publish);
    TMetaClass(const TMetaClass&) = delete;
    TMetaClass& operator=(const TMetaClass&) = delete;

    const std::string& ClassName() const { return name_; }
    TClass ClassParent() const { return parent_; }
    bool InheritsFrom(TClass other) const;
    // This class's own handler of a message, or null.
    TMessageHandler OwnHandler(UINT msg) const;
    Factory GetFactory() const { return factory_; }
    Publish GetPublish() const { return publish_; }

private:
    std::string name_;
    TClass parent_;
    std::vector<TMessageEntry> messages_;
    Factory factory_;
    Publish publish_;
};

class KN_EXPORT TObject {
public:
    TObject() = default;
    virtual ~TObject();
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    static TClass StaticClass();
    virtual TClass ClassType() const { return StaticClass(); }
    const std::string& ClassName() const { return ClassType()->ClassName(); }
    bool InheritsFrom(TClass cls) const { return ClassType()->InheritsFrom(cls); }
    template <class T> bool Is() const { return InheritsFrom(T::StaticClass()); }

    // Hands the message to the handler for its number, or DefaultHandler.
    void Dispatch(TMessage& message);
    virtual void DefaultHandler(TMessage& message);

    // Ends the object's life: BeforeDestruction runs while the whole object
    // still exists, then it is deleted. Null-safe through FreeAndNil.
    void Free();

protected:
    // Cleanup that needs the object whole (its virtual functions, its
    // children); every override calls its base's at its end.
    virtual void BeforeDestruction() {}
    // The handling the class above `cls` gives the message ("inherited").
    void Inherited(TClass cls, TMessage& message);

private:
    void DispatchFrom(TClass cls, TMessage& message);
};

// Frees an object and clears the pointer.
template <class T> void FreeAndNil(T*& object) {
    T* o = object;
    object = nullptr;
    if (o)
        o->Free();
}

// Safe downcast: null when the object is not of that class.
template <class T> T* As(TObject* object) {
    return object && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

namespace kn::vcl {

template <class C>
std::vector<TMessageEntry>
MessageTable(std::initializer_list<std::pair<UINT, void (C::*)(TMessage&)>> entries) {
    std::vector<TMessageEntry> table;
    for (const auto& e : entries)
        table.push_back({e.first, static_cast<TMessageHandler>(e.second)});
    return table;
}

template <class C> TMetaClass::Factory FactoryOf() {
    if constexpr (std::is_base_of_v<TComponent, C> && std::is_constructible_v<C, TComponent*> &&
                  !std::is_abstract_v<C>) {
        return [](TComponent* owner) -> TComponent* { return new C(owner); };
    } else {
        return nullptr;
    }
}

// A class publishes properties, fields and handlers for form descriptions
// when it has its own `static void Publish(kn::vcl::TPublished<Class>&)`.
template <class C> class TPublished;

template <class C> TMetaClass::Publish PublishOf() {
    if constexpr (requires { &C::Publish; }) {
        if constexpr (std::is_same_v<decltype(&C::Publish), void (*)(TPublished<C>&)>)
            return [](TPublisher& p) {
                TPublished<C> typed(p);
                C::Publish(typed);
            };
        else
            return nullptr;
    } else {
        return nullptr;
    }
}

} // namespace kn::vcl

#define VCL_CLASS(Cls, Base)                                                                                 \
public:                                                                                                      \
    using inherited = Base;                                                                                  \
    static TClass StaticClass();                                                                             \
    TClass ClassType() const override {                                                                      \
        return StaticClass();                                                                                \
    }

#define VCL_DEFINE_CLASS(Cls, Base, ...)                                                                     \
    TClass Cls::StaticClass() {                                                                              \
        static const TMetaClass meta(#Cls, Base::StaticClass(), ::kn::vcl::MessageTable<Cls>({__VA_ARGS__}), \
                                     ::kn::vcl::FactoryOf<Cls>(), ::kn::vcl::PublishOf<Cls>());              \
        return &meta;                                                                                        \
    }
