// The arena view of the shipped game scene looks at the opponent and keeps the fight in the
// picture at every distance: both sides' balloons and the opponent's head, not hidden.
#include "combat/weapon_abilities.h"
#include "core/cam.h"
#include "game_fixture.h"
#include "level_bot.h"
#include "platform/render/camera.h"

namespace {

bool InView(glm::vec3 v) {
    return v.z > 0 && v.x > 0.0f && v.x < 1.0f && v.y > 0.0f && v.y < 1.0f;
}

TEST_F(GameFixture, ArenaCameraLooksAtTheOpponentAndFramesTheFight) {
    Boot();
    data().SetInt(popjoust::DataManager::LEVEL, 1);
    popjoust::NovraBehaviour::resourcesManager()->mapLast = nullptr;
    game->Reset();
    Frames(2);
    popjoust::Map& map = *game->map;
    levels_test::LevelBot bot(*scene, map);
    game->SetState(popjoust::Game::States::Playing);
    popjoust::Character* me = map.playerCharacter.Alive();
    popjoust::Character* foe = map.enemyCharacter.Alive();
    for (int i = 0; i < 60 * 90 && me->runnerMode(); ++i) {
        bot.Step();
        scene->Frame(1.0 / 60);
    }
    ASSERT_FALSE(me->runnerMode()) << "the arena was not reached";
    popjoust::Cam* cam = popjoust::NovraBehaviour::cam();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->Opponent(), &foe->object());
    EXPECT_EQ(cam->camCombat->lookAt.Alive(), &foe->object());
    engine::Camera* lens = engine::Camera::main();
    ASSERT_NE(lens, nullptr);
    engine::SceneObject* head =
        foe->object().GetComponent<popjoust::WeaponAbilities>()->head.Alive();
    ASSERT_NE(head, nullptr);
    // Far apart at the start, then close in, as the fight goes.
    for (float gap : {12.0f, 7.0f, 4.0f, 2.6f}) {
        SCOPED_TRACE(gap);
        glm::vec3 p = me->sphere->transform().position();
        foe->sphere->MovePosition({p.x, p.y, p.z + gap});
        foe->sphere->SetVelocity(glm::vec3(0.0f));
        Frames(120);
        ASSERT_EQ(cam->camCombat->lookAt.Alive(), &foe->object());
        glm::vec3 h = lens->WorldToViewportPoint(head->transform().position());
        EXPECT_TRUE(InView(h)) << "opponent's head at " << h.x << "," << h.y;
        for (popjoust::Character* side : {me, foe})
            for (auto& b : side->balloonManager->balloonList) {
                glm::vec3 v = lens->WorldToViewportPoint(b->transform().position());
                EXPECT_TRUE(InView(v))
                    << (side == me ? "player" : "enemy") << " balloon at " << v.x << "," << v.y;
                if (side == me) {
                    // Not in front of the opponent's head: the head's pixel lies outside the
                    // balloon's disc on screen, or the balloon is behind it.
                    glm::vec3 c = lens->WorldToScreenPoint(b->transform().position());
                    glm::vec3 rim = lens->WorldToScreenPoint(
                        b->transform().position() +
                        0.55f * (lens->transform().rotation() * glm::vec3(1, 0, 0)));
                    glm::vec3 hp = lens->WorldToScreenPoint(head->transform().position());
                    float radius = glm::length(glm::vec2(rim) - glm::vec2(c));
                    EXPECT_TRUE(c.z > hp.z || glm::length(glm::vec2(hp) - glm::vec2(c)) > radius)
                        << "a player balloon hides the opponent's head";
                }
            }
        // The opponent stands in the upper part of the picture, its balloons above its head.
        EXPECT_GT(h.y, 0.4f);
        for (auto& b : foe->balloonManager->balloonList)
            EXPECT_GT(lens->WorldToViewportPoint(b->transform().position()).y, 0.5f);
    }
}

}  // namespace
