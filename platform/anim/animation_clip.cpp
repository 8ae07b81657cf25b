/*
 * Turns clip files into AnimationClipSet objects and samples their curves. The loader registered
 * at the end parses the text and passes it to FromJson, which calls ReadClip for each named clip;
 * that in turn calls ReadCurve and ReadEvent for the list entries. Problems are reported through a
 * shared LoadContext, and a bad key, curve or event is dropped while the rest still loads. Keys
 * and events end up sorted by time, and a curve read from a file has at least one key, which the
 * length calculation and the Animator rely on.
 */
#include "platform/anim/animation_clip.h"

#include <algorithm>
#include <cmath>

#include "platform/assets/asset_db.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/load_context.h"

namespace engine {

glm::vec3 AnimationCurve::Sample(float t) const {
    if (keys.empty()) return glm::vec3(0.0f);
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Finds the first key later than t, so where two inner keys share a time the later one in the
    // list takes over and the value jumps there. For t strictly between the first and last key
    // times, hi has a key before it and is not the end.
    auto hi = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float v, const Keyframe& k) { return v < k.time; });
    auto lo = hi - 1;
    float span = hi->time - lo->time;
    if (span <= 0) return hi->value;
    float u = (t - lo->time) / span;
    if (interpolation == AnimInterpolation::Smooth) u = u * u * (3.0f - 2.0f * u);
    return glm::mix(lo->value, hi->value, u);
}

const AnimationClip* AnimationClipSet::Find(std::string_view name) const {
    for (const AnimationClip& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

namespace {

// allowUniform lets one number stand for all three axes, so 1.5 reads as (1.5, 1.5, 1.5). On
// failure out may be partly written, so callers must drop it.
bool ReadVec3(const Json& j, glm::vec3& out, bool allowUniform) {
    if (allowUniform && j.is_number()) {
        out = glm::vec3(j.get<float>());
        return std::isfinite(out.x);
    }
    if (!j.is_array() || j.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (!j[i].is_number()) return false;
        out[i] = j[i].get<float>();
        // A JSON number beyond float range, such as 1e40, can become infinity in the conversion
        // and must not reach a transform.
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

bool ReadTime(const Json& j, float& out) {
    if (!j.is_number()) return false;
    out = j.get<float>();
    return std::isfinite(out) && out >= 0;
}

// One key: [time, value] or {"time": t, "value": v}.
bool ReadKey(const Json& j, Keyframe& k, bool allowUniform) {
    if (j.is_array() && j.size() == 2)
        return ReadTime(j[0], k.time) && ReadVec3(j[1], k.value, allowUniform);
    if (j.is_object() && j.contains("time") && j.contains("value"))
        return ReadTime(j["time"], k.time) && ReadVec3(j["value"], k.value, allowUniform);
    return false;
}

void ReadCurve(const Json& j, const std::string& key, AnimationClip& clip, LoadContext& ctx) {
    if (!j.is_object()) {
        ctx.Error(key, "not an object, the curve is skipped");
        return;
    }
    AnimationCurve c;
    // nlohmann::json walks an object in alphabetical order, so "keys" comes before "property"; the
    // loop only steps over it.
    for (auto& [k, v] : j.items()) {
        std::string fk = key + "." + k;
        if (k == "path") {
            if (v.is_string())
                c.path = v.get<std::string>();
            else
                ctx.Error(fk, "not a string");
        } else if (k == "property") {
            std::string p = v.is_string() ? v.get<std::string>() : "";
            if (p == "position")
                c.property = AnimProperty::Position;
            else if (p == "rotation")
                c.property = AnimProperty::Rotation;
            else if (p == "scale")
                c.property = AnimProperty::Scale;
            else
                ctx.Error(fk, "not one of position, rotation, scale; position is used");
        } else if (k == "interpolation") {
            std::string p = v.is_string() ? v.get<std::string>() : "";
            if (p == "linear")
                c.interpolation = AnimInterpolation::Linear;
            else if (p == "smooth")
                c.interpolation = AnimInterpolation::Smooth;
            else
                ctx.Error(fk, "not linear or smooth; linear is used");
        } else if (k != "keys") {
            ctx.Error(fk, "unknown key");
        }
    }
    // Keys after the property, which decides whether a plain number is allowed.
    auto keys = j.find("keys");
    if (keys == j.end() || !keys->is_array()) {
        ctx.Error(key + ".keys", "missing or not an array, the curve is skipped");
        return;
    }
    bool uniform = c.property == AnimProperty::Scale;
    for (size_t i = 0; i < keys->size(); ++i) {
        Keyframe kf;
        if (ReadKey((*keys)[i], kf, uniform))
            c.keys.push_back(kf);
        else
            ctx.Error(key + ".keys[" + std::to_string(i) + "]",
                      "not [time >= 0, [x, y, z]], the key is skipped");
    }
    // ReadClip calls keys.back() on the stored curves, which is undefined on an empty vector, so
    // an empty curve must not get in.
    if (c.keys.empty()) {
        ctx.Error(key + ".keys", "no usable key, the curve is skipped");
        return;
    }
    // Equal times count as in order, and stable_sort keeps their file order, so a jump made of two
    // keys at one time survives.
    if (!std::is_sorted(c.keys.begin(), c.keys.end(),
                        [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; })) {
        ctx.Error(key + ".keys", "times out of order, the keys are sorted");
        std::stable_sort(c.keys.begin(), c.keys.end(),
                         [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    }
    clip.curves.push_back(std::move(c));
}

void ReadEvent(const Json& j, const std::string& key, AnimationClip& clip, LoadContext& ctx) {
    if (!j.is_object()) {
        ctx.Error(key, "not an object, the event is skipped");
        return;
    }
    AnimationEventKey e;
    bool hasTime = false;
    for (auto& [k, v] : j.items()) {
        std::string fk = key + "." + k;
        if (k == "time") {
            hasTime = ReadTime(v, e.time);
            if (!hasTime) ctx.Error(fk, "not a time >= 0");
        } else if (k == "function") {
            // A wrong type is not reported here: function stays empty and the check after the loop
            // reports it.
            if (v.is_string()) e.function = v.get<std::string>();
        } else if (k == "string") {
            if (v.is_string())
                e.stringParameter = v.get<std::string>();
            else
                ctx.Error(fk, "not a string");
        } else if (k == "float") {
            if (v.is_number())
                e.floatParameter = v.get<float>();
            else
                ctx.Error(fk, "not a number");
        } else if (k == "int") {
            if (v.is_number_integer())
                e.intParameter = v.get<int>();
            else
                ctx.Error(fk, "not an integer");
        } else {
            ctx.Error(fk, "unknown key");
        }
    }
    // Bad arguments leave their defaults and the event stays, but without a name there is nothing
    // to call, and without a time no moment to call it.
    if (e.function.empty()) {
        ctx.Error(key + ".function", "missing or not a name, the event is skipped");
        return;
    }
    if (!hasTime) {
        ctx.Error(key + ".time", "missing, the event is skipped");
        return;
    }
    clip.events.push_back(std::move(e));
}

AnimationClip ReadClip(const std::string& name, const Json& j, const std::string& key,
                       LoadContext& ctx) {
    AnimationClip clip;
    clip.name = name;
    if (!j.is_object()) {
        ctx.Error(key, "not an object, the clip is empty");
        return clip;
    }
    float length = -1;
    for (auto& [k, v] : j.items()) {
        std::string fk = key + "." + k;
        if (k == "length") {
            if (!ReadTime(v, length)) {
                ctx.Error(fk, "not a time >= 0; the last key time is used");
                // ReadTime may have left a refused value behind; an infinite one would pass the
                // length >= 0 test below.
                length = -1;
            }
        } else if (k == "loop") {
            if (v.is_boolean())
                clip.loop = v.get<bool>();
            else
                ctx.Error(fk, "not true or false");
        } else if (k == "curves" || k == "events") {
            if (!v.is_array()) {
                ctx.Error(fk, "not an array");
                continue;
            }
            for (size_t i = 0; i < v.size(); ++i) {
                std::string ik = fk + "[" + std::to_string(i) + "]";
                if (k == "curves")
                    ReadCurve(v[i], ik, clip, ctx);
                else
                    ReadEvent(v[i], ik, clip, ctx);
            }
        } else {
            ctx.Error(fk, "unknown key");
        }
    }
    // Curve keys are sorted and not empty by now, so back() is the latest key. With last keys at
    // 0.8 and 0.6 and an event at 0.9, the derived length is 0.9. A given length wins even when it
    // is shorter, and playback then stops short of the later keys.
    float last = 0;
    for (const AnimationCurve& c : clip.curves)
        last = std::max(last, c.keys.back().time);
    for (const AnimationEventKey& e : clip.events)
        last = std::max(last, e.time);
    clip.length = length >= 0 ? length : last;
    // Animator::FireEvents leaves its loop at the first event past the step, so it would miss
    // events in an unsorted list.
    std::stable_sort(
        clip.events.begin(), clip.events.end(),
        [](const AnimationEventKey& a, const AnimationEventKey& b) { return a.time < b.time; });
    for (size_t i = 0; i < clip.events.size(); ++i) {
        if (clip.events[i].time > clip.length) {
            ctx.Error(key + ".events", "'" + clip.events[i].function +
                                           "' is past the clip's length and fires at its end");
            // Moving times down to the length keeps the order: with length 0.8, events at 0.2, 0.9
            // and 1.1 end up at 0.2, 0.8 and 0.8.
            clip.events[i].time = clip.length;
        }
    }
    // Looping playback divides by the length and takes fmod by it, so a looping clip must have a
    // length above 0.
    if (clip.loop && clip.length <= 0) {
        ctx.Error(key + ".loop", "a clip of length 0 cannot loop; it plays once");
        clip.loop = false;
    }
    return clip;
}

}  // namespace

std::shared_ptr<AnimationClipSet> AnimationClipSet::FromJson(const Json& j,
                                                             const std::string& file) {
    auto set = std::make_shared<AnimationClipSet>();
    LoadContext ctx;
    ctx.file = file;
    if (!j.is_object()) {
        ctx.Error("", j.is_discarded() ? "not valid JSON, no clip is read"
                                       : "not a JSON object, no clip is read");
        return set;
    }
    for (auto& [k, v] : j.items()) {
        if (k != "clips") ctx.Error(k, "unknown key");
    }
    auto clips = j.find("clips");
    if (clips == j.end() || !clips->is_object()) {
        ctx.Error("clips", "missing or not an object of named clips");
        return set;
    }
    for (auto& [name, v] : clips->items())
        set->clips.push_back(ReadClip(name, v, "clips." + name, ctx));
    return set;
}

namespace {
// Exists for its initialiser, which registers the loader at start-up. An unreadable file gives a
// null set, while text that fails to parse is logged and still goes to FromJson, which returns a
// set without clips.
[[maybe_unused]] const bool g_registered = [] {
    AssetDb::Get().RegisterType<AnimationClipSet>(
        {".anim.json"}, [](const std::string& file, const std::string&) {
            auto text = AssetDb::Get().ReadFile(file);
            if (!text) return std::shared_ptr<AnimationClipSet>();
            std::string error;
            Json j = json::ParseOrDiscarded(*text, error);
            if (!error.empty()) log::Error("{}: {}", file, error);
            return AnimationClipSet::FromJson(j, file);
        });
    return true;
}();
}  // namespace

}  // namespace engine
