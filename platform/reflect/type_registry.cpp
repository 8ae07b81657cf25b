/*
 * Keeps the process-wide table of component, record and enumeration types and uses it to move
 * values between JSON and objects. Registrations file a type under its name and its type_index,
 * and field lookups walk from a type through its registered bases. Readers go key by key and
 * report problems to the LoadContext while carrying on; dumps go field by field. The path
 * resolvers turn text references into live nodes and components, so the nodes must exist by the
 * time they run.
 */
#include "platform/reflect/type_registry.h"

#include <cxxabi.h>

#include <cstdlib>

#include "platform/reflect/json_text.h"
#include "platform/scene/scene.h"

namespace engine {

const TypeInfo* TypeInfo::Base() const {
    // A base of void means none. The base is looked up on each call instead of being stored as a
    // pointer, so a derived type may be registered before its base.
    return base == typeid(void) ? nullptr : TypeRegistry::Get().ByType(base);
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    // The nearest type wins: a field registered again in a derived type hides the base's field of
    // that name.
    for (const TypeInfo* t = this; t; t = t->Base())
        for (const FieldInfo& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}

void TypeInfo::ForEachField(const std::function<void(const FieldInfo&)>& fn) const {
    if (const TypeInfo* b = Base()) b->ForEachField(fn);
    for (const FieldInfo& f : fields)
        fn(f);
}

TypeRegistry& TypeRegistry::Get() {
    // Built on first use, because registrations run as static initialisers, whose order across
    // source files is not fixed.
    static TypeRegistry r;
    return r;
}

TypeInfo& TypeRegistry::Add(TypeInfo info) {
    // Each entry has its own allocation, so the map pointers and the returned reference, which
    // RegisterType goes on to fill with fields, survive growth of the vector. A repeated name or
    // type repoints its map entry to the newer one.
    types_.push_back(std::make_unique<TypeInfo>(std::move(info)));
    TypeInfo* t = types_.back().get();
    byName_[t->name] = t;
    byType_[t->type] = t;
    return *t;
}

const TypeInfo* TypeRegistry::ByName(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::ByType(std::type_index t) const {
    auto it = byType_.find(t);
    return it == byType_.end() ? nullptr : it->second;
}

void TypeRegistry::AddEnum(std::type_index t, std::vector<std::pair<std::string, int>> values) {
    enums_[t] = std::move(values);
}

const std::vector<std::pair<std::string, int>>* TypeRegistry::Enum(std::type_index t) const {
    auto it = enums_.find(t);
    return it == enums_.end() ? nullptr : &it->second;
}

const std::vector<std::pair<std::string, int>>* EnumNames(std::type_index t) {
    return TypeRegistry::Get().Enum(t);
}

const std::string& RegisteredTypeName(const std::type_info& t) {
    if (const TypeInfo* info = TypeRegistry::Get().ByType(t)) return info->name;
    // Caches names of unregistered types so that a reference can be returned; map elements stay
    // put when the table rehashes.
    static std::unordered_map<std::type_index, std::string> demangled;
    auto it = demangled.find(t);
    if (it != demangled.end()) return it->second;
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string n = status == 0 && d ? d : t.name();
    std::free(d);
    return demangled.emplace(t, n).first->second;
}

std::unique_ptr<Component> CreateComponent(std::string_view typeName) {
    const TypeInfo* t = TypeRegistry::Get().ByName(typeName);
    if (!t || !t->create) return nullptr;
    return t->create();
}

void ReadFields(const TypeInfo& info, void* target, const Json& obj, LoadContext& ctx,
                std::initializer_list<std::string_view> skip) {
    // Fields without a key in `obj` keep the value they had. `obj` has to be an object, since
    // key() throws on array elements.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::string& key = it.key();
        bool skipped = false;
        for (auto s : skip)
            skipped |= key == s;
        if (skipped) continue;
        const FieldInfo* f = info.FindField(key);
        if (!f) {
            ctx.Error(info.name + "." + key, "unknown field");
            continue;
        }
        if (!f->read(target, it.value(), ctx))
            ctx.Error(info.name + "." + key, BadValue(it.value()));
    }
}

Json DumpFields(const Component& c) {
    Json out = Json::object();
    // typeid on the reference gives the dynamic type, so a derived component dumps its own fields
    // too.
    const TypeInfo* t = TypeRegistry::Get().ByType(typeid(c));
    if (!t) return out;
    t->ForEachField([&](const FieldInfo& f) { out[f.name] = f.write(&c); });
    return out;
}

bool ReadRecord(std::type_index t, void* obj, const Json& j, LoadContext& ctx,
                std::string_view key) {
    const TypeInfo* info = TypeRegistry::Get().ByType(t);
    if (!info) {
        // True here means the problem is already reported; false is kept for a value that is not
        // an object, which is not reported here.
        ctx.Error(key, "record type is not registered");
        return true;
    }
    if (!j.is_object()) return false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        std::string k = std::string(key) + "." + it.key();
        const FieldInfo* f = info->FindField(it.key());
        if (!f) {
            ctx.Error(k, "unknown field");
            continue;
        }
        if (!f->read(obj, it.value(), ctx)) ctx.Error(k, BadValue(it.value()));
    }
    return true;
}

Json WriteRecord(std::type_index t, const void* obj) {
    Json out = Json::object();
    if (const TypeInfo* info = TypeRegistry::Get().ByType(t))
        info->ForEachField([&](const FieldInfo& f) { out[f.name] = f.write(obj); });
    return out;
}

SceneObject* ResolveNodePath(std::string_view path, LoadContext& ctx) {
    if (ctx.root) return ctx.root->Find(path);
    // Scene files: the first part names a root object.
    size_t slash = path.find('/');
    // Without a slash this is the whole path. "Level/Door/Handle" looks for a living root "Level"
    // and asks it for "Door/Handle"; the first such root decides, even if it finds nothing.
    std::string_view first = path.substr(0, slash);
    if (!Scene::HasCurrent()) return nullptr;
    for (SceneObject* r : Scene::Current().roots())
        if (r->name == first && r->IsAlive())
            return slash == std::string_view::npos ? r : r->Find(path.substr(slash + 1));
    return nullptr;
}

Component* ResolveComponentPath(std::string_view ref, LoadContext& ctx, std::string_view key) {
    // Splits at the last colon: "Door/Hinge:Joint" is type "Joint" on node "Door/Hinge".
    size_t colon = ref.rfind(':');
    std::string_view nodePath = colon == std::string_view::npos ? ref : ref.substr(0, colon);
    SceneObject* o = ResolveNodePath(nodePath, ctx);
    if (!o) {
        ctx.Error(key, "no node at #" + std::string(nodePath));
        return nullptr;
    }
    if (colon == std::string_view::npos) {
        ctx.Error(key, "component reference #" + std::string(ref) + " names no type");
        return nullptr;
    }
    std::string_view type = ref.substr(colon + 1);
    Component* c = o->GetComponentByType(type);
    if (!c) {
        // A derived type registered under another name also answers.
        const TypeInfo* want = TypeRegistry::Get().ByName(type);
        // Climbs from each component's dynamic type towards its bases; an unregistered `type`
        // leaves `want` null and matches nothing.
        for (Component* cand : o->components()) {
            for (const TypeInfo* t = TypeRegistry::Get().ByType(typeid(*cand)); t && want;
                 t = t->Base())
                if (t == want) return cand;
        }
        ctx.Error(key, "no component " + std::string(type) + " on #" + std::string(nodePath));
    }
    return c;
}

std::string BadValue(const Json& v) {
    return std::string("wrong type or value (") + v.type_name() + "): " + json::Quote(v);
}

bool ParseHexColor(std::string_view s, glm::vec4& out) {
    if (s.empty() || s[0] != '#' || (s.size() != 7 && s.size() != 9)) return false;
    auto hex = [&](size_t i, float& v) {
        unsigned x = 0;
        for (size_t k = i; k < i + 2; ++k) {
            char ch = s[k];
            x <<= 4;
            if (ch >= '0' && ch <= '9')
                x |= unsigned(ch - '0');
            else if (ch >= 'a' && ch <= 'f')
                x |= unsigned(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F')
                x |= unsigned(ch - 'A' + 10);
            else
                return false;
        }
        v = float(x) / 255.0f;
        return true;
    };
    // Alpha stays 1 for the seven-character form: "#FF8000" gives (1, 128/255, 0, 1). `out` is
    // written only once every digit has parsed.
    glm::vec4 c(1.0f);
    if (!hex(1, c.r) || !hex(3, c.g) || !hex(5, c.b)) return false;
    if (s.size() == 9 && !hex(7, c.a)) return false;
    out = c;
    return true;
}

}  // namespace engine
