#pragma once
// Builds the real hub template (optionally with a recording attribution wrapper) on a fresh
// preference store, with the silent audio backend and journals in a temp data directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/assets/asset_db.h"
#include "platform/assets/template.h"
#include "platform/audio/audio.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/prefs/prefs.h"
#include "platform/scene/scene.h"
#include "platform/sdk/haptics.h"
#include "services/mmp_manager.h"
#include "services/novra_data_manager.h"
#include "services/novra_manager.h"
#include "services/sound_manager.h"
#include "services/vibration_manager.h"
#include "test_support.h"

/// Attribution wrapper that remembers what reached it.
class RecordingMmp : public orlune::MmpBaseManager {
  public:
    void Init() override { ++inits; }
    void SendEvent(const std::string& e) override { events.push_back(e); }
    int inits = 0;
    std::vector<std::string> events;
};

class ServicesFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dataDir = testing_support::FreshGameData("services");
        engine::device::SetDataDir(dataDir);
        engine::audio::Init({.headless = true});
        engine::audio::TakePlayLog();
        engine::sdk::Haptics::Get().TakeRecorded();
        scene = std::make_unique<engine::Scene>();
    }
    void TearDown() override {
        scene.reset();
        orlune::NovraConfig::SetPatch(nullptr);
        engine::log::SetCapture(false);
        engine::log::SetQuiet(false);
        engine::audio::Shutdown();
    }

    /// The hub template as shipped, plus a "Recorder" wrapper wired as the second attribution SDK.
    engine::Json HubTemplate(bool withRecorder) {
        auto t = engine::AssetDb::Get().Load<engine::TemplateAsset>("NovraManager");
        EXPECT_TRUE(t);
        engine::Json j = t ? t->root : engine::Json::object();
        if (withRecorder) {
            j["children"].push_back(
                {{"name", "Recorder"}, {"components", {{{"type", "RecordingMmp"}}}}});
            for (auto& c : j["children"])
                if (c["name"] == "MmpManager")
                    c["components"][0]["tenjinManager"] = "#Recorder:RecordingMmp";
        }
        return j;
    }
    /// Creates the hub and runs its first frame.
    orlune::NovraManager* Boot(bool withRecorder = true) {
        root = engine::InstantiateJson(HubTemplate(withRecorder), "NovraManager");
        scene->Frame(1.0 / 60);
        hub = orlune::NovraManager::instance();
        recorder =
            root && withRecorder ? root->Find("Recorder")->GetComponent<RecordingMmp>() : nullptr;
        return hub;
    }
    /// Ends the run (as the app exits) and starts a new one on the same preference store.
    void Relaunch(bool withRecorder = true) {
        scene->Quit();
        scene.reset();
        scene = std::make_unique<engine::Scene>();
        Boot(withRecorder);
    }
    void Frames(int n, double dt = 1.0 / 60) { testing_support::Frames(*scene, n, dt); }

    orlune::NovraDataManager& data() { return *hub->dataManager(); }
    orlune::SoundManager& sound() { return *hub->soundManager(); }
    orlune::VibrationManager& vibration() { return *hub->vibrationManager(); }

    /// Event names in the platform-analytics journal, oldest first.
    std::vector<std::string> AnalyticsEvents() const {
        std::vector<std::string> out;
        std::ifstream f(dataDir + "/analytics_events.jsonl");
        for (std::string line; std::getline(f, line);)
            out.push_back(engine::Json::parse(line).value("event", ""));
        return out;
    }

    std::string dataDir;
    std::unique_ptr<engine::Scene> scene;
    engine::SceneObject* root = nullptr;
    orlune::NovraManager* hub = nullptr;
    RecordingMmp* recorder = nullptr;
};
