#pragma once
// Field registration, once per component or record type: the template loader,
// the debug dump and tests all read this one list.
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/reflect/load_context.h"
#include "platform/scene/component.h"

namespace engine {

struct FieldInfo {
    std::string name;
    /// Reads the JSON value into the field; false (with a message) on a bad value.
    std::function<bool(void* obj, const Json& v, LoadContext& ctx)> read;
    /// Writes the field as JSON (debug dump, tests).
    std::function<Json(const void* obj)> write;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::type_index base = typeid(void);  ///< registered base type (fields are inherited)
    std::vector<FieldInfo> fields;        ///< own fields, in registration order
    std::function<std::unique_ptr<Component>()> create;  ///< components that can be made
    bool component = false;                              ///< derives from Component

    /// Field by name, own first, then the bases'.
    const FieldInfo* FindField(std::string_view n) const;
    /// Every field, base fields first.
    void ForEachField(const std::function<void(const FieldInfo&)>& fn) const;
    const TypeInfo* Base() const;
};

class TypeRegistry {
  public:
    static TypeRegistry& Get();
    TypeInfo& Add(TypeInfo info);
    const TypeInfo* ByName(std::string_view name) const;
    const TypeInfo* ByType(std::type_index t) const;
    /// Every registered type, in registration order.
    const std::vector<std::unique_ptr<TypeInfo>>& types() const { return types_; }
    /// Names of enumeration values by type.
    void AddEnum(std::type_index t, std::vector<std::pair<std::string, int>> values);
    const std::vector<std::pair<std::string, int>>* Enum(std::type_index t) const;

  private:
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::unordered_map<std::string, TypeInfo*> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byType_;
    std::unordered_map<std::type_index, std::vector<std::pair<std::string, int>>> enums_;
};

/// Makes a registered component by type name, or null.
std::unique_ptr<Component> CreateComponent(std::string_view typeName);
/// Reads every key of `obj` (except those in `skip`) into the fields of `info`.
void ReadFields(const TypeInfo& info, void* target, const Json& obj, LoadContext& ctx,
                std::initializer_list<std::string_view> skip = {});
/// Every registered field of a component as JSON (debug dump).
Json DumpFields(const Component& c);

}  // namespace engine

#include "platform/reflect/codec.h"

namespace engine {

template <class T>
class TypeBuilder {
  public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}
    /// Registers a designer-set field; its default is the member's value after construction.
    template <class M, class C>
    TypeBuilder& Field(std::string name, M C::*member) {
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
        FieldInfo f;
        f.name = name;
        f.read = [member, name](void* obj, const Json& v, LoadContext& ctx) {
            return Codec<M>::Read(v, static_cast<T*>(obj)->*member, ctx, name);
        };
        f.write = [member](const void* obj) {
            return Codec<M>::Write(static_cast<const T*>(obj)->*member);
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

  private:
    TypeInfo& info_;
};

template <class T, class Base>
bool RegisterType(const char* name, void (*reflect)(TypeBuilder<T>&)) {
    TypeInfo info;
    info.name = name;
    info.type = typeid(T);
    if constexpr (!std::is_same_v<Base, void>) info.base = typeid(Base);
    info.component = std::is_base_of_v<Component, T>;
    if constexpr (std::is_base_of_v<Component, T> && !std::is_abstract_v<T> &&
                  std::is_default_constructible_v<T>)
        info.create = [] { return std::unique_ptr<Component>(new T()); };
    TypeInfo& added = TypeRegistry::Get().Add(std::move(info));
    TypeBuilder<T> b(added);
    if (reflect) reflect(b);
    return true;
}

template <class E>
bool RegisterEnum(std::vector<std::pair<std::string, E>> values) {
    std::vector<std::pair<std::string, int>> v;
    for (auto& [n, e] : values)
        v.emplace_back(n, static_cast<int>(e));
    TypeRegistry::Get().AddEnum(typeid(E), std::move(v));
    return true;
}

}  // namespace engine

#define PJ_CAT2(a, b) a##b
#define PJ_CAT(a, b) PJ_CAT2(a, b)

/// Registers a component or record type and its fields:
///   PJ_REGISTER(Game, NovraBehaviour) { t.Field("menuHome", &Game::menuHome); }
/// Names are numbered by __COUNTER__, not __LINE__: files compiled as one share a scope.
#define PJ_REGISTER(Type, Base) PJ_REGISTER_N(Type, Base, __COUNTER__)
#define PJ_REGISTER_N(Type, Base, n)                                       \
    static void PJ_CAT(pjReflect_, n)(::engine::TypeBuilder<Type> & t);    \
    [[maybe_unused]] static const bool PJ_CAT(pjRegistered_, n) =          \
        ::engine::RegisterType<Type, Base>(#Type, &PJ_CAT(pjReflect_, n)); \
    static void PJ_CAT(pjReflect_, n)([[maybe_unused]] ::engine::TypeBuilder<Type> & t)

/// Registers the names of an enumeration: PJ_REGISTER_ENUM(Game::States, {{"None", ...}});
#define PJ_REGISTER_ENUM(Type, ...)                                   \
    [[maybe_unused]] static const bool PJ_CAT(pjEnum_, __COUNTER__) = \
        ::engine::RegisterEnum<Type>(std::vector<std::pair<std::string, Type>> __VA_ARGS__)
