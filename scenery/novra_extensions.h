#pragma once
// Small utility operations of the services library's toolbox.
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/reflect/json_text.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/canvas.h"

namespace popjoust {

struct NovraFloatExtensions {
    /// "mm:ss" of the whole seconds of `that` (75.9 gives "01:15").
    static std::string ToStringTime(float that);
};

struct NovraVectorExtensions {
    /// Random point with a length between the two radii (in the XY plane).
    static glm::vec2 GetPointBetweenCircle(float minRadius, float maxRadius);
    static glm::vec3 GetPointBetweenSphere(float minRadius, float maxRadius);
    static glm::vec3 NoX(glm::vec3 v) { return {0, v.y, v.z}; }
    static glm::vec3 NoY(glm::vec3 v) { return {v.x, 0, v.z}; }
    static glm::vec3 NoZ(glm::vec3 v) { return {v.x, v.y, 0}; }
    static glm::vec3 Right(glm::vec3 v) { return {v.x, 0, 0}; }
    static glm::vec3 Up(glm::vec3 v) { return {0, v.y, 0}; }
    static glm::vec3 Forward(glm::vec3 v) { return {0, 0, v.z}; }
    /// -1 when v is longer than m, 1 when shorter, 0 when equal.
    template <class V>
    static int CompareMagnitude(const V& v, float m) {
        float a = glm::dot(v, v), b = m * m;
        return a > b ? -1 : (a < b ? 1 : 0);
    }
    template <class V>
    static int CompareDistance(const V& a, const V& b, float d) {
        return CompareMagnitude(V(b - a), d);
    }
};

struct NovraTransformExtensions {
    static engine::Transform& ResetLocalTransform(engine::Transform& node);
    static engine::Transform& ResetWorldTransform(engine::Transform& node);
};

struct NovraArrayExtensions {
    /// Shuffles in place with a fresh time-seeded generator.
    template <class T>
    static std::vector<T>& RandomSelf(std::vector<T>& a) {
        std::mt19937 gen(std::random_device{}());
        for (size_t n = a.size(); n >= 2; --n) {
            std::uniform_int_distribution<size_t> pick(0, n - 1);
            std::swap(a[n - 1], a[pick(gen)]);
        }
        return a;
    }
    template <class T>
    static std::vector<T> Random(std::vector<T> a) {
        return RandomSelf(a);
    }
    template <class T>
    static std::vector<T> RemoveAt(const std::vector<T>& a, size_t index) {
        std::vector<T> out;
        for (size_t i = 0; i < a.size(); ++i)
            if (i != index) out.push_back(a[i]);
        return out;
    }
    /// The enabled components, in order.
    template <class T>
    static std::vector<T*> RemoveDisable(const std::vector<T*>& a) {
        std::vector<T*> out;
        for (T* c : a)
            if (c && c->enabled()) out.push_back(c);
        return out;
    }
};

struct JsonUtilityArray {
    /// Parses a bare JSON array; empty (with an error logged) when it does not parse.
    template <class T>
    static std::vector<T> FromJson(const std::string& str) {
        std::string error;
        auto j = engine::json::ParseOrDiscarded("{\"data\":" + str + "}", error);
        try {
            if (!j.is_discarded()) return j["data"].get<std::vector<T>>();
        } catch (const nlohmann::json::exception&) {
        }
        engine::log::Error("JsonUtilityArray: not a JSON array of the expected values");
        return {};
    }
    template <class T>
    static std::string ToJson(const std::vector<T>& data) {
        std::string s = engine::json::Dump(nlohmann::json{{"data", data}});
        return s.substr(8, s.size() - 9);
    }
};

struct NovraRectTransformExtensions {
    /// Lower-left offset x.
    static void SetLeft(engine::RectTransform& rect, float left);
    /// Upper-right offset x, as a distance from the right edge.
    static void SetRight(engine::RectTransform& rect, float right);
    /// Upper-right offset y, as a distance from the top edge.
    static void SetTop(engine::RectTransform& rect, float top);
    /// Lower-left offset y.
    static void SetBottom(engine::RectTransform& rect, float bottom);
};

struct NovraTexture2DExtensions {
    /// A new texture with a copy of the pixels.
    static std::shared_ptr<engine::Texture> Duplicate(const engine::Texture& that);
};

struct NovraSpriteExtensions {
    /// A new sprite over a copy of the texture, covering all of it, pivot in the middle.
    static std::shared_ptr<engine::Sprite> Duplicate(const engine::Sprite& that);
};

struct NovraMeshFilterExtensions {
    /// Size of the mesh's bounds times the node's world scale.
    static glm::vec3 GetRealSize(const engine::MeshFilter& meshFilter);
};

struct NovraSceneObjectExtensions {
    /// New empty child named `n` of `that`.
    static engine::SceneObject* AddSceneObject(engine::SceneObject* that, const std::string& n) {
        return that->scene().CreateObject(n, that);
    }
    template <class T>
    static T* AddSceneObject(engine::SceneObject* that, const std::string& n) {
        return AddSceneObject(that, n)->AddComponent<T>();
    }
};

}  // namespace popjoust
