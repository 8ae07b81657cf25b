/*
 * Generates the primitive meshes and keeps them in a cache keyed by their parameters; it also
 * holds the box arithmetic and mesh numbering. A request is first normalised, then looked up, and
 * on a miss one of the shape functions fills a new mesh through Builder. Shape functions add
 * vertices with outward normals, join them by index and close each sub-mesh with EndSub. They need
 * not care about winding, because Builder turns each triangle to agree with its normals. Bounds
 * are computed last, from the finished vertices.
 */
#include "platform/render/mesh.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace engine {

// Relaxed order is enough, since only the uniqueness of the number counts and no other data is
// published through it. Copy construction comes through here too and takes a new number, while
// assignment keeps the target's own.
Mesh::Serial::Serial() {
    static std::atomic<uint64_t> next{1};
    value = next.fetch_add(1, std::memory_order_relaxed);
}

// ---- bounds ------------------------------------------------------------------------------

Bounds Bounds::Transformed(const glm::mat4& m) const {
    glm::vec3 c = glm::vec3(m * glm::vec4(center, 1.0f));
    glm::vec3 e(0.0f);
    // Each new half size sums the absolute contributions of the three old axes; glm matrices are
    // indexed column first, so `m[j][i]` is how far local axis j reaches along world axis i. A box
    // of half size 1 turned 45 degrees about y gets about 0.707 + 0.707 = 1.414 in x and z. No
    // corners need to be transformed.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            e[i] += std::abs(m[j][i]) * extents[j];
    return {c, e};
}

void Bounds::Encapsulate(const Bounds& b) {
    *this = FromMinMax(glm::min(min(), b.min()), glm::max(max(), b.max()));
}

// Points exactly on the border count as inside.
bool Bounds::Contains(glm::vec3 p) const {
    glm::vec3 d = glm::abs(p - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

void Mesh::RecalculateBounds() {
    // Without vertices the box collapses to a point at the origin. The loop below starts from a
    // real vertex, so it needs no sentinel extremes.
    if (vertices.empty()) {
        bounds_ = {};
        return;
    }
    glm::vec3 lo = vertices[0].position, hi = lo;
    for (const Vertex& v : vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    bounds_ = Bounds::FromMinMax(lo, hi);
}

// ---- generation --------------------------------------------------------------------------

namespace {
constexpr float kPi = glm::pi<float>();

/// Appends vertices and triangles; triangles are turned to face along their vertex normals.
struct Builder {
    // Vertices and indices are appended to this mesh, so indices handed around are absolute
    // positions in its vertex list, not relative to a shape part.
    Mesh& m;
    uint32_t subStart = 0;

    uint32_t V(glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
        m.vertices.push_back({p, n, uv});
        return static_cast<uint32_t>(m.vertices.size() - 1);
    }
    void Tri(uint32_t a, uint32_t b, uint32_t c) {
        const Vertex &va = m.vertices[a], &vb = m.vertices[b], &vc = m.vertices[c];
        glm::vec3 fn = glm::cross(vb.position - va.position, vc.position - va.position);
        // The cross product's length is twice the triangle's area, so this drops triangles with
        // practically no area, for which no facing could be worked out. Shapes rely on it: their
        // grids may contain coinciding points.
        if (glm::dot(fn, fn) < 1e-14f) return;  // collapsed (poles, zero radius)
        // Swapping two corners reverses the winding. Afterwards the cross product points to the
        // same side as the summed vertex normals, which is why wrong normals would also flip the
        // faces.
        if (glm::dot(fn, va.normal + vb.normal + vc.normal) < 0) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    }
    /// Four corners in order around the quad.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
    /// Rows of `cols` vertices starting at `first`, joined into a grid of quads.
    void Grid(uint32_t first, int rows, int cols) {
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < cols; ++c) {
                // Vertices lie row by row. With first = 10 and cols = 3, the cell r = 0, c = 1 has
                // i = 11 and joins 11, 12, 15 and 14.
                uint32_t i = first + static_cast<uint32_t>(r * cols + c);
                Quad(i, i + 1, i + 1 + static_cast<uint32_t>(cols),
                     i + static_cast<uint32_t>(cols));
            }
    }
    // Closes the index range added since the last call. An empty range adds no sub-mesh, so the
    // position of later ones depends on whether earlier parts produced triangles.
    void EndSub() {
        uint32_t n = static_cast<uint32_t>(m.indices.size());
        if (n > subStart) m.submeshes.push_back({subStart, n - subStart});
        subStart = n;
    }
};

glm::vec3 Axis(int a) {
    glm::vec3 v(0.0f);
    v[a] = 1.0f;
    return v;
}

void BuildBox(Builder& b, glm::vec3 h) {
    for (int a = 0; a < 3; ++a)
        for (float s : {-1.0f, 1.0f}) {
            // The other two axes follow cyclically: for a = 1 (y) they are z and x. Each face gets
            // its own four vertices, so normals stay flat and edges hard.
            int u = (a + 1) % 3, v = (a + 2) % 3;
            glm::vec3 n = s * Axis(a);
            uint32_t first = static_cast<uint32_t>(b.m.vertices.size());
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    glm::vec3 p =
                        n * h[a] + Axis(u) * (i ? h[u] : -h[u]) + Axis(v) * (j ? h[v] : -h[v]);
                    b.V(p, n, glm::vec2(i, j));
                }
            b.Grid(first, 2, 2);
        }
    b.EndSub();
}

/// Face coordinates of a rounded box along one axis: dense near the corners, one flat span.
std::vector<float> CornerSamples(float h, float r, int cs) {
    std::vector<float> out;
    float flat = h - r;
    // Equal angle steps through the tangent spread the samples evenly over the rounding once they
    // are projected onto it. With cs = 3 the offsets are r times 0, 0.268, 0.577 and 1, so the
    // outermost sample lands on h. Both loops include k = 0, which leaves the flat span between
    // -flat and flat, 8 samples in all.
    for (int k = cs; k >= 0; --k)
        out.push_back(-flat - r * std::tan(kPi / 4 * static_cast<float>(k) / cs));
    for (int k = 0; k <= cs; ++k)
        out.push_back(flat + r * std::tan(kPi / 4 * static_cast<float>(k) / cs));
    return out;
}

void BuildRoundedBox(Builder& b, glm::vec3 h, float r, int segments) {
    // The radius cannot exceed the smallest half size, or the inner box `h - r` used for clamping
    // below would turn inside out.
    r = std::min({r, h.x, h.y, h.z});
    if (r <= 1e-5f) return BuildBox(b, h);
    int cs = std::max(1, segments / 8);
    for (int a = 0; a < 3; ++a)
        for (float s : {-1.0f, 1.0f}) {
            int u = (a + 1) % 3, v = (a + 2) % 3;
            std::vector<float> su = CornerSamples(h[u], r, cs), sv = CornerSamples(h[v], r, cs);
            uint32_t first = static_cast<uint32_t>(b.m.vertices.size());
            for (size_t j = 0; j < sv.size(); ++j)
                for (size_t i = 0; i < su.size(); ++i) {
                    glm::vec3 p = s * h[a] * Axis(a) + su[i] * Axis(u) + sv[j] * Axis(v);
                    // The nearest point of the inner box. A face point lies r beyond that box
                    // along axis a, so the difference is never zero and can be normalised. Moving
                    // r along it puts flat parts back on the face and bends edges and corners
                    // round.
                    glm::vec3 inner = glm::clamp(p, -(h - r), h - r);
                    glm::vec3 n = glm::normalize(p - inner);
                    b.V(inner + n * r, n,
                        glm::vec2((su[i] + h[u]) / (2 * h[u]), (sv[j] + h[v]) / (2 * h[v])));
                }
            b.Grid(first, static_cast<int>(sv.size()), static_cast<int>(su.size()));
        }
    b.EndSub();
}

// On a stretched sphere the normal is the unit direction divided by the half sizes, not
// multiplied. With h = (2, 1, 1) the direction (0.707, 0.707, 0) gives (0.447, 0.894, 0), leaning
// to the flatter side. The floor of 1e-6 avoids division by zero for a flat shape.
glm::vec3 EllipsoidNormal(glm::vec3 unit, glm::vec3 h) {
    glm::vec3 n(unit.x / std::max(h.x, 1e-6f), unit.y / std::max(h.y, 1e-6f),
                unit.z / std::max(h.z, 1e-6f));
    float l = glm::length(n);
    return l > 0 ? n / l : unit;
}

void BuildSphere(Builder& b, glm::vec3 h, int seg) {
    int rings = std::max(seg / 2, 3);
    uint32_t first = static_cast<uint32_t>(b.m.vertices.size());
    for (int i = 0; i <= rings; ++i) {
        float phi = kPi * static_cast<float>(i) / rings;
        // The column j = seg repeats the place of j = 0 with u = 1 instead of 0, so the texture
        // does not run backwards across the seam. At the poles a whole row shares one point, and
        // Tri drops the collapsed halves of those quads.
        for (int j = 0; j <= seg; ++j) {
            float th = 2 * kPi * static_cast<float>(j) / seg;
            glm::vec3 unit(std::sin(phi) * std::cos(th), std::cos(phi),
                           std::sin(phi) * std::sin(th));
            b.V(unit * h, EllipsoidNormal(unit, h),
                glm::vec2(static_cast<float>(j) / seg, 1.0f - static_cast<float>(i) / rings));
        }
    }
    b.Grid(first, rings + 1, seg + 1);
    b.EndSub();
}

// A fan around a centre vertex. The rim has vertices of its own, because the cap's normal `ny`
// differs from that of the side it meets.
void Cap(Builder& b, glm::vec3 h, float y, float ny, int seg) {
    uint32_t c = b.V(glm::vec3(0, y, 0), glm::vec3(0, ny, 0), glm::vec2(0.5f));
    uint32_t first = static_cast<uint32_t>(b.m.vertices.size());
    for (int j = 0; j <= seg; ++j) {
        float th = 2 * kPi * static_cast<float>(j) / seg;
        b.V(glm::vec3(h.x * std::cos(th), y, h.z * std::sin(th)), glm::vec3(0, ny, 0),
            glm::vec2(0.5f + 0.5f * std::cos(th), 0.5f + 0.5f * std::sin(th)));
    }
    for (int j = 0; j < seg; ++j)
        b.Tri(c, first + j, first + j + 1);
}

void BuildCylinder(Builder& b, glm::vec3 h, int seg) {
    uint32_t first = static_cast<uint32_t>(b.m.vertices.size());
    for (int row = 0; row < 2; ++row)
        for (int j = 0; j <= seg; ++j) {
            float th = 2 * kPi * static_cast<float>(j) / seg;
            glm::vec3 unit(std::cos(th), 0, std::sin(th));
            b.V(glm::vec3(h.x * unit.x, row ? h.y : -h.y, h.z * unit.z), EllipsoidNormal(unit, h),
                glm::vec2(static_cast<float>(j) / seg, static_cast<float>(row)));
        }
    b.Grid(first, 2, seg + 1);
    // The side and the caps are closed separately, so they can take different materials.
    b.EndSub();
    Cap(b, h, h.y, 1, seg);
    Cap(b, h, -h.y, -1, seg);
    b.EndSub();
}

void BuildCone(Builder& b, glm::vec3 h, int seg) {
    float height = 2 * h.y;
    uint32_t ring = static_cast<uint32_t>(b.m.vertices.size());
    // The slope's normal comes from radius and full height: half width 0.5 and height 1 give (2,
    // 1) before normalising, or about 0.894 outward and 0.447 up.
    auto slopeNormal = [&](float th) {
        return glm::normalize(glm::vec3(std::cos(th) / std::max(h.x, 1e-6f),
                                        1.0f / std::max(height, 1e-6f),
                                        std::sin(th) / std::max(h.z, 1e-6f)));
    };
    for (int j = 0; j <= seg; ++j) {
        float th = 2 * kPi * static_cast<float>(j) / seg;
        b.V(glm::vec3(h.x * std::cos(th), -h.y, h.z * std::sin(th)), slopeNormal(th),
            glm::vec2(static_cast<float>(j) / seg, 0));
    }
    for (int j = 0; j < seg; ++j) {
        // Each segment has its own apex vertex with the normal of its middle angle. One shared
        // apex could hold only a single normal and would shade the tip wrongly.
        float th = 2 * kPi * (static_cast<float>(j) + 0.5f) / seg;
        uint32_t apex = b.V(glm::vec3(0, h.y, 0), slopeNormal(th),
                            glm::vec2((static_cast<float>(j) + 0.5f) / seg, 1));
        b.Tri(ring + j, ring + j + 1, apex);
    }
    b.EndSub();
    Cap(b, h, -h.y, -1, seg);
    b.EndSub();
}

void BuildCapsule(Builder& b, glm::vec3 h, int seg) {
    // Built as a round capsule with the smaller half width, then widened along the other axis; hc
    // is the half length of the straight part.
    float r = std::max(std::min(h.x, h.z), 1e-4f);
    float hc = std::max(h.y - r, 0.0f);
    glm::vec3 stretch(h.x / r, 1.0f, h.z / r);
    int q = std::max(seg / 4, 2);
    uint32_t first = static_cast<uint32_t>(b.m.vertices.size());
    int rows = 0;
    // The equator appears twice, as the last row of the upper half at +hc and the first row of the
    // lower half at -hc. The grid strip between these two rows is the straight wall. With seg =
    // 24, q is 6 and there are 14 rows.
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i <= q; ++i, ++rows) {
            float phi = kPi / 2 * (static_cast<float>(i) / q + static_cast<float>(half));
            float cy = half ? -hc : hc;
            for (int j = 0; j <= seg; ++j) {
                float th = 2 * kPi * static_cast<float>(j) / seg;
                glm::vec3 unit(std::sin(phi) * std::cos(th), std::cos(phi),
                               std::sin(phi) * std::sin(th));
                glm::vec3 p = glm::vec3(0, cy, 0) + unit * r;
                p.x *= stretch.x;
                p.z *= stretch.z;
                // Positions are multiplied by the stretch, so normals are divided by it to stay
                // perpendicular.
                b.V(p, glm::normalize(unit / stretch),
                    glm::vec2(static_cast<float>(j) / seg, (p.y + h.y) / (2 * h.y)));
            }
        }
    b.Grid(first, rows, seg + 1);
    b.EndSub();
}

void BuildTorus(Builder& b, glm::vec3 h, float tube, int seg) {
    float r = std::clamp(tube, 1e-4f, h.x);
    // The ring radius runs to the middle of the tube: h.x = 0.5 with a tube of 0.1 gives 0.4, and
    // the outer edge lands on 0.5 again.
    float major = h.x - r;
    float zs = h.x > 0 ? h.z / h.x : 1.0f;
    int minor = std::max(seg / 2, 6);
    uint32_t first = static_cast<uint32_t>(b.m.vertices.size());
    for (int i = 0; i <= seg; ++i) {
        float th = 2 * kPi * static_cast<float>(i) / seg;
        for (int j = 0; j <= minor; ++j) {
            float ph = 2 * kPi * static_cast<float>(j) / minor;
            glm::vec3 n(std::cos(ph) * std::cos(th), std::sin(ph), std::cos(ph) * std::sin(th));
            glm::vec3 p = glm::vec3(major * std::cos(th), 0, major * std::sin(th)) + n * r;
            // Depth is reached by scaling the finished round torus along z; the normal below takes
            // the inverse factor.
            p.z *= zs;
            b.V(p, glm::normalize(glm::vec3(n.x, n.y, n.z / std::max(zs, 1e-4f))),
                glm::vec2(static_cast<float>(i) / seg, static_cast<float>(j) / minor));
        }
    }
    b.Grid(first, seg + 1, minor + 1);
    b.EndSub();
}

void BuildWedge(Builder& b, glm::vec3 h) {
    // A ramp: full height at the back (-z), down to nothing at the front (+z).
    glm::vec3 p[6] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z},
                      {-h.x, -h.y, h.z},  {-h.x, h.y, -h.z}, {h.x, h.y, -h.z}};
    auto face = [&](std::initializer_list<int> ids, glm::vec3 n) {
        std::vector<uint32_t> v;
        const glm::vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        int k = 0;
        for (int i : ids)
            v.push_back(b.V(p[i], n, uvs[k++]));
        if (v.size() == 4)
            b.Quad(v[0], v[1], v[2], v[3]);
        else
            b.Tri(v[0], v[1], v[2]);
    };
    face({0, 1, 2, 3}, {0, -1, 0});
    face({0, 1, 5, 4}, {0, 0, -1});
    // The slope falls by 2 * h.y over 2 * h.z, and (0, h.z, h.y) is perpendicular to that
    // direction.
    face({3, 2, 5, 4}, glm::normalize(glm::vec3(0, h.z, h.y)));
    face({0, 3, 4}, {-1, 0, 0});
    face({1, 2, 5}, {1, 0, 0});
    b.EndSub();
}

// One face with its normal up; h.y plays no part.
void BuildPlane(Builder& b, glm::vec3 h) {
    uint32_t first = static_cast<uint32_t>(b.m.vertices.size());
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            b.V(glm::vec3(i ? h.x : -h.x, 0, j ? h.z : -h.z), glm::vec3(0, 1, 0), glm::vec2(i, j));
    b.Grid(first, 2, 2);
    b.EndSub();
}

// Brings parameters that build the same shape to one form, so they share a cache key: two boxes
// that differ only in radius or segments become equal. Applying it twice changes nothing, which
// lets BuildPrimitiveMesh normalise again what GetPrimitiveMesh passes on.
PrimitiveParams Normalised(PrimitiveParams s) {
    s.size = glm::max(s.size, glm::vec3(0.0f));
    s.segments = std::clamp(s.segments, 3, 128);
    bool usesRadius = s.shape == PrimitiveShape::RoundedBox || s.shape == PrimitiveShape::Torus;
    bool usesSegments = s.shape != PrimitiveShape::Box && s.shape != PrimitiveShape::Wedge &&
                        s.shape != PrimitiveShape::Plane;
    if (!usesRadius) s.radius = 0;
    if (!usesSegments) s.segments = 0;
    return s;
}

using Key = std::tuple<int, float, float, float, float, int>;
struct Cache {
    std::mutex mutex;
    std::map<Key, std::shared_ptr<Mesh>> meshes;
};
Cache& TheCache() {
    static Cache c;
    return c;
}
}  // namespace

std::shared_ptr<Mesh> BuildPrimitiveMesh(const PrimitiveParams& in) {
    PrimitiveParams s = Normalised(in);
    auto m = std::make_shared<Mesh>();
    Builder b{*m};
    glm::vec3 h = s.size * 0.5f;
    switch (s.shape) {
        case PrimitiveShape::Box:
            BuildBox(b, h);
            break;
        case PrimitiveShape::RoundedBox:
            BuildRoundedBox(b, h, s.radius, s.segments);
            break;
        case PrimitiveShape::Sphere:
            BuildSphere(b, h, s.segments);
            break;
        case PrimitiveShape::Cylinder:
            BuildCylinder(b, h, s.segments);
            break;
        case PrimitiveShape::Capsule:
            BuildCapsule(b, h, s.segments);
            break;
        case PrimitiveShape::Cone:
            BuildCone(b, h, s.segments);
            break;
        case PrimitiveShape::Torus:
            BuildTorus(b, h, s.radius, s.segments);
            break;
        case PrimitiveShape::Wedge:
            BuildWedge(b, h);
            break;
        case PrimitiveShape::Plane:
            BuildPlane(b, h);
            break;
    }
    // Guarantees at least one sub-mesh, even when a zero size left no triangles.
    if (m->submeshes.empty()) m->submeshes.push_back({0, 0});
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> GetPrimitiveMesh(const PrimitiveParams& in) {
    PrimitiveParams s = Normalised(in);
    Key key{static_cast<int>(s.shape), s.size.x, s.size.y, s.size.z, s.radius, s.segments};
    Cache& c = TheCache();
    // Held while building too, so two threads asking for the same shape cannot both generate it.
    // The returned mesh is shared by everyone with equal parameters; take a copy or use
    // BuildPrimitiveMesh before editing vertices.
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.meshes.find(key);
    if (it != c.meshes.end()) return it->second;
    auto m = BuildPrimitiveMesh(s);
    c.meshes.emplace(key, m);
    return m;
}

size_t PrimitiveCacheSize() {
    Cache& c = TheCache();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.meshes.size();
}

}  // namespace engine
