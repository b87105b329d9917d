#pragma once
// What classes publish for form descriptions: properties (with how a
// description's value is turned into a call of the class's setter), the
// component fields of a form class and its event handlers by name.
//
// A class publishes in its own static Publish(kn::vcl::TPublished<Class>&):
//     p.Integer("Left", &TControl::SetLeft)
//      .Enum("Align", &TControl::SetAlign, kAlignNames)
//      .Event("OnClick", &TControl::OnClick);
// and a form class its fields and handlers:
//     p.Field("btnOK", &TfrmX::btnOK).Handler("btnOKClick", &TfrmX::btnOKClick);
// Properties of base classes are found through the class line.

#include <any>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/vcl/classes/Exceptions.h"
#include "platform/vcl/classes/TComponent.h"
#include "platform/vcl/classes/TStrings.h"
#include "platform/vcl/graphics/TColor.h"

class TBitmap;

namespace kn::vcl {

// A value of a description.
struct TValue {
    enum Kind { Integer, Real, String, Ident, Set, List };
    Kind kind = Integer;
    long long integer = 0;
    double real = 0;
    std::string text;               // String and Ident
    std::vector<std::string> items; // Set (identifiers) and List (strings)
    int line = 0;
};

// A fault in one property: the reader adds the resource and the line.
class KN_EXPORT EPropertyFault : public Exception {
public:
    using Exception::Exception;
};

// What setters may ask while a description is read.
class KN_EXPORT TReadContext {
public:
    virtual ~TReadContext() = default;
    virtual TComponent* Root() const = 0;
    // The module whose resources the description is in.
    virtual HINSTANCE Instance() const = 0;
    // A handler of the root's class by name, bound to the root, as an
    // std::function of the given type; an empty any when there is none of
    // that name, EPropertyFault when its type differs.
    virtual std::any FindHandler(const std::string& name, std::type_index type) = 0;
};

struct TPropInfo {
    enum Kind { Value, Object, Component };
    std::string name;
    Kind kind = Value;
    std::function<void(TObject* object, const TValue& value, TReadContext& context)> set;
    std::function<TPersistent*(TObject* object)> object;
    // Sets a component reference; false when the component is of the wrong class.
    std::function<bool(TObject* object, TComponent* component)> component;
};

struct TFieldInfo {
    std::string name;
    TClass cls;
    std::function<void(TObject* root, TComponent* component)> set;
};

struct THandlerInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::any(TObject* root)> bind;
};

class KN_EXPORT TPublisher {
public:
    std::vector<TPropInfo> properties;
    std::vector<TFieldInfo> fields;
    std::vector<THandlerInfo> handlers;
};

// The published things of a class and its bases, found by name without
// regard to case; null when there is none.
KN_EXPORT const TPropInfo* FindProperty(TClass cls, const std::string& name);
KN_EXPORT const TFieldInfo* FindField(TClass cls, const std::string& name);
KN_EXPORT const THandlerInfo* FindHandler(TClass cls, const std::string& name);

template <class E> using TNames = std::initializer_list<std::pair<const char*, E>>;

KN_EXPORT bool SameName(const std::string& a, const char* b);
KN_EXPORT bool IdentToBool(const TValue& v);
KN_EXPORT void LoadBitmapValue(TBitmap* bitmap, const TValue& v, TReadContext& context);
KN_EXPORT void AssignStringsValue(TStrings* strings, const TValue& v);
KN_EXPORT TColor ColorValue(const TValue& v);
KN_EXPORT WORD ShortCutValue(const TValue& v);

namespace detail {
template <class M> struct MemberArg;
template <class R, class K, class A> struct MemberArg<R (K::*)(A)> { using type = std::decay_t<A>; };
template <class M> struct MethodSignature;
template <class R, class K, class... A> struct MethodSignature<R (K::*)(A...)> {
    using function = std::function<R(A...)>;
};

template <class T> T CheckedInteger(const TValue& v) {
    if (v.kind != TValue::Integer)
        throw EPropertyFault("Invalid property value");
    using Limits = std::numeric_limits<T>;
    if (v.integer < static_cast<long long>(Limits::min()) ||
        (v.integer > 0 &&
         static_cast<unsigned long long>(v.integer) > static_cast<unsigned long long>(Limits::max())))
        throw EPropertyFault("Number " + std::to_string(v.integer) + " out of range");
    return static_cast<T>(v.integer);
}
} // namespace detail

template <class C> class TPublished {
public:
    explicit TPublished(TPublisher& p) : p_(p) {}

    template <class S> TPublished& Integer(const char* name, S setter) {
        using A = typename detail::MemberArg<S>::type;
        return Value(name, [setter](C* o, const TValue& v, TReadContext&) {
            (o->*setter)(detail::CheckedInteger<A>(v));
        });
    }
    template <class S> TPublished& Boolean(const char* name, S setter) {
        return Value(name, [setter](C* o, const TValue& v, TReadContext&) { (o->*setter)(IdentToBool(v)); });
    }
    template <class S> TPublished& String(const char* name, S setter) {
        return Value(name, [setter](C* o, const TValue& v, TReadContext&) {
            if (v.kind != TValue::String)
                throw EPropertyFault("Invalid property value");
            (o->*setter)(v.text);
        });
    }
    template <class S> TPublished& Real(const char* name, S setter) {
        return Value(name, [setter](C* o, const TValue& v, TReadContext&) {
            double d = v.kind == TValue::Real      ? v.real
                       : v.kind == TValue::Integer ? static_cast<double>(v.integer)
                                                   : throw EPropertyFault("Invalid property value");
            if (!std::isfinite(d))
                throw EPropertyFault("Invalid property value");
            (o->*setter)(d);
        });
    }
    template <class S> TPublished& Color(const char* name, S setter) {
        return Value(name, [setter](C* o, const TValue& v, TReadContext&) { (o->*setter)(ColorValue(v)); });
    }
    template <class S> TPublished& ShortCut(const char* name, S setter) {
        return Value(name,
                     [setter](C* o, const TValue& v, TReadContext&) { (o->*setter)(ShortCutValue(v)); });
    }
    template <class S, class E> TPublished& Enum(const char* name, S setter, TNames<E> names) {
        std::vector<std::pair<const char*, E>> table(names);
        return Value(name, [setter, table](C* o, const TValue& v, TReadContext&) {
            if (v.kind == TValue::Ident)
                for (const auto& n : table)
                    if (SameName(v.text, n.first)) {
                        (o->*setter)(n.second);
                        return;
                    }
            throw EPropertyFault("Invalid property value");
        });
    }
    template <class S, class E> TPublished& Set(const char* name, S setter, TNames<E> names) {
        using SetType = typename detail::MemberArg<S>::type;
        std::vector<std::pair<const char*, E>> table(names);
        return Value(name, [setter, table](C* o, const TValue& v, TReadContext&) {
            if (v.kind != TValue::Set)
                throw EPropertyFault("Invalid property value");
            SetType s;
            for (const std::string& item : v.items) {
                bool found = false;
                for (const auto& n : table)
                    if (SameName(item, n.first)) {
                        s << n.second;
                        found = true;
                    }
                if (!found)
                    throw EPropertyFault("Invalid property value " + item);
            }
            (o->*setter)(s);
        });
    }
    // A sub-object whose own properties are set as Name.Property.
    template <class G> TPublished& Object(const char* name, G getter) {
        TPropInfo info;
        info.name = name;
        info.kind = TPropInfo::Object;
        info.object = [getter](TObject* o) -> TPersistent* { return (static_cast<C*>(o)->*getter)(); };
        p_.properties.push_back(std::move(info));
        return *this;
    }
    // A string list: ( 'a' 'b' ), also as Name.Strings.
    template <class G> TPublished& Strings(const char* name, G getter) {
        Object(name, getter);
        TPropInfo& info = p_.properties.back();
        info.set = [getter](TObject* o, const TValue& v, TReadContext&) {
            AssignStringsValue((static_cast<C*>(o)->*getter)(), v);
        };
        return *this;
    }
    // A bitmap named by its resource.
    template <class G> TPublished& Bitmap(const char* name, G getter) {
        Object(name, getter);
        TPropInfo& info = p_.properties.back();
        info.set = [getter](TObject* o, const TValue& v, TReadContext& context) {
            LoadBitmapValue((static_cast<C*>(o)->*getter)(), v, context);
        };
        return *this;
    }
    // A reference to another component of the form, set once all are read.
    template <class S> TPublished& Component(const char* name, S setter) {
        using Ptr = typename detail::MemberArg<S>::type;
        using T = std::remove_pointer_t<Ptr>;
        TPropInfo info;
        info.name = name;
        info.kind = TPropInfo::Component;
        info.component = [setter](TObject* o, TComponent* c) {
            if (c && !c->Is<T>())
                return false;
            (static_cast<C*>(o)->*setter)(static_cast<T*>(c));
            return true;
        };
        p_.properties.push_back(std::move(info));
        return *this;
    }
    template <class F> TPublished& Event(const char* name, F C::*member) {
        return Value(name, [member](C* o, const TValue& v, TReadContext& context) {
            if (v.kind != TValue::Ident)
                throw EPropertyFault("Invalid property value");
            std::any bound = context.FindHandler(v.text, typeid(F));
            if (!bound.has_value())
                throw EPropertyFault("Event handler " + v.text + " not found");
            o->*member = std::any_cast<F>(bound);
        });
    }
    TPublished& Custom(const char* name, std::function<void(C*, const TValue&, TReadContext&)> set) {
        return Value(name, std::move(set));
    }

    // A form class's field that gets the component of that name.
    template <class T> TPublished& Field(const char* name, T* C::*member) {
        p_.fields.push_back({name, T::StaticClass(), [member](TObject* root, TComponent* c) {
                                 static_cast<C*>(root)->*member = static_cast<T*>(c);
                             }});
        return *this;
    }
    // A form class's method, for events naming it.
    template <class M> TPublished& Handler(const char* name, M method) {
        using F = typename detail::MethodSignature<M>::function;
        p_.handlers.push_back({name, typeid(F), [method](TObject* root) -> std::any {
                                   C* self = static_cast<C*>(root);
                                   return F([self, method](auto&&... args) {
                                       return (self->*method)(std::forward<decltype(args)>(args)...);
                                   });
                               }});
        return *this;
    }

private:
    TPublished& Value(const char* name, std::function<void(C*, const TValue&, TReadContext&)> set) {
        TPropInfo info;
        info.name = name;
        info.kind = TPropInfo::Value;
        info.set = [set](TObject* o, const TValue& v, TReadContext& c) { set(static_cast<C*>(o), v, c); };
        p_.properties.push_back(std::move(info));
        return *this;
    }
    TPublisher& p_;
};

} // namespace kn::vcl
