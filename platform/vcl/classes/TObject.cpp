/*
 * Implements class records linked to their base's record, and the walk up that chain which serves
 * both type tests and message dispatch. The root's null parent ends each walk.
 */
#include "platform/vcl/classes/TObject.h"

TMetaClass::TMetaClass(const char* name, TClass parent, std::vector<TMessageEntry> messages, Factory factory,
                       Publish publish)
    : name_(name), parent_(parent), messages_(std::move(messages)), factory_(factory), publish_(publish) {}

bool TMetaClass::InheritsFrom(TClass other) const {
    for (TClass c = this; c; c = c->parent_)
        if (c == other)
            return true;
    return false;
}

TMessageHandler TMetaClass::OwnHandler(UINT msg) const {
    for (const TMessageEntry& e : messages_)
        if (e.msg == msg)
            return e.handler;
    return nullptr;
}

TObject::~TObject() = default;

TClass TObject::StaticClass() {
    // Built on the first call and never copied, so a class can be identified by its record's
    // address.
    static const TMetaClass meta("TObject", nullptr, {}, nullptr, nullptr);
    return &meta;
}

void TObject::DispatchFrom(TClass cls, TMessage& message) {
    for (TClass c = cls; c; c = c->ClassParent())
        if (TMessageHandler h = c->OwnHandler(message.Msg)) {
            (this->*h)(message);
            return;
        }
    DefaultHandler(message);
}

void TObject::Dispatch(TMessage& message) {
    DispatchFrom(ClassType(), message);
}

void TObject::Inherited(TClass cls, TMessage& message) {
    // Starting one class up keeps a handler from finding itself again; with no class above, the
    // message goes to DefaultHandler.
    DispatchFrom(cls ? cls->ClassParent() : nullptr, message);
}

void TObject::DefaultHandler(TMessage&) {}

void TObject::Free() {
    // Must precede delete, since virtual calls made during destruction no longer reach derived
    // overrides.
    BeforeDestruction();
    delete this;
}
