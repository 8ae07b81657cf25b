// Riders that play carelessly (never steer, hold one lane, steer at random) on every level:
// each run ends in the arena or in the water, and the rider never stands still for 3 s.
#include <tuple>

#include "game_fixture.h"
#include "level_bot.h"
#include "menus/menu_game.h"
#include "platform/random/random.h"
#include "platform/ui/controls.h"

namespace {

// The value sets two things: the steering rule in Stick and, in the test loop, when the float
// button is tapped. Random and TapsFloat tap whenever the button shows, the other three only with
// a full-width obstacle ahead. A new value needs a case in both switches and a place in the list
// at the end of the file.
enum class Rider { NeverSteers, LaneLeft, LaneRight, Random, TapsFloat };

const char* Name(Rider r) {
    switch (r) {
        case Rider::NeverSteers:
            return "never steers";
        case Rider::LaneLeft:
            return "holds the left lane";
        case Rider::LaneRight:
            return "holds the right lane";
        case Rider::Random:
            return "steers at random";
        case Rider::TapsFloat:
            return "never steers and floats whenever it can";
    }
    return "";
}

// The parameter is a pair of zero-based level index and rider. The two fields belong to the random
// rider alone, and since gtest builds a new fixture for each run they start from zero every time.
class CarelessRider : public GameFixture,
                      public ::testing::WithParamInterface<std::tuple<int, Rider>> {
  protected:
    /// The stick this frame: -1..1 sideways, or 0 to let go.
    float Stick(Rider r, float x, float vx, int frame) {
        switch (r) {
            case Rider::NeverSteers:
            case Rider::TapsFloat:
                return 0.0f;
            case Rider::LaneLeft:
            case Rider::LaneRight: {
                float lane = r == Rider::LaneLeft ? -2.4f : 2.4f;
                // Pulls toward the lane in proportion to the distance and brakes by the sideways
                // speed, so the rider settles instead of swinging across. From x = 0 at rest the
                // right lane gives 0.9 * 2.4 = 2.16, clamped to 1; at x = 2 with vx = 1 it gives
                // 0.36 - 0.22 = 0.14.
                return std::clamp(0.9f * (lane - x) - 0.22f * vx, -1.0f, 1.0f);
            }
            case Rider::Random:
                // One draw is held for a stretch of frames, because a new value each frame would
                // average out to almost no steering.
                if (frame >= nextChange_) {
                    nextChange_ = frame + engine::Random::Range(20, 90);
                    // Letting go is drawn separately, as the continuous range would hardly ever
                    // give exactly 0.
                    randomStick_ = engine::Random::Range(0, 3) == 0
                                       ? 0.0f
                                       : engine::Random::Range(-1.0f, 1.0f);
                }
                return randomStick_;
        }
        return 0.0f;
    }
    // Zero makes the first frame draw a value at once.
    int nextChange_ = 0;
    float randomStick_ = 0.0f;
};

TEST_P(CarelessRider, EndsInTheArenaOrTheWaterAndNeverStandsStill) {
    auto [index, rider] = GetParam();
    // Seeded before Boot, so that whatever is drawn from here on repeats from run to run. All
    // riders on one level share the seed.
    engine::Random::Seed(static_cast<uint32_t>(1000 + index));
    Boot();
    // The stored level counts from 1 and the index from 0. Level and vehicle must be written
    // before Reset, after which the map is read.
    data().SetInt(popjoust::DataManager::LEVEL, index + 1);
    // Ten levels go twice through vehicles 0 to 4; index 7 rides vehicle 2.
    data().SetInt("currentVehicleIndex", index % 5);
    popjoust::NovraBehaviour::resourcesManager()->mapLast = nullptr;
    game->Reset();
    Frames(2);
    ASSERT_TRUE(game->map);
    popjoust::Map& map = *game->map;
    // The planner only reports obstacles across the full width here; it has no say in the
    // steering.
    app::TrackPlanner track;
    track.Bind(map.object(), {});
    auto* stick = scene->FindComponent<popjoust::UiJoystick>(true);
    ASSERT_NE(stick, nullptr);
    popjoust::MenuGame* hud = game->menuGame.Alive();
    ASSERT_NE(hud, nullptr);

    game->SetState(popjoust::Game::States::Playing);
    popjoust::Character* player = map.playerCharacter.Alive();
    ASSERT_NE(player, nullptr);
    bool held = false;
    int frame = 0, stillSince = 0;
    float lastZ = player->sphere->transform().position().z;
    // 150 s of game time. A run that hits this limit has neither left runner mode nor lost, so the
    // final expectation fails.
    const int kLimit = 60 * 150;
    while (player->runnerMode() && game->state() == popjoust::Game::States::Playing &&
           frame < kLimit) {
        glm::vec3 p = player->sphere->transform().position();
        glm::vec3 v = player->sphere->velocity();
        float jx = Stick(rider, p.x, v.x, frame);
        if (std::abs(jx) > 0.03f) {
            stick->onMove.Invoke({jx, 0.0f}, popjoust::UiJoystick::e_Action::EXECUTING);
            held = true;
        } else if (held) {
            // ENDED is sent once, on the first frame inside the dead zone, and not again until the
            // stick has been held.
            stick->onMove.Invoke(glm::vec2(0.0f), popjoust::UiJoystick::e_Action::ENDED);
            held = false;
        }
        // Like a person, every rider taps the float button when it shows and a wall or a
        // gap across the lane is close ahead; some tap it whenever it shows.
        engine::Image* button = hud->balloonButton.Alive();
        if (button && button->object().activeInHierarchy() && !hud->isUsingButton()) {
            const bool tap = rider == Rider::Random || rider == Rider::TapsFloat ||
                             track.FullWidthAhead(p.z) != nullptr;
            if (auto* b = button->object().GetComponent<engine::Button>(); b && tap)
                b->onClick.Invoke();
        }
        scene->Frame(1.0 / 60);
        ++frame;
        float z = player->sphere->transform().position().z;
        // Progress counts in steps of more than 0.5 forward from the last mark, so jitter or
        // rolling back does not restart the clock, while a slow creep does once it adds up.
        if (z > lastZ + 0.5f) {
            lastZ = z;
            stillSince = frame;
        }
        // The drive starts one second after Play.
        if (frame > 90) {
            // A rider that never gets going fails at frame 180, since stillSince begins at 0.
            ASSERT_LT(frame - stillSince, 180)
                << "level " << index << ": the rider who " << Name(rider)
                << " stood still for 3 s at z=" << z << " x=" << p.x;
        }
    }
    glm::vec3 p = player->sphere->transform().position();
    bool inArena = !player->runnerMode();
    bool inWater = game->state() == popjoust::Game::States::Lose;
    EXPECT_TRUE(inArena || inWater) << "level " << index << ": the rider who " << Name(rider)
                                    << " neither reached the arena nor fell, at z=" << p.z;
    std::printf("level %d, rider who %s: %s after %.1f s\n", index, Name(rider),
                inArena ? "arena" : "water", frame / 60.0);
}

// Range leaves out its end, so this makes levels 0 to 9 times five riders, 50 runs.
INSTANTIATE_TEST_SUITE_P(Maps, CarelessRider,
                         ::testing::Combine(::testing::Range(0, 10),
                                            ::testing::Values(Rider::NeverSteers, Rider::LaneLeft,
                                                              Rider::LaneRight, Rider::Random,
                                                              Rider::TapsFloat)));

}  // namespace
