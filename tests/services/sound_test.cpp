/*
 * Drives the hub's sound service on the silent backend and judges it by the play log, which shows
 * what was started, and by the audio sources the service keeps. Each test boots a fresh hub, sends
 * requests by clip name and optional extra key, then takes the log or fetches a player by its
 * combined key, which is the clip name followed by the extra key. Rate limits run on game time, so
 * tests move the clock with Frames or freeze it with the time scale.
 */
#include "services_fixture.h"

namespace {
int CountNamed(const engine::SceneObject& o, const std::string& name) {
    int n = o.name == name;
    for (auto* c : o.children())
        n += CountNamed(*c, name);
    return n;
}
}  // namespace

class SoundTest : public ServicesFixture {
  protected:
    // The base must run first, since it starts the audio backend and makes the scene that Boot
    // fills. The log is emptied last so that anything started during boot is not counted by a
    // test.
    void SetUp() override {
        ServicesFixture::SetUp();
        Boot();
        engine::audio::TakePlayLog();
    }
    // Taking the log empties it, so each call reports just the plays since the one before.
    size_t Played() { return engine::audio::TakePlayLog().size(); }
    engine::SceneObject& node() { return sound().object(); }
};

TEST_F(SoundTest, RepeatsOfOneCombinedKeyAreRateLimitedByGameTime) {
    struct Case {
        float delta;
        double gap;  // game seconds between the two requests
        size_t plays;
    };
    // A repeat is dropped while its gap is shorter than delta: with 0.03, a gap of 0.02 gives one
    // play and 0.05 gives two. A delta of zero or below turns the limit off, so two requests in
    // the same instant both play.
    const Case cases[] = {{0.03f, 0.0, 1}, {0.03f, 0.02, 1}, {0.03f, 0.05, 2},
                          {0.0f, 0.0, 2},  {-1.0f, 0.0, 2},  {0.5f, 0.4, 1}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        std::string key = "case" + std::to_string(i++);
        sound().PlayEffect("Wea_Swo_Swing", 1.0f, 1.0f, key, c.delta);
        // One frame carries the whole gap; with no gap no frame runs and both requests share one
        // game time.
        if (c.gap > 0) Frames(1, c.gap);
        sound().PlayEffect("Wea_Swo_Swing", 1.0f, 1.0f, key, c.delta);
        EXPECT_EQ(Played(), c.plays);
    }
}

TEST_F(SoundTest, AFrozenClockBlocksEveryRepeat) {
    engine::Time::SetTimeScale(0);
    sound().PlayEffect("Me_Common_Click");
    // Thirty frames pass but game time stands still, so the limit does not run out.
    Frames(30);
    sound().PlayEffect("Me_Common_Click");
    EXPECT_EQ(Played(), 1u);
    engine::Time::SetTimeScale(1);
    // Three frames of 1/60 s give 0.05 s of game time, enough for the default limit to expire.
    Frames(3);
    sound().PlayEffect("Me_Common_Click");
    EXPECT_EQ(Played(), 1u);
}

TEST_F(SoundTest, PlayersArePooledPerClipAndKey) {
    // Fifteen requests over three clip and key pairs; the zero delta lets them through without a
    // frame in between.
    for (int i = 0; i < 5; ++i) {
        sound().PlayEffect("Wea_Co_Collision", 0.8f, 1.2f, "", 0.0f);
        sound().PlayEffect("Wea_Co_Collision", 0.8f, 1.2f, "Enemy", 0.0f);
        sound().PlayEffect("Wea_Co_Explosion", 1.0f, 1.0f, "Enemy", 0.0f);
    }
    EXPECT_EQ(sound().PooledCount(), 3u);
    EXPECT_EQ(CountNamed(node(), "AudioSourceEffects-Wea_Co_Collision"), 2);
    EXPECT_EQ(CountNamed(node(), "AudioSourceEffects-Wea_Co_Explosion"), 1);
    size_t objects = scene->ObjectCount();
    sound().PlayEffect("Wea_Co_Collision", 0.8f, 1.2f, "", 0.0f);
    EXPECT_EQ(scene->ObjectCount(), objects) << "a warm request makes no node";
    // One-shots on one player overlap.
    engine::AudioSource* src = sound().GetEffectAudioSource("Wea_Co_Collision");
    ASSERT_NE(src, nullptr);
    // Five from the loop plus the warm request; no frame has run, so none has ended.
    EXPECT_EQ(src->oneShotCount(), 6);
    EXPECT_FLOAT_EQ(src->volume, 0.8f);
    EXPECT_FLOAT_EQ(src->pitch, 1.2f);
    auto log = engine::audio::TakePlayLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().clip, "Sounds/Effects/Wea_Co_Collision");
    EXPECT_TRUE(log.back().oneShot);
}

TEST_F(SoundTest, LoopsAreStoppedByTheirCombinedKey) {
    // The same clip loops twice, once under Ve_No_RunPlayer and once under Ve_No_Run, so each can
    // be controlled alone.
    sound().PlayEffect("Ve_No_Run", 0.6f, 1.0f, true, "Player");
    sound().PlayEffect("Ve_No_Run", 0.6f, 1.0f, true, "");
    engine::AudioSource* keyed = sound().GetEffectAudioSource("Ve_No_RunPlayer");
    engine::AudioSource* plain = sound().GetEffectAudioSource("Ve_No_Run");
    ASSERT_TRUE(keyed && plain);
    Frames(120);  // two seconds: well past the clip's length
    EXPECT_TRUE(keyed->isPlaying());
    EXPECT_TRUE(plain->isPlaying());
    EXPECT_TRUE(keyed->loop);

    sound().PauseEffect("Ve_No_RunPlayer");
    EXPECT_TRUE(keyed->isPaused());
    sound().UnPauseEffect("Ve_No_RunPlayer");
    EXPECT_TRUE(keyed->isPlaying());

    sound().StopEffect("Ve_No_Run");
    EXPECT_FALSE(plain->isPlaying());
    EXPECT_TRUE(keyed->isPlaying()) << "the keyed loop needs its own combined key";
    sound().StopEffect("Ve_No_RunPlayer");
    EXPECT_FALSE(keyed->isPlaying());
}

TEST_F(SoundTest, MissingNamesAndWrongUsesLogExactLinesAndPlayNothing) {
    engine::log::SetCapture(true);
    sound().PlayEffect("Ve_Nothing");
    sound().StopEffect("Ve_Nothing");
    EXPECT_EQ(sound().GetEffectAudioSource("Ve_Nothing"), nullptr);
    sound().PauseEffect("Ve_Nothing");  // absent key: silently ignored
    sound().PlayEffect("Me_Common_Click");
    sound().PauseEffect("Me_Common_Click");  // a one-shot player is not paused
    sound().PlayMusic("Nope");
    std::vector<std::string> errors;
    for (auto& l : engine::log::TakeCaptured())
        if (l.find("[SOUNDMANAGER]") != std::string::npos)
            errors.push_back(l.substr(l.find("[SOUNDMANAGER]")));
    // Play, stop and lookup of the missing effect log one line each, in call order; pausing it
    // adds none.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "[SOUNDMANAGER] EFFECT NOT FOUND Ve_Nothing",
                          "[SOUNDMANAGER] EFFECT NOT FOUND Ve_Nothing",
                          "[SOUNDMANAGER] EFFECT NOT FOUND Ve_Nothing",
                          "[SOUNDMANAGER] EFFECT NOT FOUND OR NOT LOOPING Me_Common_Click",
                          "[SOUNDMANAGER] MUSIC NOT FOUND Nope"}));
    EXPECT_EQ(Played(), 1u);
    EXPECT_EQ(sound().PooledCount(), 1u);
    ASSERT_NE(sound().musicSource(), nullptr);
    EXPECT_FALSE(sound().musicSource()->isPlaying());
}

TEST_F(SoundTest, SwitchedOffEffectsPlayNothingAndLogNothing) {
    for (bool configOff : {true, false}) {
        SCOPED_TRACE(configOff);
        // In each pass one switch is off and the other on, so either alone must silence effects.
        // The unknown name stays unlogged too, which shows that the switch wins over the lookup.
        hub->novraConfig.SoundEffect = !configOff;
        data().SetSoundEffect(configOff);
        engine::log::SetCapture(true);
        sound().PlayEffect("Me_Common_Click");
        sound().PlayEffect("Ve_Nothing");
        EXPECT_TRUE(engine::log::TakeCaptured().empty());
        EXPECT_EQ(Played(), 0u);
        EXPECT_EQ(sound().PooledCount(), 0u);
    }
}

TEST_F(SoundTest, APositionalPlayerFollowsItsParentAndDiesWithIt) {
    engine::SceneObject* enemy = scene->CreateObject("Enemy");
    enemy->transform().SetPosition({3, 0, 4});
    sound().PlayEffect("Ve_Spin_Spin", 1.0f, 1.0f, enemy, 12.0f, true, "Enemy");
    engine::AudioSource* src = sound().GetEffectAudioSource("Ve_Spin_SpinEnemy");
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->object().parent(), enemy);
    EXPECT_EQ(src->transform().position(), glm::vec3(3, 0, 4));
    EXPECT_FLOAT_EQ(src->spatialBlend, 1.0f);
    EXPECT_FLOAT_EQ(src->maxDistance, 12.0f);
    EXPECT_EQ(src->rolloffMode, engine::RolloffMode::Custom);
    // A later plain request keeps the positional settings.
    sound().PlayEffect("Ve_Spin_Spin", 1.0f, 1.0f, true, "Enemy", 0.0f);
    EXPECT_EQ(src->object().parent(), enemy);

    // Destroying the enemy takes its child player along, so src must not be read from here on.
    engine::Destroy(enemy);
    Frames(1);
    EXPECT_EQ(sound().PooledCount(), 0u);
    sound().PlayEffect("Ve_Spin_Spin", 1.0f, 1.0f, true, "Enemy", 0.0f);
    engine::AudioSource* fresh = sound().GetEffectAudioSource("Ve_Spin_SpinEnemy");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->object().parent(), &node());
    EXPECT_FLOAT_EQ(fresh->spatialBlend, 0.0f);
}

TEST_F(SoundTest, MusicFollowsBothSwitches) {
    data().SetSoundMusic(false);
    sound().PlayMusic("Mu_Game_Main");
    // A request made while music is off is dropped, not remembered.
    EXPECT_EQ(sound().musicSource(), nullptr);
    data().SetSoundMusic(true);
    sound().CheckStartStopMusic();
    EXPECT_EQ(sound().musicSource(), nullptr) << "switching on later plays nothing by itself";

    sound().PlayMusic("Mu_Game_Main", 0.4f);
    engine::AudioSource* m = sound().musicSource();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->object().name, "AudioSourceMusics");
    EXPECT_TRUE(m->isPlaying());
    EXPECT_TRUE(m->loop);
    EXPECT_FLOAT_EQ(m->volume, 0.4f);
    Frames(3);
    data().SetSoundMusic(false);
    sound().CheckStartStopMusic();
    EXPECT_TRUE(m->isPaused());
    sound().UnPauseMusic();  // after an ad, with music off: stays paused
    EXPECT_TRUE(m->isPaused());
    data().SetSoundMusic(true);
    sound().CheckStartStopMusic();
    EXPECT_TRUE(m->isPlaying());
    sound().PauseMusic();
    EXPECT_TRUE(m->isPaused());
    sound().UnPauseMusic();
    EXPECT_TRUE(m->isPlaying());

    hub->novraConfig.SoundMusic = false;  // the build-wide switch does not rule CheckStartStop
    sound().CheckStartStopMusic();
    EXPECT_TRUE(m->isPlaying());
    sound().StopMusic();
    EXPECT_FALSE(m->isPlaying());
    // StopMusic also forgets the clip, unlike a pause, so the check has nothing to resume.
    sound().CheckStartStopMusic();
    EXPECT_FALSE(m->isPlaying()) << "no clip until PlayMusic sets one";
}
