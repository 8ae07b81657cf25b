/*
 * Makes sprites out of textures and lets the asset database load them. A field read by the codec
 * goes through LoadSpriteOrPlaceholder to the database, whose loader registered below asks the
 * same database for the texture at that path and covers it whole. When no sprite comes back, the
 * shared magenta placeholder stands in.
 */
#include "platform/render/sprite.h"

#include "platform/assets/asset_db.h"

namespace engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, glm::vec4 rect,
                                       glm::vec2 pivot, float pixelsPerUnit) {
    auto s = std::make_shared<Sprite>();
    s->texture = texture ? std::move(texture) : Texture::Placeholder();
    s->rect = rect;
    s->pivot = pivot;
    s->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    return s;
}

const std::shared_ptr<Sprite>& Sprite::Placeholder() {
    static const std::shared_ptr<Sprite> s = [] {
        auto p = Create(Texture::Placeholder(), glm::vec4(0, 0, 1, 1));
        p->pixelsPerUnit = 1.0f;  // one unit in the world, like a 100-pixel picture
        p->path = "(missing)";
        return p;
    }();
    return s;
}

// Divides pixels by the texture's sides: rect (64, 32, 64, 32) on a 256 x 128 texture gives (0.25,
// 0.25, 0.5, 0.5). Without a texture the sides count as 1.
glm::vec4 Sprite::uvRect() const {
    float w = texture ? static_cast<float>(texture->width()) : 1.0f;
    float h = texture ? static_cast<float>(texture->height()) : 1.0f;
    return {rect.x / w, rect.y / h, (rect.x + rect.z) / w, (rect.y + rect.w) / h};
}

namespace {
[[maybe_unused]] const bool g_registered = [] {
    AssetDb::Get().RegisterType<Sprite>(
        {".png", ".jpg"}, [](const std::string&, const std::string& path) {
            auto tex = AssetDb::Get().Load<Texture>(path);
            // Create would swap a null texture for the placeholder; null here lets the missing
            // sprite be reported.
            if (!tex) return std::shared_ptr<Sprite>();
            return Sprite::Create(tex, glm::vec4(0, 0, tex->width(), tex->height()));
        });
    return true;
}();
}  // namespace

std::shared_ptr<Sprite> LoadSpriteOrPlaceholder(std::string_view path) {
    if (auto s = AssetDb::Get().Load<Sprite>(path)) return s;
    ReportMissingOnce(fmt::format("sprite {} is missing: drawn magenta", path));
    return Sprite::Placeholder();
}

bool Codec<std::shared_ptr<Sprite>>::Read(const Json& j, std::shared_ptr<Sprite>& out, LoadContext&,
                                          std::string_view) {
    return ReadAssetRef(j, out, LoadSpriteOrPlaceholder);
}

}  // namespace engine
