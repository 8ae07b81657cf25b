#!/usr/bin/env python3
"""Checks that every runner track can be passed with every vehicle the showroom offers.

A track is passable when a rider can steer from the start to the arena between the water
and the obstacles, and every wall or water gap across the whole lane (which only the
balloon float passes, or the drone's hover for a gap) comes after enough pickups across the
whole lane that the two balloons the float needs cannot be missed, however the earlier
pickups went.

    python3 tools/content/check_levels.py [ASSETS_DIR | LEVEL.json ...]

Prints one line per level and exits with 1 when any level cannot be passed.
"""
import glob
import json
import os
import sys

LANE = 3.0            # the fighter's ball is held within +-LANE of the track's centre line
BALL = 1.0            # ball radius
WATER_MARGIN = 0.3    # the ball's centre this far past a hole's edge still rolls on
STEP_X = 0.05
STEP_Z = 0.25
# Sideways units a rider can move per unit forward at a fraction of full steering.
STEER_SHARE = 0.3
PICKUP_HALF = 1.2     # half-width of a balloon pickup's volume


def load_stats(assets):
    """Drive and steering strength of each vehicle, from the player's fighter template."""
    path = os.path.join(assets, "Riders", "PlayerFighter.json")
    with open(path) as f:
        rig = json.load(f)
    stats, start = {}, 1
    for node in walk(rig):
        for c in node.get("components", []):
            if c.get("type") == "VehicleScript":
                for v in c["vehicle"]:
                    s = v["vehicleStats"]
                    stats[v["vehicleType"]] = (s["MOVE_SPEED"], s["SIDEMOVE_SPEED"])
            if c.get("type") == "BalloonManager":
                start = c.get("initBalloonCount", 1)
    return stats, start


def walk(node, origin=(0.0, 0.0, 0.0)):
    """Every node with its world position (the level's nodes are not rotated)."""
    p = (node.get("transform") or {}).get("position", [0, 0, 0])
    here = (origin[0] + p[0], origin[1] + p[1], origin[2] + p[2])
    node = dict(node)
    node["_world"] = here
    yield node
    for child in node.get("children", []):
        yield from walk(child, here)


def read_level(path):
    with open(path) as f:
        level = json.load(f)
    hazards, cushions, pickups, arena_z = [], [], [], None
    for n in walk(level):
        x, _, z = n["_world"]
        if n.get("name") == "Arena":
            arena_z = z
        comps = n.get("components", [])
        box = next((c for c in comps if c.get("type") == "BoxCollider"), None)
        if n.get("template") == "Balloons/BalloonPickup":
            count = next((c.get("balloonID", 1) for c in comps if c.get("type") == "BalloonCollect"), 1)
            pickups.append((z, x, count))
            continue
        if not box:
            continue
        cx = x + box.get("center", [0, 0, 0])[0]
        cz = z + box.get("center", [0, 0, 0])[2]
        hx, hz = box["size"][0] / 2, box["size"][2] / 2
        if n.get("tag") == "Water":
            hazards.append(("water", cz - hz, cz + hz, cx - hx - WATER_MARGIN, cx + hx + WATER_MARGIN))
        elif n.get("tag") == "Obstacle":
            hazards.append(("obstacle", cz - hz - BALL, cz + hz + BALL, cx - hx - BALL, cx + hx + BALL))
        elif n.get("layer") == 9:
            cushions.append((cz - hz, cz + hz, cx - hx, cx + hx))
    return level.get("name", os.path.basename(path)), hazards, cushions, pickups, arena_z


def full_width(h):
    return h[3] <= -LANE and h[4] >= LANE


def merged(spans):
    """Across-the-lane hazards that touch are passed by one float (a wall behind its moat)."""
    out = []
    for a, b in spans:
        if out and a <= out[-1][1]:
            out[-1] = (out[-1][0], max(out[-1][1], b))
        else:
            out.append((a, b))
    return out


def check(path, stats, start_balloons):
    """Returns a list of faults (empty when the level passes with every vehicle)."""
    name, hazards, cushions, pickups, arena_z = read_level(path)
    if arena_z is None:
        return ["%s: no arena" % name]
    faults = []
    xs = [-LANE + i * STEP_X for i in range(int(round(2 * LANE / STEP_X)) + 1)]
    # Rows of pickups across the whole lane, by z: the balloons no rider can miss.
    rows = {}
    for z, x, count in pickups:
        rows.setdefault(round(z, 2), []).append((x, count))
    sure_gains = []
    for z, items in rows.items():
        covered = all(any(abs(x - px) <= PICKUP_HALF + BALL for px, _ in items) for x in xs)
        if covered:
            sure_gains.append((z, min(c for _, c in items)))
    for vehicle, (move, side) in sorted(stats.items()):
        def hovered(h):
            # The drone rides its cushion over a gap.
            return vehicle == "Drone" and h[0] == "water" and any(
                c[0] <= h[1] + 1e-3 and c[1] >= h[2] - 1e-3 and c[2] <= -LANE and c[3] >= LANE
                for c in cushions)

        live = [h for h in hazards if not hovered(h)]
        walls = merged(sorted({(h[1], h[2]) for h in live if full_width(h)}))
        partial = [h for h in live if not full_width(h)]
        slope = STEER_SHARE * side / move
        reach = [abs(x) < 1e-6 for x in xs]        # the rider starts on the centre line
        balloons, gains, passed = start_balloons, sorted(sure_gains), set()
        z, stuck = 0.0, None
        while z < arena_z and stuck is None:
            z += STEP_Z
            while gains and gains[0][0] <= z:
                balloons += gains.pop(0)[1]
            wall = next((w for w in walls if w[0] <= z <= w[1]), None)
            if wall:
                if wall not in passed:
                    passed.add(wall)
                    if balloons < 2:
                        faults.append("%s %s: across-the-lane hazard at z=%.1f with %d sure balloon%s"
                                      % (name, vehicle, wall[0], balloons, "" if balloons == 1 else "s"))
                    balloons -= 1
                continue   # floating over it: the line held is kept
            spread = int(slope * STEP_Z / STEP_X) + 1
            grown = [any(reach[max(0, i - spread):i + spread + 1]) for i in range(len(xs))]
            here = [h for h in partial if h[1] <= z <= h[2]]
            blocked = [any(h[3] < x < h[4] for h in here) for x in xs]
            reach = [g and not b for g, b in zip(grown, blocked)]
            if not any(reach):
                stuck = z
        if stuck is not None:
            faults.append("%s %s: no way on at z=%.1f" % (name, vehicle, stuck))
    return faults


def main(argv):
    args = argv[1:] or ["assets"]
    paths, assets = [], None
    for a in args:
        if os.path.isdir(a):
            assets = a
            paths += sorted(glob.glob(os.path.join(a, "Maps", "Map*.json")))
            paths += sorted(glob.glob(os.path.join(a, "MapsBoss", "MapBoss*.json")))
        else:
            paths.append(a)
    if assets is None:
        assets = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
    stats, start = load_stats(assets)
    if not paths:
        print("no levels found under %s" % args)
        return 1
    bad = 0
    for p in paths:
        faults = check(p, stats, start)
        name = os.path.splitext(os.path.basename(p))[0]
        if faults:
            bad += 1
            for f in faults:
                print("FAIL " + f)
        else:
            print("ok   %s: passable with %s" % (name, ", ".join(sorted(stats))))
    print("%d passed, %d failed" % (len(paths) - bad, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
