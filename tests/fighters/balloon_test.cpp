// Balloons as hit points: layouts by count, the float and its button, bursting, eyes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fighters/balloons.h"
#include "fighters/character.h"
#include "platform/assets/asset_db.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/tween/tween.h"
#include "test_support.h"

using namespace popjoust;
using engine::SceneObject;

namespace {

// Puts a bare fighter with a balloon manager into an otherwise empty scene, but takes the balloon
// template from the real assets folder. Time passes only when a test steps frames.
class BalloonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::AssetDb::Get().SetRoot(testing_support::AssetsDir());
        engine::log::SetQuiet(true);
    }
    void TearDown() override { engine::log::SetQuiet(false); }

    /// A fighter (player or not) with a manager holding `initial` balloons.
    BalloonManager* Make(bool isPlayer, int initial) {
        SceneObject* f = scene.CreateObject("Fighter");
        // Kept inactive while it is put together, so that the balloon count, the layouts and the
        // template are in place before the components wake.
        f->SetActive(false);
        fighter = f->AddComponent<Character>();
        fighter->isPlayer = isPlayer;
        fighter->canMove = false;
        SceneObject* m = scene.CreateObject("Balloons", f);
        BalloonManager* bm = m->AddComponent<BalloonManager>();
        bm->balloonTemplate =
            engine::AssetDb::Get().Load<engine::TemplateAsset>("Balloons/Balloon");
        bm->initBalloonCount = initial;
        // Each table holds as many positions as its number, and entry i belongs to balloon i of
        // the list.
        bm->oneBalloonPos = {{0, 0, 0}};
        bm->twoBalloonPos = {{0, 0, 1}, {0, 0, -1}};
        bm->threeBalloonPos = {{1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
        bm->fourBalloonPos = {{1, 0, 1}, {1, 0, -1}, {-1, 0, 1}, {-1, 0, -1}};
        bm->fiveBalloonPos = {{1, 0, 1}, {1, 0, -1}, {-1, 0, 1}, {-1, 0, -1}, {2, 0, 0}};
        bm->sixBalloonPos = {{1, 0, 1}, {1, 0, -1}, {-1, 0, 1}, {-1, 0, -1}, {2, 0, 1}, {2, 0, -1}};
        fighter->balloonManager = bm;
        // Added before activation, so button shows raised while the initial balloons are built are
        // counted too.
        bm->onDisplayBalloonButton.Add(m, [this] { ++buttonShows; });
        f->SetActive(true);
        scene.Frame(1.0 / 60);
        return bm;
    }
    // Adding a half rounds to the nearest frame; a plain cast would lose one when the product
    // lands just under a whole number. 2.1 s makes 126 frames.
    void Seconds(double s) { testing_support::Frames(scene, static_cast<int>(s * 60 + 0.5)); }
    // Relative to the manager, as the layouts are; i must be below the current count.
    glm::vec3 Local(BalloonManager& bm, int i) {
        return bm.balloonList[static_cast<size_t>(i)]->transform().localPosition();
    }

    engine::Scene scene;
    // Points at the fighter made last; the scene owns it, so it dangles once that fighter is
    // destroyed.
    Character* fighter = nullptr;
    int buttonShows = 0;
};

// Adding a balloon moves the earlier ones as well: balloon 0 sits at (0, 0, 0) alone, at z 1 as
// one of two and at x 1 as one of three.
TEST_F(BalloonTest, BalloonsTakeTheLayoutOfTheirNumber) {
    BalloonManager& bm = *Make(true, 0);
    for (int n = 1; n <= 6; ++n) {
        bm.AddBalloon();
        ASSERT_EQ(bm.count(), n);
        // Gives the balloons time to glide to their new places before they are measured.
        Seconds(0.6);
        const auto& layout = bm.Layout(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            glm::vec3 p = Local(bm, i);
            // The bobbing moves y only; x and z sit on the layout.
            EXPECT_NEAR(p.x, layout[static_cast<size_t>(i)].x, 1e-3f) << n << " balloons, #" << i;
            EXPECT_NEAR(p.z, layout[static_cast<size_t>(i)].z, 1e-3f) << n << " balloons, #" << i;
        }
    }
    // A seventh stays at the manager's origin and the six keep their places.
    bm.AddBalloon();
    Seconds(0.6);
    EXPECT_NEAR(Local(bm, 6).x, 0.0f, 1e-3f);
    EXPECT_NEAR(Local(bm, 6).z, 0.0f, 1e-3f);
    // Index 5 is the sixth balloon, whose place in the layout of six is (2, 0, -1).
    EXPECT_NEAR(Local(bm, 5).z, -1.0f, 1e-3f);
}

// A float costs one balloon, but the last one is never spent: one stays one. The button returns
// only if more than one is left, so 3 to 2 shows it and 2 to 1 does not. Having entered the arena
// keeps it hidden even at 3 to 2.
TEST_F(BalloonTest, FloatButtonRules) {
    struct Case {
        int before;
        bool arenaEntered;
        int after;
        int shows;  // button shows raised by the float
    };
    const Case cases[] = {{1, false, 1, 0}, {2, false, 1, 0}, {3, false, 2, 1}, {3, true, 2, 0}};
    for (const Case& c : cases) {
        buttonShows = 0;
        BalloonManager& bm = *Make(true, c.before);
        // Going from one balloon to two shows it, from two to three does not.
        EXPECT_EQ(buttonShows, c.before >= 2 ? 1 : 0) << c.before;
        buttonShows = 0;
        if (c.arenaEntered) bm.CannotActivateButton();
        bm.InflateBalloon();
        // Long enough for the float to end, which is when the count and the button are judged.
        Seconds(2.1);
        EXPECT_EQ(bm.count(), c.after) << c.before;
        EXPECT_EQ(buttonShows, c.shows) << c.before << (c.arenaEntered ? " in the arena" : "");
        // The cases share one scene, so the old fighter has to go before the next is made.
        scene.DestroyImmediate(&fighter->object());
    }
}

TEST_F(BalloonTest, FloatLiftsTheFighterWithoutExtraGravity) {
    SceneObject* ball = scene.CreateObject("Ball");
    auto* body = ball->AddComponent<engine::Rigidbody>();
    ball->AddComponent<engine::SphereCollider>();
    Make(true, 2);
    // The ball is attached after the fighter has started, before the float that lifts it.
    fighter->sphere = body;
    fighter->InflateBalloon();
    EXPECT_FALSE(fighter->isUsingGravity());
    Seconds(2.05);
    // The ball starts at about height 0 and has climbed about 6 when gravity is back on.
    EXPECT_NEAR(body->transform().position().y, 6.0f, 0.35f);
    EXPECT_TRUE(fighter->isUsingGravity());
}

// No frame runs between the calls, so the death must happen inside the BreakBalloon that brings
// the count to 0.
TEST_F(BalloonTest, TheLastBalloonKillsItsOwnerAtOnce) {
    BalloonManager& bm = *Make(false, 2);
    bm.BreakBalloon(bm.balloonList[0].Alive());
    EXPECT_EQ(bm.count(), 1);
    EXPECT_FALSE(fighter->isDead());
    // Index 0 again: the first balloon has left the list and the other has moved up.
    bm.BreakBalloon(bm.balloonList[0].Alive());
    EXPECT_EQ(bm.count(), 0);
    EXPECT_TRUE(fighter->isDead());
}

TEST_F(BalloonTest, SidesGetTheirColourAndEyes) {
    for (bool player : {true, false}) {
        BalloonManager& bm = *Make(player, 1);
        BalloonScript& b = *bm.balloonList[0];
        EXPECT_EQ(b.isPlayerSide(), player);
        auto* r = b.object().GetComponentInChildren<engine::MeshRenderer>(true);
        EXPECT_EQ(r->sharedMaterial(0), player ? b.playerMaterial : b.enemyMaterial);
        const auto& list = player ? b.playerEyeSpriteList : b.enemyEyeSpriteList;
        ASSERT_GE(list.size(), 3u);
        // The eye type is an index into the list of the balloon's own side.
        EXPECT_EQ(b.leftEye->sprite, list[static_cast<size_t>(b.currentEyeType())]);
        // Dizzy eyes spin until normal eyes are set; shocked eyes keep the spin.
        bm.SetDizzyEyes();
        Seconds(0.5);
        bm.SetShockEyes();
        EXPECT_EQ(b.leftEye->sprite, b.shockSprite);
        float z0 = b.leftEye->transform().localEulerAngles().z;
        Seconds(0.2);
        // Only the angles are compared, so this needs a spin that does not make whole turns in 0.2
        // s.
        EXPECT_NE(b.leftEye->transform().localEulerAngles().z, z0);
        bm.SetNormalEyes();
        Seconds(0.2);
        // Normal eyes must also undo the angle that the spin left behind, not just stop it.
        EXPECT_NEAR(b.leftEye->transform().localEulerAngles().z, 0.0f, 1e-3f);
        EXPECT_EQ(b.rightEye->sprite, list[static_cast<size_t>(b.currentEyeType())]);
        scene.DestroyImmediate(&fighter->object());
    }
}

}  // namespace
