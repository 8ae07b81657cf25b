#pragma once
// Shared set-up for animator tests: a temporary assets root, a small rig and an event
// listener component.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/anim/animation_events.h"
#include "platform/anim/animator.h"
#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "test_support.h"

namespace animtest {

/// Records the animation events it receives, in order.
class Listener : public engine::Component {
  public:
    std::vector<std::string> calls;
    engine::Ref<engine::Animator> animator;  ///< designer-set in template tests
    void Step() { calls.push_back("Step"); }
    void Tag(const std::string& s) { calls.push_back("Tag:" + s); }
    void Amount(float f) { calls.push_back("Amount:" + std::to_string(int(f * 100))); }
    void Count(int i) { calls.push_back("Count:" + std::to_string(i)); }
};

class AnimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = testing_support::TempDir("anim");
        engine::AssetDb::Get().SetRoot(root_);
        engine::log::SetCapture(true);
        engine::log::SetQuiet(true);
    }
    void TearDown() override {
        engine::log::SetCapture(false);
        engine::log::SetQuiet(false);
        engine::AssetDb::Get().ClearCache();
    }
    void Write(const std::string& rel, const std::string& text) {
        testing_support::WriteFile(root_ + "/" + rel, text);
    }
    /// "Rig" with children Body/Arm and Leg; the animator sits on Rig.
    engine::Animator* MakeRig(const std::string& controllerPath) {
        rig_ = scene_.CreateObject("Rig");
        body_ = scene_.CreateObject("Body", rig_);
        arm_ = scene_.CreateObject("Arm", body_);
        leg_ = scene_.CreateObject("Leg", rig_);
        auto* a = rig_->AddComponent<engine::Animator>();
        a->SetController(engine::AssetDb::Get().Load<engine::AnimatorController>(controllerPath));
        return a;
    }
    void Frames(int n, double dt = 1.0 / 60.0) { testing_support::Frames(scene_, n, dt); }
    /// Logged lines containing every one of `parts`.
    int Logged(const std::vector<std::string>& lines, std::initializer_list<const char*> parts) {
        int n = 0;
        for (const std::string& l : lines) {
            bool all = true;
            for (const char* p : parts)
                all &= l.find(p) != std::string::npos;
            n += all;
        }
        return n;
    }

    std::string root_;
    engine::Scene scene_;
    engine::SceneObject *rig_ = nullptr, *body_ = nullptr, *arm_ = nullptr, *leg_ = nullptr;
};

}  // namespace animtest
