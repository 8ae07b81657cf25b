// Level 7's duel (Map6: a Hard enemy with spear and shield) with the loadout that once held the
// autoplay bot in one exchange for four minutes: a katana and a single balloon. Each clash
// threw both riders back by the same force, the enemy's timetable restarted with its reset, and
// a bot that drove straight back in and struck on arrival met the spear's wind-up every time.
// The good bot, played through the shipped game scene and the player's touches, ends it.
#include "app/autoplay.h"
#include "combat/weapon_abilities.h"
#include "fighters/balloons.h"
#include "game_fixture.h"

namespace {

using States = popjoust::Game::States;

class DuelStall : public GameFixture, public ::testing::WithParamInterface<uint64_t> {
  protected:
    /// Frames of the bot and the game until `done` holds or `limit` frames have passed.
    template <class Done>
    int Play(app::Autoplay& bot, int limit, Done done) {
        int n = 0;
        for (; n < limit && !done(); ++n) {
            bot.Step();
            scene->Frame(1.0 / 60);
        }
        return n;
    }
};

TEST_P(DuelStall, TheLevelSevenDuelEndsWithTheLoadoutThatLooped) {
    const uint64_t seed = GetParam();
    Boot();
    data().SetInt(popjoust::DataManager::LEVEL, 7);
    popjoust::NovraBehaviour::resourcesManager()->mapLast = nullptr;
    game->Reset();
    Frames(2);
    ASSERT_TRUE(game->map);
    ASSERT_EQ(game->map->object().name, "Map6");
    popjoust::Character* enemy = game->map->enemyCharacter.Alive();
    ASSERT_NE(enemy, nullptr);
    ASSERT_EQ(enemy->difficulty, popjoust::Difficulty::Hard);

    app::Autoplay bot(*scene, 1,
                      {.profile = app::BotProfile::Good, .seed = seed, .chooseVehicle = false});
    // The bot presses Play; the rider is then put at the arena gate without its pickups.
    ASSERT_LT(Play(bot, 600, [&] { return game->state() == States::Playing; }), 600);
    Frames(70);
    EnterArena();
    popjoust::Character* me = game->map->playerCharacter.Alive();
    auto* mine = me->object().GetComponent<popjoust::WeaponAbilities>();
    mine->CollectWeapon(0, mine->GetArm(popjoust::ArmType::LeftArm).hand.Alive(), 4);
    ASSERT_EQ(me->balloonManager->count(), 1);

    const int frames = Play(bot, 60 * 120, [&] { return game->state() != States::Playing; });
    EXPECT_LT(frames, 60 * 90) << "the duel still runs after " << frames / 60 << " s";
    EXPECT_TRUE(game->state() == States::Win || game->state() == States::Lose);
    std::printf("seed %llu: %s after %.1f s of duel\n", static_cast<unsigned long long>(seed),
                game->state() == States::Win ? "won" : "lost", frames / 60.0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DuelStall, ::testing::Values(1u, 2u, 3u));

}  // namespace
