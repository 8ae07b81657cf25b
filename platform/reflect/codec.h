/*
 * Converts field values to and from JSON through one template, specialised by field type, so the
 * compiler picks the conversion from the field's declared type. Reading returns false when the
 * JSON has the wrong shape and leaves the message to the caller; a value of the right shape that
 * names something unknown is reported through the load context and still counts as read. Lists
 * call the conversion of their element type, and records go through a type-erased function pair.
 * References to nodes and components are filled in later by a deferred step, so a field's storage
 * must keep its address until that step has run.
 */
#pragma once
// JSON <-> field value conversion for every kind of designer-set field.
#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/assets/asset.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene_object.h"

namespace engine {

// Left undefined, so a field of a type with no matching specialisation fails to compile. The
// second parameter exists only for the enable_if conditions of the specialisations below.
template <class T, class = void>
struct Codec;

namespace detail {
// Marks class types that have a codec of their own. The record codec excludes them; otherwise a
// vector or a Ref would match two partial specialisations and be ambiguous.
template <class T>
struct IsSpecialField : std::false_type {};
template <class T>
struct IsSpecialField<std::vector<T>> : std::true_type {};
template <class T>
struct IsSpecialField<Ref<T>> : std::true_type {};
template <class T>
struct IsSpecialField<std::shared_ptr<T>> : std::true_type {};
template <>
struct IsSpecialField<std::string> : std::true_type {};
template <int N>
struct IsSpecialField<glm::vec<N, float, glm::defaultp>> : std::true_type {};
}  // namespace detail

/// Resolves "#path" or "#path:Type" against the load root; null when not found.
SceneObject* ResolveNodePath(std::string_view path, LoadContext& ctx);
Component* ResolveComponentPath(std::string_view ref, LoadContext& ctx, std::string_view key);
/// The message for a value a field cannot take: its JSON type and (shortened) text.
std::string BadValue(const Json& v);
/// Parses "#RRGGBB" or "#RRGGBBAA".
bool ParseHexColor(std::string_view s, glm::vec4& out);

template <>
struct Codec<bool> {
    static bool Read(const Json& j, bool& out, LoadContext&, std::string_view) {
        if (j.is_boolean())
            out = j.get<bool>();
        else if (j.is_number_integer())
            out = j.get<int>() != 0;
        else
            return false;
        return true;
    }
    static Json Write(const bool& v) { return v; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static bool Read(const Json& j, T& out, LoadContext&, std::string_view) {
        if (!j.is_number()) return false;
        if constexpr (std::is_integral_v<T>) {
            // An integer field refuses 2.0 rather than truncating it; a float field takes both 2
            // and 2.0.
            if (!j.is_number_integer()) return false;
            out = j.get<T>();
        } else {
            out = j.get<T>();
        }
        return true;
    }
    static Json Write(const T& v) { return v; }
};

template <>
struct Codec<std::string> {
    static bool Read(const Json& j, std::string& out, LoadContext&, std::string_view) {
        if (!j.is_string()) return false;
        out = j.get<std::string>();
        return true;
    }
    static Json Write(const std::string& v) { return v; }
};

template <int N>
struct VecCodec {
    using V = glm::vec<N, float, glm::defaultp>;
    static bool Read(const Json& j, V& out, LoadContext&, std::string_view) {
        // Must be a compile-time test: ParseHexColor takes a vec4, so this branch would not
        // compile for the shorter vectors.
        if constexpr (N == 4) {
            if (j.is_string()) return ParseHexColor(j.get<std::string>(), out);
            if (j.is_array() && j.size() == 3) {
                for (int i = 0; i < 3; ++i) {
                    if (!j[i].is_number()) return false;
                    out[i] = j[i].get<float>();
                }
                // Three numbers are a colour without alpha, taken as opaque: [1, 0.5, 0] becomes
                // (1, 0.5, 0, 1).
                out[3] = 1.0f;
                return true;
            }
        }
        if (!j.is_array() || j.size() != N) return false;
        for (int i = 0; i < N; ++i) {
            if (!j[i].is_number()) return false;
            out[i] = j[i].get<float>();
        }
        return true;
    }
    // Writes an array of N numbers, so a colour read from hex text or from three numbers comes
    // back as four.
    static Json Write(const V& v) {
        Json a = Json::array();
        for (int i = 0; i < N; ++i)
            a.push_back(v[i]);
        return a;
    }
};
template <>
struct Codec<glm::vec2> : VecCodec<2> {};
template <>
struct Codec<glm::vec3> : VecCodec<3> {};
template <>
struct Codec<glm::vec4> : VecCodec<4> {};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    // Both bodies stand below the declaration of EnumNames, which they call.
    static bool Read(const Json& j, E& out, LoadContext& ctx, std::string_view key);
    static Json Write(const E& v);
};

template <class T>
struct Codec<Ref<T>> {
    static bool Read(const Json& j, Ref<T>& out, LoadContext& ctx, std::string_view key) {
        if (j.is_null()) {
            out = nullptr;
            return true;
        }
        if (!j.is_string()) return false;
        std::string s = j.get<std::string>();
        if (s.empty() || s[0] != '#') return false;
        // The deferred step runs after this call has returned, so it holds its own copies of the
        // text, the key and the context. The key needs one because the caller's may be temporary,
        // like the element keys built by the vector codec. Only the field is held by address, so
        // it must neither move nor be destroyed before the step runs.
        Ref<T>* target = &out;
        std::string k(key);
        // References resolve once the whole tree exists.
        ctx.Defer([target, s, k, c = ctx]() mutable {
            if constexpr (std::is_same_v<T, SceneObject>) {
                SceneObject* o = ResolveNodePath(std::string_view(s).substr(1), c);
                if (!o) c.Error(k, "no node at " + s);
                *target = o;
            } else {
                Component* comp = ResolveComponentPath(std::string_view(s).substr(1), c, k);
                // A null component casts to null and gets no message here; only a component of
                // another type is reported. The field ends up null in both cases.
                T* t = dynamic_cast<T*>(comp);
                if (comp && !t) c.Error(k, s + " is not of the field's type");
                *target = t;
            }
        });
        return true;
    }
    // Produces the form Read accepts: a component of type Light on the node at path Door is
    // written as "#Door:Light".
    static Json Write(const Ref<T>& v) {
        if (!v) return nullptr;
        if constexpr (std::is_same_v<T, SceneObject>)
            return "#" + v->Path();
        else
            return "#" + v->object().Path() + ":" + v->TypeName();
    }
};

/// An asset field's text: null, or "@path" handed to `load(path)`, whose result (the asset, a
/// placeholder or null) is the field's value. False when the text is neither.
template <class A, class Load>
bool ReadAssetRef(const Json& j, std::shared_ptr<A>& out, Load&& load) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string()) return false;
    const std::string& s = j.get_ref<const std::string&>();
    if (s.empty() || s[0] != '@') return false;
    // The path is a view into the JSON string without its '@', so a loader that keeps it must copy
    // it. A null result is stored and still counts as read.
    out = load(std::string_view(s).substr(1));
    return true;
}
/// "@path" of an asset, or null.
template <class A>
Json WriteAssetRef(const std::shared_ptr<A>& v) {
    return v ? Json("@" + v->path) : Json(nullptr);
}

/// Asset fields of any registered kind; kinds with a placeholder (textures, sprites, fonts,
/// materials) specialise this with their own `load`.
template <class A>
struct Codec<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
    static bool Read(const Json& j, std::shared_ptr<A>& out, LoadContext& ctx,
                     std::string_view key) {
        return ReadAssetRef(j, out, [&](std::string_view path) {
            // The cast also gives null for an asset of another kind, so that case and a missing
            // asset share one message.
            auto a = std::dynamic_pointer_cast<A>(LoadAssetOfType(typeid(A), path));
            if (!a) ctx.Error(key, "asset @" + std::string(path) + " not found");
            return a;
        });
    }
    static Json Write(const std::shared_ptr<A>& v) { return WriteAssetRef(v); }
};

template <class T>
struct Codec<std::vector<T>> {
    static bool Read(const Json& j, std::vector<T>& out, LoadContext& ctx, std::string_view key) {
        if (!j.is_array()) return false;
        out.clear();
        // Sized once, before any element is read: deferred references keep pointers to the
        // elements, and growing the vector during the loop could move them. Clearing first drops
        // old values, so reading [1, "x"] over the integers [5, 6] gives [1, 0].
        out.resize(j.size());
        std::string k(key);
        for (size_t i = 0; i < j.size(); ++i) {
            std::string ik = k + "[" + std::to_string(i) + "]";
            // A bad element is reported under its own key, such as "items[2]", and the rest still
            // load.
            if (!Codec<T>::Read(j[i], out[i], ctx, ik)) ctx.Error(ik, BadValue(j[i]));
        }
        return true;
    }
    static Json Write(const std::vector<T>& v) {
        Json a = Json::array();
        for (const T& e : v)
            a.push_back(Codec<T>::Write(e));
        return a;
    }
};

// The void pointer carries no type, so obj must point to an object of exactly type t.
bool ReadRecord(std::type_index t, void* obj, const Json& j, LoadContext& ctx,
                std::string_view key);
Json WriteRecord(std::type_index t, const void* obj);

/// Records (plain structs) registered with PJ_REGISTER(Type, void).
template <class T>
struct Codec<
    T, std::enable_if_t<std::is_class_v<T> && !std::is_base_of_v<Object, T> &&
                        !detail::IsSpecialField<T>::value && std::is_default_constructible_v<T>>> {
    static bool Read(const Json& j, T& out, LoadContext& ctx, std::string_view key) {
        return ReadRecord(typeid(T), &out, j, ctx, key);
    }
    static Json Write(const T& v) { return WriteRecord(typeid(T), &v); }
};

// Null when the enum has no name table; the enum codec then works with integers alone.
const std::vector<std::pair<std::string, int>>* EnumNames(std::type_index t);

template <class E>
bool Codec<E, std::enable_if_t<std::is_enum_v<E>>>::Read(const Json& j, E& out, LoadContext& ctx,
                                                         std::string_view key) {
    const auto* names = EnumNames(typeid(E));
    // Without a name table a string falls through to the false return, and the caller reports it.
    if (j.is_string() && names) {
        std::string s = j.get<std::string>();
        for (auto& [n, v] : *names)
            if (n == s) {
                out = static_cast<E>(v);
                return true;
            }
        ctx.Error(key, "unknown value '" + s + "'");
        return true;  // reported here; the default stays
    }
    if (j.is_number_integer()) {
        // Not checked against the table: with names for 0 and 1 only, 7 is stored, and Write gives
        // it back as the number 7.
        out = static_cast<E>(j.get<int>());
        return true;
    }
    return false;
}

template <class E>
Json Codec<E, std::enable_if_t<std::is_enum_v<E>>>::Write(const E& v) {
    if (const auto* names = EnumNames(typeid(E)))
        for (auto& [n, val] : *names)
            if (val == static_cast<int>(v)) return n;
    return static_cast<int>(v);
}

}  // namespace engine
