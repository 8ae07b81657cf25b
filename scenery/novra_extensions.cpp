/*
 * Stateless helpers for time text, random points, transform resets, UI rectangle edges and copies
 * of textures and sprites. The two random point functions share one sampler that draws from the
 * engine's random source, and the sprite copy builds on the texture copy. The rest stand alone and
 * can be called in any order.
 */
#include "scenery/novra_extensions.h"

#include <fmt/format.h>

#include "platform/random/random.h"

namespace popjoust {

std::string NovraFloatExtensions::ToStringTime(float that) {
    // The cast drops the fraction, and minutes never roll over into hours, so 3661 gives "61:01".
    int s = static_cast<int>(that);
    return fmt::format("{:02}:{:02}", s / 60, s % 60);
}

namespace {
glm::vec3 InUnitSphere(int dims) {
    // Draws from the enclosing square or cube and rejects points outside the unit radius, which
    // keeps the spread even; scaling corner points inwards would crowd the diagonals.
    for (;;) {
        glm::vec3 p(engine::Random::Range(-1.0f, 1.0f), engine::Random::Range(-1.0f, 1.0f),
                    dims == 3 ? engine::Random::Range(-1.0f, 1.0f) : 0.0f);
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}
glm::vec3 Between(int dims, float minR, float maxR) {
    glm::vec3 p = InUnitSphere(dims);
    float len = glm::length(p);
    // A draw at the centre has no direction, so a zero vector replaces a division by zero.
    glm::vec3 n = len <= 0.00001f ? glm::vec3(0.0f) : p / len;
    // The result has length minR + (maxR - minR) * len: for radii 2 and 5, a draw of length 0.5
    // lands at 1.5 + 2 = 3.5.
    return (maxR - minR) * p + minR * n;
}
}  // namespace

glm::vec2 NovraVectorExtensions::GetPointBetweenCircle(float minRadius, float maxRadius) {
    return glm::vec2(Between(2, minRadius, maxRadius));
}
glm::vec3 NovraVectorExtensions::GetPointBetweenSphere(float minRadius, float maxRadius) {
    return Between(3, minRadius, maxRadius);
}

engine::Transform& NovraTransformExtensions::ResetLocalTransform(engine::Transform& node) {
    node.SetLocalPosition(glm::vec3(0.0f));
    node.SetLocalRotation(glm::quat(1, 0, 0, 0));
    node.SetLocalScale(glm::vec3(1.0f));
    return node;
}

engine::Transform& NovraTransformExtensions::ResetWorldTransform(engine::Transform& node) {
    node.SetPosition(glm::vec3(0.0f));
    node.SetRotation(glm::quat(1, 0, 0, 0));
    // Scale is reset relative to the parent, so under a parent scaled by 2 the node still appears
    // at twice its size.
    node.SetLocalScale(glm::vec3(1.0f));
    return node;
}

void NovraRectTransformExtensions::SetLeft(engine::RectTransform& rect, float left) {
    rect.SetOffsetMin(glm::vec2(left, rect.offsetMin().y));
}
void NovraRectTransformExtensions::SetRight(engine::RectTransform& rect, float right) {
    // The upper-right offset grows outwards, so an inset of 20 from the right edge is stored as
    // -20.
    rect.SetOffsetMax(glm::vec2(-right, rect.offsetMax().y));
}
void NovraRectTransformExtensions::SetTop(engine::RectTransform& rect, float top) {
    rect.SetOffsetMax(glm::vec2(rect.offsetMax().x, -top));
}
void NovraRectTransformExtensions::SetBottom(engine::RectTransform& rect, float bottom) {
    rect.SetOffsetMin(glm::vec2(rect.offsetMin().x, bottom));
}

std::shared_ptr<engine::Texture> NovraTexture2DExtensions::Duplicate(const engine::Texture& that) {
    return that.Duplicate();
}

std::shared_ptr<engine::Sprite> NovraSpriteExtensions::Duplicate(const engine::Sprite& that) {
    // A sprite without a texture gets a copy of the placeholder, so the size read below has a
    // texture to come from.
    auto tex = that.texture ? NovraTexture2DExtensions::Duplicate(*that.texture)
                            : engine::Texture::Placeholder()->Duplicate();
    glm::vec4 all(0.0f, 0.0f, static_cast<float>(tex->width()), static_cast<float>(tex->height()));
    return engine::Sprite::Create(tex, all, glm::vec2(0.5f));
}

glm::vec3 NovraMeshFilterExtensions::GetRealSize(const engine::MeshFilter& meshFilter) {
    // The product is taken per axis: bounds (2, 1, 1) at scale (1, 3, 1) give (2, 3, 1).
    return meshFilter.sharedMesh()->bounds().size() * meshFilter.transform().lossyScale();
}

}  // namespace popjoust
