#include "app/start_progress.h"

#include <algorithm>

#include "core/data_manager.h"
#include "core/game.h"
#include "menus/vehicle_setter.h"

namespace app {

void WriteStartProgress(const Options& opts) {
    // The store's own key scheme, without a scene around it.
    popjoust::DataManager data;
    // Every STEP_BEFORE_BOSS + 1 normal wins the next level is a boss: the win screen counts
    // them in NextBoss and raises BossReady, a boss win advances LevelBoss instead of LEVEL.
    const int cadence = popjoust::Game::STEP_BEFORE_BOSS + 1;
    if (opts.startLevel > 0) {
        const int won = opts.startLevel - 1;
        data.SetInt(popjoust::DataManager::LEVEL, opts.startLevel);
        data.SetBool("BossReady", false);
        data.SetInt("NextBoss", won % cadence);
        data.SetInt("LevelBoss", won / cadence);
    } else if (opts.startBoss > 0) {
        data.SetInt(popjoust::DataManager::LEVEL, opts.startBoss * cadence + 1);
        data.SetBool("BossReady", true);
        data.SetInt("NextBoss", 0);
        data.SetInt("LevelBoss", opts.startBoss - 1);
    }
    if (opts.vehicle >= 0) {
        // The showroom's lock rule: position i is playable once VEHICLEINDEX reaches i.
        data.SetVehicleIndex(std::max(data.GetVehicleIndex(), opts.vehicle));
        data.SetInt(popjoust::VehicleSetter::CURRENT_VEHICLE_INDEX, opts.vehicle);
    }
}

}  // namespace app
