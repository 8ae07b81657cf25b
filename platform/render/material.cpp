/*
 * Turns JSON into materials and back, and gives access to the main texture's placement by property
 * name. A material field is either an object, read in place by FromJson, or an asset reference,
 * which goes through AssetDb to the loader registered below and ends in FromJson as well. The
 * `path` of a material decides how it is written: as a reference when it names an asset, as its
 * full fields otherwise.
 */
#include "platform/render/material.h"

#include "platform/assets/asset_db.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/type_registry.h"

namespace engine {

PJ_REGISTER_ENUM(Shading,
                 {{"Flat", Shading::Flat}, {"Smooth", Shading::Smooth}, {"Unlit", Shading::Unlit}});
PJ_REGISTER_ENUM(BlendMode, {{"Opaque", BlendMode::Opaque},
                             {"Transparent", BlendMode::Transparent},
                             {"Additive", BlendMode::Additive}});
PJ_REGISTER(Material, void) {
    t.Field("shading", &Material::shading)
        .Field("blend", &Material::blend)
        .Field("color", &Material::color)
        .Field("mainTexture", &Material::mainTexture)
        .Field("mainTextureScale", &Material::mainTextureScale)
        .Field("mainTextureOffset", &Material::mainTextureOffset)
        .Field("glossiness", &Material::glossiness)
        .Field("shininess", &Material::shininess)
        .Field("emission", &Material::emission)
        .Field("doubleSided", &Material::doubleSided);
}

namespace {
// Two names stand for the one main texture. Under another name the getters return the neutral
// offset 0 and scale 1, and the setters do nothing.
bool IsMain(std::string_view name) {
    return name == "_MainTex" || name == "_BaseMap";
}
}  // namespace

bool Material::HasTexture(std::string_view name) const {
    return IsMain(name) && mainTexture != nullptr;
}
glm::vec2 Material::GetTextureOffset(std::string_view name) const {
    return IsMain(name) ? mainTextureOffset : glm::vec2(0.0f);
}
void Material::SetTextureOffset(std::string_view name, glm::vec2 offset) {
    if (IsMain(name)) mainTextureOffset = offset;
}
glm::vec2 Material::GetTextureScale(std::string_view name) const {
    return IsMain(name) ? mainTextureScale : glm::vec2(1.0f);
}
void Material::SetTextureScale(std::string_view name, glm::vec2 scale) {
    if (IsMain(name)) mainTextureScale = scale;
}

// Never returns null: input that is not an object reports an error and yields a material with its
// member defaults. `path` is not set here, and Write treats an empty path as an inline material.
std::shared_ptr<Material> Material::FromJson(const Json& j, const std::string& file) {
    auto m = std::make_shared<Material>();
    const TypeInfo* info = TypeRegistry::Get().ByType(typeid(Material));
    LoadContext ctx;
    ctx.file = file;
    if (!j.is_object()) {
        ctx.Error("", "a material is a JSON object");
        return m;
    }
    ReadFields(*info, m.get(), j, ctx);
    return m;
}

const std::shared_ptr<Material>& Material::Placeholder() {
    static const std::shared_ptr<Material> m = [] {
        auto p = std::make_shared<Material>();
        p->shading = Shading::Unlit;
        p->color = glm::vec4(1, 0, 1, 1);
        // The leading parenthesis marks a built-in that is no file; Write tests for it.
        p->path = "(missing)";
        return p;
    }();
    return m;
}

const std::shared_ptr<Material>& Material::Default() {
    static const std::shared_ptr<Material> m = [] {
        auto p = std::make_shared<Material>();
        p->path = "(default)";
        return p;
    }();
    return m;
}

namespace {
// The initialiser runs for its side effect, registering the loader during static initialisation;
// the bool only gives it a variable to hang on.
[[maybe_unused]] const bool g_registered = [] {
    AssetDb::Get().RegisterType<Material>(
        {".mat.json"}, [](const std::string& file, const std::string& path) {
            auto text = AssetDb::Get().ReadFile(file);
            // An unreadable file gives null, while unparsable text below still gives a usable
            // material.
            if (!text) return std::shared_ptr<Material>();
            std::string error;
            Json j = json::ParseOrDiscarded(*text, error);
            if (j.is_discarded()) {
                log::Error("{}: {}; the material is left at its defaults", file, error);
                // An empty object passes the check in FromJson, so the parse failure is not
                // followed by a second error.
                j = Json::object();
            }
            return Material::FromJson(j, path);
        });
    return true;
}();
}  // namespace

bool Codec<std::shared_ptr<Material>>::Read(const Json& j, std::shared_ptr<Material>& out,
                                            LoadContext& ctx, std::string_view) {
    if (j.is_object()) {
        out = Material::FromJson(j, ctx.file);
        return true;
    }
    return ReadAssetRef(j, out, [](std::string_view path) {
        std::shared_ptr<Material> m = AssetDb::Get().Load<Material>(path);
        if (m) return m;
        ReportMissingOnce(fmt::format("material {} is missing: drawn magenta", path));
        return Material::Placeholder();
    });
}

Json Codec<std::shared_ptr<Material>>::Write(const std::shared_ptr<Material>& v) {
    if (!v) return nullptr;
    // A path "Materials/Steel" is written as "@Materials/Steel"; "(default)" falls through and is
    // written field by field.
    if (!v->path.empty() && v->path[0] != '(') return "@" + v->path;
    const TypeInfo* info = TypeRegistry::Get().ByType(typeid(Material));
    Json o = Json::object();
    info->ForEachField([&](const FieldInfo& f) { o[f.name] = f.write(v.get()); });
    return o;
}

}  // namespace engine
