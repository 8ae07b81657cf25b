/*
 * Turns the JSON of a controller file into an AnimatorController whose states, parameters and
 * curves refer to each other by index instead of by name. A registered loader reads and parses the
 * file, then FromJson runs a one-use Reader over it. The Reader works in dependency order:
 * parameters, then all state names, then state bodies and any-state transitions, and last the
 * table of animated properties. Bad content is reported through the load context and replaced by a
 * default or dropped, so one mistake does not cost the whole controller.
 */
#include "platform/anim/animator_controller.h"

#include <cmath>

#include "platform/assets/asset_db.h"
#include "platform/reflect/json_text.h"
#include "platform/reflect/load_context.h"

namespace engine {

// Exact, case-sensitive match by linear scan. The Reader also calls this while it is filling the
// list, so it then finds only the states added so far.
int AnimatorController::FindState(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// The index stays valid because the Reader only appends to the list; conditions and speedParameter
// store it.
int AnimatorController::FindParameter(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

namespace {

// Removes one leading '@', so "@Anims/Walker" gives the asset path "Anims/Walker"; a path without
// it passes through unchanged.
std::string StripAt(std::string s) {
    if (!s.empty() && s[0] == '@') s.erase(0, 1);
    return s;
}

// Fills the controller it is given by reference and collects what only loading needs, such as the
// default clip file and the JSON position of each state. It appends to that controller, so it
// expects a fresh one and a single Read call.
class Reader {
  public:
    // Until a "clips" key says otherwise, clips come from the clip file with the controller's own
    // asset path.
    Reader(AnimatorController& c, const std::string& path, const std::string& file)
        : c_(c), defaultSet_(path) {
        ctx_.file = file;
    }

    void Read(const Json& j) {
        if (!j.is_object()) {
            ctx_.Error("", j.is_discarded() ? "not valid JSON, the controller is empty"
                                            : "not a JSON object, the controller is empty");
            return;
        }
        static const char* kKeys[] = {"clips", "parameters", "defaultState", "states", "anyState"};
        for (auto& [k, v] : j.items()) {
            bool known = false;
            for (const char* n : kKeys)
                known |= k == n;
            // Unknown keys are only reported, so a misspelled key leaves its setting at the
            // default while the rest still loads.
            if (!known) ctx_.Error(k, "unknown key");
        }
        // Must come before the states are read, since clip names without '@' are looked up in this
        // file.
        if (auto it = j.find("clips"); it != j.end()) {
            if (it->is_string())
                defaultSet_ = StripAt(it->get<std::string>());
            else
                ctx_.Error("clips", "not an asset path");
        }
        // Parameters come before states because speed parameters and conditions are resolved to
        // indices as soon as they are met.
        if (auto it = j.find("parameters"); it != j.end()) ReadParameters(*it);
        std::vector<const Json*> stateNodes;
        // All names are registered before any state body is read, so a transition can target a
        // state declared further down, or its own state.
        if (auto it = j.find("states"); it != j.end()) stateNodes = ReadStateNames(*it);
        // The nodes, the controller's states and the keys are filled together and share one index.
        // The states list no longer grows here, so the reference passed to ReadState stays valid.
        for (size_t i = 0; i < stateNodes.size(); ++i)
            ReadState(*stateNodes[i], c_.states[i], stateKeys_[i]);
        if (auto it = j.find("anyState"); it != j.end()) {
            if (it->is_array()) {
                for (size_t i = 0; i < it->size(); ++i)
                    ReadTransition((*it)[i], "anyState[" + std::to_string(i) + "]", c_.anyState,
                                   true);
            } else {
                ctx_.Error("anyState", "not an array of transitions");
            }
        }
        if (auto it = j.find("defaultState"); it != j.end()) {
            // A value that is not a string takes the same path as an unknown name: defaultState
            // keeps its initial 0, the first state.
            int s = it->is_string() ? c_.FindState(it->get<std::string>()) : -1;
            if (s < 0)
                ctx_.Error("defaultState", "no such state, the first state is used");
            else
                c_.defaultState = s;
        }
        if (c_.states.empty()) ctx_.Error("states", "no state, the animator does nothing");
        // Runs last because it needs the final clip of every state.
        BuildBindings();
    }

  private:
    void ReadParameters(const Json& j) {
        if (!j.is_array()) {
            ctx_.Error("parameters", "not an array");
            return;
        }
        for (size_t i = 0; i < j.size(); ++i) {
            std::string key = "parameters[" + std::to_string(i) + "]";
            const Json& p = j[i];
            if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) {
                ctx_.Error(key, "needs a \"name\", the parameter is skipped");
                continue;
            }
            AnimParamDef def;
            def.name = p["name"].get<std::string>();
            // The first declaration wins. Skipped entries take no index, so a parameter's index
            // can be lower than its position in the JSON array.
            if (c_.FindParameter(def.name) >= 0) {
                ctx_.Error(key + ".name", "'" + def.name + "' is declared twice, skipped");
                continue;
            }
            std::string type = p.contains("type") && p["type"].is_string()
                                   ? p["type"].get<std::string>()
                                   : std::string();
            if (type == "bool")
                def.type = AnimParamType::Bool;
            else if (type == "trigger")
                def.type = AnimParamType::Trigger;
            else if (type == "float")
                def.type = AnimParamType::Float;
            else
                ctx_.Error(key + ".type", "not bool, trigger or float; bool is used");
            // Looped over after the type is settled, because the type decides which "default"
            // values are accepted.
            for (auto& [k, v] : p.items()) {
                if (k == "name" || k == "type") continue;
                if (k != "default") {
                    ctx_.Error(key + "." + k, "unknown key");
                } else if (def.type == AnimParamType::Float) {
                    // The finite check is made on the value narrowed to float, so a number like
                    // 1e39, which fits a double but not a float, is refused too.
                    if (v.is_number() && std::isfinite(v.get<float>()))
                        def.defaultValue = v.get<float>();
                    else
                        ctx_.Error(key + ".default", "not a number, 0 is used");
                } else if (def.type == AnimParamType::Bool) {
                    if (v.is_boolean())
                        def.defaultValue = v.get<bool>() ? 1.0f : 0.0f;
                    else
                        ctx_.Error(key + ".default", "not true or false, false is used");
                } else {
                    ctx_.Error(key + ".default", "a trigger starts unset");
                }
            }
            c_.parameters.push_back(std::move(def));
        }
    }

    // Adds one named, otherwise empty state per usable entry and returns the matching JSON nodes.
    // The pointers refer into the parsed document, so they last only as long as it does.
    std::vector<const Json*> ReadStateNames(const Json& j) {
        std::vector<const Json*> nodes;
        if (!j.is_array()) {
            ctx_.Error("states", "not an array");
            return nodes;
        }
        for (size_t i = 0; i < j.size(); ++i) {
            std::string key = "states[" + std::to_string(i) + "]";
            const Json& s = j[i];
            if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
                ctx_.Error(key, "needs a \"name\", the state is skipped");
                continue;
            }
            std::string name = s["name"].get<std::string>();
            if (c_.FindState(name) >= 0) {
                ctx_.Error(key + ".name", "'" + name + "' is declared twice, skipped");
                continue;
            }
            AnimState st;
            st.name = std::move(name);
            c_.states.push_back(std::move(st));
            // Keeps the position in the file for messages. If states[1] has no name, the entry at
            // states[2] becomes state 1 but is still reported as states[2].
            stateKeys_.push_back(key);
            nodes.push_back(&s);
        }
        return nodes;
    }

    // Fills in a state whose name is already set. A bad value leaves that field at its default and
    // the state is kept, because indices to it may already be in use.
    void ReadState(const Json& s, AnimState& st, const std::string& key) {
        for (auto& [k, v] : s.items()) {
            std::string fk = key + "." + k;
            if (k == "name") continue;
            if (k == "clip") {
                // An explicit null is accepted without a message and means the same as leaving the
                // clip out: the state holds the rest pose.
                if (v.is_string())
                    st.clip = FindClip(v.get<std::string>(), fk);
                else if (!v.is_null())
                    ctx_.Error(fk, "not a clip name");
            } else if (k == "speed") {
                if (v.is_number() && std::isfinite(v.get<float>()) && v.get<float>() >= 0)
                    st.speed = v.get<float>();
                else
                    ctx_.Error(fk, "not a speed >= 0, 1 is used");
            } else if (k == "speedParameter") {
                int p = v.is_string() ? c_.FindParameter(v.get<std::string>()) : -1;
                // Only float parameters can scale the speed; for a bool or trigger the index stays
                // -1.
                if (p >= 0 && c_.parameters[size_t(p)].type == AnimParamType::Float)
                    st.speedParameter = p;
                else
                    ctx_.Error(fk, "not a float parameter, ignored");
            } else if (k == "transitions") {
                if (!v.is_array()) {
                    ctx_.Error(fk, "not an array of transitions");
                    continue;
                }
                for (size_t i = 0; i < v.size(); ++i)
                    ReadTransition(v[i], fk + "[" + std::to_string(i) + "]", st.transitions, false);
            } else {
                ctx_.Error(fk, "unknown key");
            }
        }
    }

    // "Walk" names a clip of the controller's clip file; "@Anims/Other:Walk" one of another.
    const AnimationClip* FindClip(const std::string& ref, const std::string& key) {
        std::string setPath = defaultSet_, name = ref;
        if (!ref.empty() && ref[0] == '@') {
            // Splits at the last colon. In "@Anims/Other:Walk" it is at index 12, so the path is
            // the 11 characters after '@', "Anims/Other", and the name is "Walk".
            auto colon = ref.rfind(':');
            if (colon == std::string::npos) {
                ctx_.Error(key, "'" + ref + "' is not @ClipFile:ClipName");
                return nullptr;
            }
            setPath = ref.substr(1, colon - 1);
            name = ref.substr(colon + 1);
        }
        auto set = AssetDb::Get().Load<AnimationClipSet>(setPath);
        if (!set) {
            ctx_.Error(key, "no clip file " + setPath + ".anim.json");
            return nullptr;
        }
        // The returned clip is a raw pointer into its set, so the controller must share ownership
        // of the set for as long as it lives. A set used by several states is held once.
        bool held = false;
        for (auto& s : c_.clipSets)
            held |= s == set;
        if (!held) c_.clipSets.push_back(set);
        const AnimationClip* clip = set->Find(name);
        if (!clip) ctx_.Error(key, "no clip '" + name + "' in " + setPath + ".anim.json");
        return clip;
    }

    // Appends to the list only if the whole transition is valid. List order matters, as the first
    // transition that holds wins, so a dropped one simply lets the next move up.
    void ReadTransition(const Json& j, const std::string& key, std::vector<AnimTransition>& out,
                        bool fromAny) {
        if (!j.is_object()) {
            ctx_.Error(key, "not an object, the transition is dropped");
            return;
        }
        AnimTransition t;
        bool ok = true;
        // Marks the transition as lost but lets the loop go on, so all its problems are reported
        // in one load.
        auto fail = [&](const std::string& k, const std::string& what) {
            ctx_.Error(k, what + ", the transition is dropped");
            ok = false;
        };
        for (auto& [k, v] : j.items()) {
            std::string fk = key + "." + k;
            if (k == "to") {
                t.target = v.is_string() ? c_.FindState(v.get<std::string>()) : -1;
                if (t.target < 0) fail(fk, "no such state");
            } else if (k == "conditions") {
                if (!v.is_array()) {
                    fail(fk, "not an array");
                    continue;
                }
                for (size_t i = 0; i < v.size(); ++i) {
                    std::string ck = fk + "[" + std::to_string(i) + "]";
                    AnimCondition c;
                    // One bad condition drops the whole transition. Leaving out just that
                    // condition would make the transition easier to take than the file asks.
                    std::string problem = ReadCondition(v[i], c);
                    if (problem.empty())
                        t.conditions.push_back(c);
                    else
                        fail(ck, problem);
                }
            } else if (k == "exitTime") {
                if (v.is_number() && std::isfinite(v.get<float>()) && v.get<float>() >= 0) {
                    t.hasExitTime = true;
                    t.exitTime = v.get<float>();
                } else {
                    fail(fk, "not a normalized time >= 0");
                }
            } else if (k == "duration") {
                // A bad duration is not fatal, unlike a bad exit time: it changes only how the
                // switch looks, not when it happens.
                if (v.is_number() && std::isfinite(v.get<float>()) && v.get<float>() >= 0)
                    t.duration = v.get<float>();
                else
                    ctx_.Error(fk, "not seconds >= 0, 0 is used");
            } else if (k == "canTransitionToSelf" && fromAny) {
                if (v.is_boolean())
                    t.canTransitionToSelf = v.get<bool>();
                else
                    ctx_.Error(fk, "not true or false");
            } else {
                ctx_.Error(fk, "unknown key");
            }
        }
        // Catches a transition without a "to" key. A bad target has already cleared ok and is not
        // reported twice.
        if (ok && t.target < 0) fail(key + ".to", "missing");
        // With neither a condition nor an exit time, nothing would hold the transition back.
        if (ok && t.conditions.empty() && !t.hasExitTime)
            fail(key, "needs a condition or an exit time");
        if (ok) out.push_back(std::move(t));
    }

    // Empty on success, else what is wrong.
    std::string ReadCondition(const Json& j, AnimCondition& c) {
        if (!j.is_object() || !j.contains("parameter") || !j["parameter"].is_string())
            return "needs a \"parameter\"";
        std::string name = j["parameter"].get<std::string>();
        c.parameter = c_.FindParameter(name);
        if (c.parameter < 0) return "no parameter '" + name + "'";
        AnimParamType type = c_.parameters[size_t(c.parameter)].type;
        // Counts every key besides "parameter", so "greater" together with "less" is refused
        // below; a range takes two conditions on the same parameter.
        int tests = 0;
        for (auto& [k, v] : j.items()) {
            if (k == "parameter") continue;
            ++tests;
            // A bool condition without "equals" keeps the default mode, IsTrue. With "equals":
            // false it becomes IsFalse.
            if (k == "equals" && type == AnimParamType::Bool) {
                if (!v.is_boolean()) return "\"equals\" is not true or false";
                c.mode = v.get<bool>() ? AnimConditionMode::IsTrue : AnimConditionMode::IsFalse;
            } else if ((k == "greater" || k == "less") && type == AnimParamType::Float) {
                if (!v.is_number()) return "\"" + k + "\" is not a number";
                c.mode = k == "greater" ? AnimConditionMode::Greater : AnimConditionMode::Less;
                c.threshold = v.get<float>();
            } else {
                return "\"" + k + "\" does not apply to '" + name + "'";
            }
        }
        if (tests > 1) return "more than one test";
        // A trigger accepts no test key at all, as any would have returned an error in the loop;
        // naming it is the whole condition.
        if (type == AnimParamType::Trigger) c.mode = AnimConditionMode::TriggerSet;
        if (type == AnimParamType::Float && tests == 0) return "needs \"greater\" or \"less\"";
        return {};
    }

    // Gives each (path, property) pair one slot, shared by all states. If one clip moves A and
    // another moves A and B, there are two slots, and the states' curveBindings are {0} and {0,
    // 1}.
    void BuildBindings() {
        for (AnimState& st : c_.states) {
            if (!st.clip) continue;
            for (const AnimationCurve& curve : st.clip->curves) {
                int found = -1;
                for (size_t b = 0; b < c_.bindings.size(); ++b)
                    if (c_.bindings[b].path == curve.path &&
                        c_.bindings[b].property == curve.property)
                        found = static_cast<int>(b);
                if (found < 0) {
                    found = static_cast<int>(c_.bindings.size());
                    c_.bindings.push_back({curve.path, curve.property});
                }
                // Pushed once per curve, in curve order, so entry i always belongs to curve i of
                // the clip.
                st.curveBindings.push_back(found);
            }
        }
    }

    AnimatorController& c_;
    std::string defaultSet_;
    std::vector<std::string> stateKeys_;
    LoadContext ctx_;
};

}  // namespace

// Never returns null: even unusable JSON gives a controller, though one without states, where
// defaultState indexes nothing.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(const Json& j,
                                                                 const std::string& path,
                                                                 const std::string& file) {
    auto c = std::make_shared<AnimatorController>();
    Reader(*c, path, file).Read(j);
    return c;
}

namespace {
// The lambda runs during static initialisation, so the type is registered before main uses it. The
// variable exists only to trigger that call.
[[maybe_unused]] const bool g_controllerRegistered = [] {
    AssetDb::Get().RegisterType<AnimatorController>(
        {".controller.json"}, [](const std::string& file, const std::string& path) {
            auto text = AssetDb::Get().ReadFile(file);
            // An unreadable file gives null, which AssetDb does not cache, so a later load tries
            // again. A file with broken JSON is logged and still becomes an empty controller,
            // which is cached.
            if (!text) return std::shared_ptr<AnimatorController>();
            std::string error;
            Json j = json::ParseOrDiscarded(*text, error);
            if (!error.empty()) log::Error("{}: {}", file, error);
            return AnimatorController::FromJson(j, path, file);
        });
    return true;
}();
}  // namespace

}  // namespace engine
