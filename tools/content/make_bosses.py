#!/usr/bin/env python3
"""Writes the boss levels MapsBoss/MapBoss0 (totem), MapBoss1 (shield) and MapBoss2 (spikes).

Each level is a short runner track (the track builder of make_content.py) that ends in an
arena of its own look, with a boss where the enemy rider would stand. A boss's node faces
its local +X (towards the player) like a fighter's, its right-hand side at local -Z; the
level turns it (0, 90, 0) so that it looks down the track. Every part carries its own
balloons. Also sets the catalogue's boss level count in Scenes/Game.json and writes one
preview scene per boss (MapsBoss/Previews/BossN) for screenshots.
Run from the repository root: python3 tools/content/make_bosses.py
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_content as mc  # noqa: E402

node, mesh, box, write = mc.node, mc.mesh, mc.box, mc.write


def mat(color, shading="Flat", **extra):
    m = {"shading": shading, "color": color}
    m.update(extra)
    return m


NAVY = "@Materials/Navy"
WHITE = "@Materials/White"
GOLD = "@Materials/Gold"
RED = "@Materials/EnemyRed"

# Balloons of a boss part: the enemy side's look, their manager turned like an enemy's.
def balloon_manager(pos, count, layout):
    mgr = {"type": "BalloonManager", "balloonTemplate": "@Balloons/Balloon", "initBalloonCount": count}
    mgr.update(mc.LAYOUTS)
    mgr.update(layout)
    return node("Balloons", pos, rot=(0, 180, 0), components=[mgr])


def arm(name, pivot, hand_pos, color, thick=0.34, length=0.9, hand_size=0.5, limb=True, hand_rot=None,
        hand_scale=1.0):
    """An arm pivot with its upper limb pointing at the hand (or a floating fist), and the hand
    node (turned by hand_rot: a held weapon points along the hand's +Y; hand_scale grows the
    weapon it holds, the fist keeping its size)."""
    hx, hy, hz = hand_pos
    kids = [mesh("Limb", "Capsule", (thick, length, thick), color, (hx / 2, hy / 2, hz / 2),
                 rot=(0, 0, 0) if abs(hy) > abs(hx) else (0, 0, 90))] if limb else []
    return node(name, pivot, children=kids + [
        node("Hand", hand_pos, rot=hand_rot, scale=[hand_scale] * 3 if hand_scale != 1.0 else None, children=[
            mesh("Fist", "Sphere", (hand_size / hand_scale,) * 3, color, shadows=False)]),
    ])


def face(x, y, width, skin, mood, nose=True):
    """Cartoon face on the plane x (looking along +X): eyes, brows, nose and mouth (with teeth
    when it has a nose; the totem's stacked faces keep to the fewest pieces)."""
    brow = -18 if mood == "angry" else 10
    kids = []
    for side in (1, -1):
        z = side * width * 0.22
        kids.append(mesh("Eye%s" % ("L" if side > 0 else "R"), "Sphere", (0.2, 0.5, 0.46), WHITE,
                         (x + 0.02, y + 0.35, z), shadows=False, children=[
                             mesh("Pupil", "Sphere", (0.1, 0.24, 0.22), NAVY, (0.08, -0.03, -side * 0.04), shadows=False)]))
        kids.append(mesh("Brow%s" % ("L" if side > 0 else "R"), "Box", (0.14, 0.12, 0.5), NAVY,
                         (x + 0.04, y + 0.68, z), rot=(side * brow, 0, 0), shadows=False))
    if not nose:
        kids.append(mesh("Mouth", "RoundedBox", (0.14, 0.32, width * 0.55), NAVY, (x + 0.02, y - 0.4, 0),
                         radius=0.06, shadows=False))
        return kids
    kids.append(mesh("Nose", "Wedge", (0.5, 0.3, 0.3), skin, (x + 0.12, y + 0.05, 0), rot=(0, 90, 0), shadows=False))
    kids.append(mesh("Mouth", "RoundedBox", (0.14, 0.32, width * 0.55), NAVY, (x + 0.02, y - 0.4, 0), radius=0.06, shadows=False,
                     children=[mesh("Teeth", "Box", (0.06, 0.1, width * 0.45), WHITE, (0.05, 0.1, 0), shadows=False)]))
    return kids


# ---------------------------------------------------------------- totem

TOTEM_COLORS = ["#E2603F", "#3FB8AF", "#F2B134", "#8E5BD0", "#4FA3E0", "#E8507A", "#6BBF59"]
# Weapons of each part (left, right), bottom first: the stack grows with the difficulty.
TOTEM_WEAPONS = [[2, 2], [3, 0], [5, 5], [4, 2], [2, 6], [3, 3], [5, 4]]
# Where a part's fists float, from the arm's pivot: high enough that the blades they hold reach
# the balloons of a rider standing at the part (they float about 3.4 above the rider's ball; a
# fist lower by a quarter leaves only the blade's tip grazing their undersides).
TOTEM_HAND = (0.55, 0.1, 0.55)
# One balloon per totem part, at an upper corner (sides alternating up the stack) half a metre
# back from the front, where only a swing that reaches in pops it (at the front corner nearly
# every swing did); every balloon costs a few draw calls, and one pop is one part. The
# manager is turned to face the rider: its +X points away from the rider.
TOTEM_BALLOONS = [{"oneBalloonPos": [[0.5, 0, 1.15]]}, {"oneBalloonPos": [[0.5, 0, -1.15]]}]


def totem_part(i):
    col = mat(TOTEM_COLORS[i % len(TOTEM_COLORS)])
    dark = mat("#5B3A29")
    base = "#Boss/Totem/Part%d/" % i
    body = node("Body", children=[
        mesh("Block", "RoundedBox", (2.2, 2.35, 2.2), col, (0, 1.2, 0), radius=0.25),
    ] + face(1.1, 1.25, 2.0, col, "angry" if i % 2 == 0 else "grumpy", nose=False) + [
        arm("ArmL", (0.1, 1.3, 1.15), TOTEM_HAND, dark, hand_size=0.6, limb=False),
        arm("ArmR", (0.1, 1.3, -1.15), (TOTEM_HAND[0], TOTEM_HAND[1], -TOTEM_HAND[2]), dark, hand_size=0.6, limb=False),
    ])
    part = {"type": "BossPart", "totemID": i, "commonBody": base + "Body",
            "leftArm": base + "Body/ArmL", "leftHand": base + "Body/ArmL/Hand",
            "rightArm": base + "Body/ArmR", "rightHand": base + "Body/ArmR/Hand",
            "weaponsToSpawn": TOTEM_WEAPONS[i], "partBalloonManager": base + "Balloons:BalloonManager"}
    return node("Part%d" % i, (0, 2.5 * i, 0), components=[part], children=[
        body, balloon_manager((1.45, 1.9, 0), 1, TOTEM_BALLOONS[i % 2])])


def totem_boss():
    parts = [totem_part(i) for i in range(7)]
    return node("Totem", active=False, children=parts)


# ---------------------------------------------------------------- shield knight

STEEL = mat("#A9B4C2", "Smooth", glossiness=0.7)
DARK_STEEL = mat("#5C6675", "Smooth", glossiness=0.6)
# Size of the knight's weapons against a rider's.
KNIGHT_BLADE = 1.6


def shield_boss():
    base = "#Boss/Shield/Knight/"
    legs = [mesh("Leg%s" % s, "Capsule", (0.5, 1.4, 0.5), DARK_STEEL, (0, 0.7, z)) for s, z in (("L", 0.45), ("R", -0.45))]
    torso = [
        mesh("Torso", "RoundedBox", (1.3, 1.7, 1.8), STEEL, (0, 2.1, 0), radius=0.3),
        mesh("Belt", "Box", (1.4, 0.2, 1.9), mat("#6B3E26"), (0, 1.35, 0), shadows=False),
        mesh("Tabard", "Box", (0.1, 1.3, 0.9), RED, (0.67, 1.9, 0), shadows=False),
        mesh("Helmet", "Sphere", (1.05, 1.15, 1.05), STEEL, (0, 3.35, 0), children=[
            mesh("Visor", "Box", (0.12, 0.14, 0.7), NAVY, (0.5, 0.05, 0), shadows=False),
            mesh("Plume", "Cone", (0.3, 0.9, 0.3), RED, (-0.15, 0.8, 0), rot=(0, 0, 20), shadows=False),
        ]),
        mesh("PauldronL", "Sphere", (0.8, 0.6, 0.8), DARK_STEEL, (0, 2.85, 1.0), shadows=False),
        mesh("PauldronR", "Sphere", (0.8, 0.6, 0.8), DARK_STEEL, (0, 2.85, -1.0), shadows=False),
    ]
    # At rest (guard) the arms hang back and low, the blades pointing down; the attack stance
    # turns the arms half a turn, which brings the hands up in front with the blades pointing
    # up at the rider's balloons. The knight's blades are longer than a rider's and held in
    # line with the shoulders: their sweep reaches a rider waiting at the blocker, not only one
    # on the way in, so standing there without a shield raised costs balloons.
    hand_turn = (0, 0, 180)
    arms = node("ArmParent", (0, 2.55, 0), children=[
        arm("ArmL", (0, 0, 1.05), (-0.6, -0.6, 0), DARK_STEEL, hand_rot=hand_turn, hand_scale=KNIGHT_BLADE),
        arm("ArmR", (0, 0, -1.05), (-0.6, -0.6, 0), DARK_STEEL, hand_rot=hand_turn, hand_scale=KNIGHT_BLADE),
    ])
    # The raised shield's solid plate holds the player's ball where a weapon at rest clears
    # the shield's trigger; a swing at the balloons behind it meets the shield first.
    shield = node("Shield", (1.4, 1.62, 0), components=[
        {"type": "WeaponScript", "ID": 10, "weaponType": "BossShield", "HP": 40, "activated": True},
        {"type": "BoxCollider", "isTrigger": True, "size": [0.4, 2.75, 3.6]},
    ], children=[
        mesh("Board", "RoundedBox", (0.3, 2.75, 3.4), mat("#2F5DA8"), radius=0.2),
        mesh("Rim", "RoundedBox", (0.22, 2.95, 3.6), GOLD, (-0.06, 0, 0), radius=0.25, shadows=False),
        mesh("Emblem", "Cylinder", (1.1, 0.1, 1.1), GOLD, (0.17, 0.2, 0), rot=(0, 0, 90), shadows=False),
        mesh("Stud", "Sphere", (0.45, 0.45, 0.45), RED, (0.2, 0.2, 0), shadows=False),
        node("Plate", tag="ColliderWall", components=[{"type": "BoxCollider", "size": [0.4, 2.75, 3.4]}]),
    ])
    body = node("Body", children=legs + torso + [arms, node("ShieldTurn", children=[shield])])
    part = {"type": "BossPart", "commonBody": base + "Body", "rotationBody": base + "Body/ShieldTurn",
            "armParent": base + "Body/ArmParent",
            "leftArm": base + "Body/ArmParent/ArmL", "leftHand": base + "Body/ArmParent/ArmL/Hand",
            "rightArm": base + "Body/ArmParent/ArmR", "rightHand": base + "Body/ArmParent/ArmR/Hand",
            "weaponsToSpawn": [2, 4], "bossShieldWeapon": base + "Body/ShieldTurn/Shield:WeaponScript",
            "partBalloonManager": base + "Balloons:BalloonManager"}
    # Six balloons: a swing over the shield pops those in its path together, so the knight's
    # balloons count in swings rather than one by one.
    knight = node("Knight", components=[part], children=[
        body, balloon_manager((0.7, 1.6, 0), 6, {"threeBalloonPos": [[0, 0, 0.7], [0, 0, -0.7], [0, 1.35, 0]]})])
    return node("Shield", active=False, children=[knight])


# ---------------------------------------------------------------- spiked brute

def spikes_boss():
    base = "#Boss/Spikes/Brute/"
    hide = mat("#7A4FB5")
    belly = mat("#C9A6F0")
    horn = mat("#F4E3C1")
    spikes = []
    for n, (x, y, z, rx, rz) in enumerate([
            (-0.6, 3.0, 0.0, 0, 30), (-0.9, 2.4, 0.7, 35, 40), (-0.9, 2.4, -0.7, -35, 40),
            (-0.3, 3.2, 0.8, 30, 10), (-0.3, 3.2, -0.8, -30, 10), (-1.1, 1.7, 0.0, 0, 70),
            (-1.0, 1.8, 0.9, 40, 65), (-1.0, 1.8, -0.9, -40, 65), (0.2, 2.9, 1.2, 55, 0), (0.2, 2.9, -1.2, -55, 0)]):
        spikes.append(mesh("Spike%d" % n, "Cone", (0.45, 0.9, 0.45), horn, (x, y, z), rot=(rx, 0, rz), shadows=False))
    body = node("Body", children=[
        mesh("Legs", "Capsule", (1.2, 1.3, 2.0), hide, (0, 0.65, 0), rot=(90, 0, 0)),
        mesh("Torso", "Sphere", (2.3, 2.5, 2.6), hide, (0, 2.0, 0)),
        mesh("Belly", "Sphere", (0.6, 1.6, 1.7), belly, (0.95, 1.85, 0), shadows=False),
        mesh("Head", "Sphere", (1.1, 1.0, 1.1), hide, (0.6, 3.3, 0), children=[
            mesh("HornL", "Cone", (0.25, 0.7, 0.25), horn, (0, 0.5, 0.4), rot=(-25, 0, 0), shadows=False),
            mesh("HornR", "Cone", (0.25, 0.7, 0.25), horn, (0, 0.5, -0.4), rot=(25, 0, 0), shadows=False),
        ] + face(0.52, -0.2, 0.9, hide, "angry")),
    ] + spikes + [
        arm("ArmL", (0.3, 2.5, 1.35), (0.6, -0.45, 0.4), hide, thick=0.5, hand_size=0.65),
        arm("ArmR", (0.3, 2.5, -1.35), (0.6, -0.45, -0.4), hide, thick=0.5, hand_size=0.65),
    ])
    part = {"type": "BossPart", "commonBody": base + "Body",
            "leftArm": base + "Body/ArmL", "leftHand": base + "Body/ArmL/Hand",
            "rightArm": base + "Body/ArmR", "rightHand": base + "Body/ArmR/Hand",
            "weaponsToSpawn": [1, 2], "partBalloonManager": base + "Balloons:BalloonManager"}
    brute = node("Brute", components=[part], children=[
        body, balloon_manager((1.35, 2.3, 0), 2, {"twoBalloonPos": [[0, 0, 1.1], [0, 0, -1.1]]})])
    return node("Spikes", active=False, children=[brute])


# ---------------------------------------------------------------- levels

BOSSES = [
    # kind, difficulty, body, blocker half-depth, icon, track level, arena look
    ("Totem", "Normal", totem_boss, 1.15, 0, 0, "totem"),
    ("Shield", "Normal", shield_boss, 0.8, 1, 0, "castle"),
    ("Spikes", "Normal", spikes_boss, 1.25, 2, 0, "volcano"),
]

# The boss tracks keep pools close to the centre line: the weapons a rider brings into a boss
# arena are those this track hands out, and the bosses are tuned with them.
BOSS_POOL_EDGE = 0.6
# Balloons taken off each of the boss track's balloon pickups: the margin a rider brings.
BOSS_PICKUP_LESS = 1

LOOKS = {
    "totem": {"floor": mat("#5FB548"), "wall": mat("#8B6A4A"), "ring": mat("#F2B134"), "deco": "torch"},
    "castle": {"floor": mat("#B9BEC8"), "wall": mat("#7D8594"), "ring": mat("#2F5DA8"), "deco": "banner"},
    "volcano": {"floor": mat("#4A3B4F"), "wall": mat("#2E2433"), "ring": mat("#FF6A3D", emission=[0.8, 0.3, 0.1]),
                "deco": "rock"},
}


def decorations(kind, look):
    out = []
    spots = [(-9.0, 9), (9.0, 9), (-9.0, 20), (9.0, 20)]
    for n, (x, z) in enumerate(spots):
        if kind == "torch":
            out.append(node("Torch%d" % n, (x, 0, z), children=[
                mesh("Pole", "Cylinder", (0.3, 2.6, 0.3), mat("#6B4A2B"), (0, 1.3, 0)),
                mesh("Bowl", "Cone", (0.8, 0.5, 0.8), mat("#3B2A1E"), (0, 2.7, 0), rot=(180, 0, 0), shadows=False),
                mesh("Flame", "Cone", (0.55, 0.9, 0.55), mat("#FFB020", "Unlit"), (0, 3.3, 0), shadows=False)]))
        elif kind == "banner":
            out.append(node("Banner%d" % n, (x, 0, z), children=[
                mesh("Pole", "Cylinder", (0.2, 4.2, 0.2), GOLD, (0, 2.1, 0)),
                mesh("Cloth", "Box", (0.08, 1.8, 1.1), RED if n % 2 else mat("#2F5DA8"), (0, 3.1, 0.6), shadows=False)]))
        else:
            out.append(node("Rock%d" % n, (x, 0, z), children=[
                mesh("Stone", "Cone", (1.6, 2.4 + 0.4 * (n % 3), 1.6), look["wall"], (0, 1.2, 0)),
                mesh("Glow", "Sphere", (0.5, 0.5, 0.5), mat("#FF6A3D", "Unlit"), (0, 0.2, 0.8), shadows=False)]))
    if kind == "volcano":
        for n, (x, z, w) in enumerate([(-4, 8, 5), (3, 19, 6), (-2, 23, 4)]):
            out.append(mesh("LavaCrack%d" % n, "Box", (w, 0.04, 0.35), mat("#FF6A3D", "Unlit"), (x, 0.02, z),
                            rot=(0, 25 * (n - 1), 0), shadows=False))
    return out


def restyle_arena(arena, look):
    for ch in arena["children"]:
        name = ch["name"]
        for c in ch.get("components", []):
            if c["type"] != "MeshRenderer":
                continue
            if name == "Floor":
                c["materials"] = [look["floor"]]
            elif name.startswith("Wall"):
                c["materials"] = [look["wall"]]
            elif name == "Ring":
                c["materials"] = [look["ring"]]
    arena["children"] += decorations(look["deco"], look)


def boss_node(i, kind, difficulty, body, half_depth, icon, z):
    lower = kind.lower()
    comps = [
        {"type": "Boss", "difficulty": difficulty, "bossType": kind,
         "weaponAbilities": "#Boss:WeaponAbilities", "bossIconSprite": "@BossIcons/BossIcon%d" % icon,
         "%sObject" % lower: "#Boss/%s" % kind},
        {"type": "WeaponAbilities", "isPlayer": False},
        # The boss's balloons, weapons and shield ride on one still body.
        {"type": "Rigidbody", "isKinematic": True, "useGravity": False},
    ]
    if kind == "Totem":
        comps[0]["totemBossPartsList"] = ["#Boss/Totem/Part%d:BossPart" % n for n in range(7)]
    elif kind == "Shield":
        comps[0]["shieldBossPart"] = "#Boss/Shield/Knight:BossPart"
    else:
        comps[0]["spikesBossPart"] = "#Boss/Spikes/Brute:BossPart"
    # The player's ball stops against this block in front of the boss.
    blocker = node("Blocker", tag="ColliderWall", components=[
        {"type": "BoxCollider", "size": [2 * half_depth, 4.0, 2.6], "center": [0, 2.0, 0]}])
    return node("Boss", (0, 0, z), rot=(0, 90, 0), components=comps, children=[body(), blocker])


def clear_pickups(m):
    """Moves a balloon pickup that lies just before a block on its own side to the other side,
    and its weapon pickup into line behind it: a rider who keeps clear of the block in good time
    passes both instead of neither."""
    hazards = next(c for c in m["children"] if c["name"] == "Hazards")["children"]
    weapons = next(c for c in m["children"] if c["name"] == "Weapons")["children"]
    blocks = [h["transform"]["position"] for h in hazards if h.get("name", "").startswith("Block")]
    for p in hazards:
        if not p.get("name", "").startswith("Pickup"):
            continue
        pos = p["transform"]["position"]
        if any(0 < b[2] - pos[2] < 12 and b[0] * pos[0] > 0 for b in blocks):
            pos[0] = -pos[0]
        for w in weapons:
            if w["name"] == "Weapon" + p["name"]:
                w["transform"]["position"][0] = pos[0]


def level(i):
    kind, difficulty, body, half_depth, icon, track, look = BOSSES[i]
    m = mc.scenery(mc.level(track, pool_edge=BOSS_POOL_EDGE, pickup_less=BOSS_PICKUP_LESS))
    clear_pickups(m)
    m["name"] = "MapBoss%d" % i
    kids = m["children"]
    arena = next(c for c in kids if c["name"] == "Arena")
    enemy = next(c for c in kids if c.get("name") == "Enemy")
    z = enemy["transform"]["position"][2]
    kids.remove(enemy)
    restyle_arena(arena, LOOKS[look])
    kids.append(boss_node(i, kind, difficulty, body, half_depth, icon, z))
    mp = m["components"][0]
    mp["mapType"] = "BossMap"
    del mp["enemyCharacter"]
    mp["bossCharacter"] = "#Boss:Boss"
    return m


def preview(i, level_json):
    """The boss in its arena seen from the arena camera's spot, without the game around it."""
    scene = json.load(open(os.path.join(mc.A, "Scenes/Game.json")))
    sun = next(r for r in scene["roots"] if r.get("name") == "Sun")
    arena = next(c for c in level_json["children"] if c["name"] == "Arena")
    az = arena["transform"]["position"][2]
    boss_z = next(c for c in level_json["children"] if c["name"] == "Boss")["transform"]["position"][2]
    cam = node("Camera", (2.6, 9.5, boss_z - 14.0), rot=(24, -9, 0), tag="MainCamera", components=[
        {"type": "Camera", "fieldOfView": 55, "farClipPlane": 300}])
    player = {"template": "Riders/PlayerFighter", "name": "Player",
              "transform": {"position": [0, 1.0, boss_z - 6.5], "rotation": [0, -90, 0]}}
    del az
    return {"roots": [sun, cam, {"template": "MapsBoss/MapBoss%d" % i, "name": "Level"}, player]}


def set_catalogue_count(n):
    p = os.path.join(mc.A, "Scenes/Game.json")
    with open(p) as f:
        s = json.load(f)
    for r in s["roots"]:
        for c in r.get("components", []):
            if c.get("type") == "ResourcesManager":
                c["numberMapsBoss"] = n
    with open(p, "w") as f:
        json.dump(s, f, indent=2)
        f.write("\n")


def main():
    # The balance target written with the normal levels counts the same bosses.
    assert len(BOSSES) == mc.BOSS_LEVELS, "make_content.BOSS_LEVELS must match BOSSES"
    for i in range(len(BOSSES)):
        lv = level(i)
        write("MapsBoss/MapBoss%d.json" % i, lv)
        write("MapsBoss/Previews/Boss%d.json" % i, preview(i, lv))
    set_catalogue_count(len(BOSSES))


if __name__ == "__main__":
    main()
