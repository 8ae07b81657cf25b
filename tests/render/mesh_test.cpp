/*
 * Checks generated primitive meshes by measuring them instead of comparing stored vertices. Each
 * row of a shape table is built once to test winding, normals, enclosed volume and submesh
 * coverage, and once more to test its bounds against the requested size. Separate tests cover the
 * mesh cache, where equal results show that one mesh is reused, and the bounds of a rotated box.
 */
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "platform/render/mesh.h"

using engine::PrimitiveParams;
using engine::PrimitiveShape;

namespace {

struct ShapeCase {
    const char* name;
    PrimitiveParams params;
    float volume;  // expected enclosed volume; 0 for open shapes
    size_t submeshes;
};

constexpr float kPi = glm::pi<float>();

// Volumes treat size as full widths. The capsule {1, 3, 1} has radius 0.5, so its two caps take 1
// of the height and leave a cylinder of 2. The torus {2, 0.5, 2} with tube radius 0.25 has its
// ring at 1 - 0.25 = 0.75.
const ShapeCase kShapes[] = {
    {"Box", {PrimitiveShape::Box, {2, 1, 3}}, 6.0f, 1},
    {"RoundedBox",
     {PrimitiveShape::RoundedBox, {2, 1, 3}, 0.25f, 32},
     // box minus the corners and edges a radius takes away
     6.0f - (8 - 4.0f / 3 * kPi) * 0.25f * 0.25f * 0.25f -
         (4 - kPi) * 0.25f * 0.25f * ((2 - 0.5f) + (1 - 0.5f) + (3 - 0.5f)),
     1},
    {"Sphere", {PrimitiveShape::Sphere, {2, 2, 2}, 0, 48}, 4.0f / 3 * kPi, 1},
    {"Ellipsoid", {PrimitiveShape::Sphere, {1, 2, 3}, 0, 48}, 4.0f / 3 * kPi * 0.5f * 1 * 1.5f, 1},
    {"Cylinder", {PrimitiveShape::Cylinder, {1, 2, 1}, 0, 48}, kPi * 0.25f * 2, 2},
    {"Capsule",
     {PrimitiveShape::Capsule, {1, 3, 1}, 0, 48},
     kPi * 0.25f * 2 + 4.0f / 3 * kPi * 0.125f,
     1},
    {"Cone", {PrimitiveShape::Cone, {2, 3, 2}, 0, 48}, kPi * 1 * 3 / 3, 2},
    {"Torus", {PrimitiveShape::Torus, {2, 0.5f, 2}, 0.25f, 48}, 2 * kPi* kPi * 0.75f * 0.0625f, 1},
    {"Wedge", {PrimitiveShape::Wedge, {2, 1, 3}}, 3.0f, 1},
    {"Plane", {PrimitiveShape::Plane, {4, 1, 2}}, 0.0f, 1},
};

class PrimitiveShapes : public ::testing::TestWithParam<ShapeCase> {};

// Triangles face the way their vertices' normals point, so back-face culling and the
// light both see the outside; a closed shape then encloses a positive volume.
TEST_P(PrimitiveShapes, FaceOutwardsAndEncloseTheirVolume) {
    const ShapeCase& c = GetParam();
    auto m = engine::BuildPrimitiveMesh(c.params);
    ASSERT_FALSE(m->indices.empty());
    ASSERT_EQ(m->indices.size() % 3, 0u);
    float volume = 0;
    for (size_t i = 0; i < m->indices.size(); i += 3) {
        ASSERT_LT(m->indices[i + 2], m->vertices.size());
        const auto& a = m->vertices[m->indices[i]];
        const auto& b = m->vertices[m->indices[i + 1]];
        const auto& d = m->vertices[m->indices[i + 2]];
        glm::vec3 face = glm::cross(b.position - a.position, d.position - a.position);
        // The strict comparison also rejects a triangle with no area, whose cross product is zero.
        EXPECT_GT(glm::dot(face, a.normal + b.normal + d.normal), 0.0f) << "triangle " << i / 3;
        // Signed volume of the tetrahedron from the origin to this triangle. Over a closed surface
        // the parts outside cancel, leaving the enclosed volume; inward winding would make it
        // negative.
        volume += glm::dot(a.position, glm::cross(b.position, d.position)) / 6.0f;
    }
    for (const auto& v : m->vertices)
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    // Flat facets only approximate curved surfaces, hence the 3% margin. An open shape needs an
    // absolute one: the plane passes through the origin, so its tetrahedra are flat.
    if (c.volume > 0)
        EXPECT_NEAR(volume, c.volume, c.volume * 0.03f);
    else
        EXPECT_NEAR(volume, 0.0f, 1e-5f);
    EXPECT_EQ(m->submeshes.size(), c.submeshes);
    uint32_t covered = 0;
    for (const auto& s : m->submeshes)
        covered += s.count;
    EXPECT_EQ(covered, m->indices.size());
}

// Every shape fits the size box it was asked for, centred on the origin.
TEST_P(PrimitiveShapes, FillTheirSizeBox) {
    const ShapeCase& c = GetParam();
    auto m = engine::BuildPrimitiveMesh(c.params);
    glm::vec3 want = c.params.size;
    if (c.params.shape == PrimitiveShape::Plane) want.y = 0;
    // A torus takes its height from the tube, 2 * 0.25 = 0.5, not from size.y.
    if (c.params.shape == PrimitiveShape::Torus) want.y = 2 * c.params.radius;
    glm::vec3 got = m->bounds().size();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-3f) << "axis " << i;
    EXPECT_NEAR(glm::length(m->bounds().center), 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(All, PrimitiveShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrimitiveCache, SharesMeshesOfEqualParameters) {
    PrimitiveParams a{PrimitiveShape::Sphere, {1, 1, 1}, 0.1f, 20};
    auto m1 = engine::GetPrimitiveMesh(a);
    EXPECT_EQ(engine::GetPrimitiveMesh(a), m1);
    PrimitiveParams radiusOnly = a;
    radiusOnly.radius = 0.7f;  // spheres have no corner radius: still the same mesh
    EXPECT_EQ(engine::GetPrimitiveMesh(radiusOnly), m1);
    PrimitiveParams bigger = a;
    bigger.size = {2, 2, 2};
    EXPECT_NE(engine::GetPrimitiveMesh(bigger), m1);
    // Counted after the bigger sphere was first requested, so the repeat must add nothing,
    // whatever the cache held before.
    size_t n = engine::PrimitiveCacheSize();
    engine::GetPrimitiveMesh(bigger);
    EXPECT_EQ(engine::PrimitiveCacheSize(), n);
}

// A quarter turn about y swaps the x and z extents, (1, 2, 3) to (3, 2, 1), and carries the centre
// from +x to -z. Extents must stay positive even where an axis flips.
TEST(Bounds, TransformedBoxHoldsTheRotatedCorners) {
    engine::Bounds b{{1, 0, 0}, {1, 2, 3}};
    glm::mat4 m = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0));
    engine::Bounds w = b.Transformed(m);
    EXPECT_NEAR(w.extents.x, 3, 1e-5f);
    EXPECT_NEAR(w.extents.y, 2, 1e-5f);
    EXPECT_NEAR(w.extents.z, 1, 1e-5f);
    EXPECT_NEAR(w.center.z, -1, 1e-5f);
}

}  // namespace
