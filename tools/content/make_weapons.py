#!/usr/bin/env python3
"""Writes the weapon templates: numbers 0 to 6 in the normal, upgrade and second-upgrade tiers.

Each template is a weapon held in a hand: a WeaponScript, a trigger volume (part of the
fighter's kinematic body while held; a discarded weapon gets a falling body of its own) and a
few primitives. Higher tiers
are larger, brighter and glow.
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "assets")
TIERS = [("Weapons", 1.0, 0.0), ("WeaponsUpgrades", 1.2, 0.35), ("WeaponsUpgradesUpgrades", 1.4, 0.8)]
KINDS = {0: "Default", 1: "SimpleShield", 2: "Sword", 3: "Spear", 4: "Katana", 5: "Driller",
         6: "RoundShield"}
# Shields break after a few blows; striking weapons never lose hit points in clashes.
HP = {0: 1, 1: 3, 2: 10, 3: 10, 4: 10, 5: 10, 6: 5}
TIER_HP_BONUS = [0, 1, 2]
# How each weapon sits in the hand at rest. The spear's thrust tips the arm far forward, so it
# is held leaning back and its swing passes upright through the other rider's balloons.
INIT_ANGLE = {1: [0, 0, -30], 3: [0, 0, 10], 6: [0, 0, -30]}
COLORS = {
    1: ["#8C6A43", "#C9A227", "#FFD84D"],
    2: ["#B8C2CC", "#7FD3FF", "#FFE36E"],
    3: ["#8B5A2B", "#5FD068", "#FF8C42"],
    4: ["#E6E6F0", "#FF5C8A", "#B57BFF"],
    5: ["#7A7F87", "#4FC3F7", "#FF5252"],
    6: ["#4E6E9E", "#32C3A4", "#FFC93C"],
}


def mat(color, glow):
    c = color.lstrip("#")
    rgb = [int(c[i:i + 2], 16) / 255.0 for i in (0, 2, 4)]
    return {"shading": "Smooth", "color": color, "glossiness": 0.6 + 0.3 * glow,
            "emission": [round(v * glow, 3) for v in rgb]}


# Grips, guards and the shield's boss are too small for a shadow of their own worth a draw.
SMALL_PARTS = {"Grip", "Guard", "Boss"}


def part(name, shape, size, pos, color, glow, rot=(0, 0, 0)):
    renderer = {"type": "MeshRenderer", "materials": [mat(color, glow)]}
    if name in SMALL_PARTS:
        renderer["castShadows"] = False
    return {"name": name, "transform": {"position": list(pos), "rotation": list(rot)},
            "components": [{"type": "MeshFilter", "shape": shape, "size": list(size)}, renderer]}


def looks(n, t, glow):
    if n == 0:
        return [], (0.3, 0.3, 0.3), (0, 0, 0)
    col = COLORS[n][t]
    grip = part("Grip", "Cylinder", (0.12, 0.4, 0.12), (0, 0, 0), "#4A3424", 0.0)
    # Shields are tall enough to be pushed into the other rider's balloons.
    if n == 1:
        return [part("Board", "RoundedBox", (0.15, 2.6, 1.0), (0.15, 1.5, 0), col, glow)], \
            (0.35, 3.0, 1.1), (0.15, 1.6, 0)
    if n == 6:
        return [part("Disc", "Cylinder", (2.2, 0.15, 2.2), (0.15, 1.9, 0), col, glow, (0, 0, 90)),
                part("Boss", "Sphere", (0.35, 0.35, 0.35), (0.25, 1.9, 0), "#DDDDDD", glow)], \
            (0.35, 2.2, 2.2), (0.15, 1.9, 0)
    if n == 2:
        return [grip, part("Guard", "Box", (0.12, 0.08, 0.45), (0, 0.22, 0), "#C9A227", glow),
                part("Blade", "Box", (0.08, 2.6, 0.2), (0, 1.55, 0), col, glow)], \
            (0.3, 3.0, 0.35), (0, 1.5, 0)
    if n == 3:
        return [part("Shaft", "Cylinder", (0.1, 3.4, 0.1), (0, 1.4, 0), "#6B4A2B", 0.0),
                part("Tip", "Cone", (0.26, 0.5, 0.26), (0, 3.35, 0), col, glow)], \
            (0.3, 3.8, 0.3), (0, 1.7, 0)
    if n == 4:
        return [grip, part("Blade", "Box", (0.05, 3.0, 0.12), (0, 1.7, 0.03), col, glow, (4, 0, 0))], \
            (0.25, 3.3, 0.3), (0, 1.65, 0)
    return [grip, part("Drill", "Cone", (0.55, 2.4, 0.55), (0, 1.4, 0), col, glow)], \
        (0.55, 2.8, 0.55), (0, 1.4, 0)


def weapon(n, t):
    folder, scale, glow = TIERS[t]
    kids, size, center = looks(n, t, glow)
    comps = [
        {"type": "WeaponScript", "ID": n, "weaponType": KINDS[n], "HP": HP[n] + TIER_HP_BONUS[t],
         "initAngle": INIT_ANGLE.get(n, [0, 0, -25])},
        {"type": "BoxCollider", "isTrigger": True, "size": list(size), "center": list(center)},
    ]
    if n == 0:
        comps[1] = {"type": "SphereCollider", "isTrigger": True, "radius": 0.15}
    node = {"name": f"Weapon{n}", "transform": {"position": [0, 0, 0], "scale": [scale] * 3},
            "components": comps, "children": kids}
    if t > 0 and n != 0:
        node["children"].append({
            "name": "Glow", "transform": {"position": list(center)},
            "components": [{"type": "MeshFilter", "shape": "Sphere",
                            "size": [v * 1.1 for v in size]},
                           {"type": "MeshRenderer", "castShadows": False, "materials": [
                               {"shading": "Unlit", "blend": "Additive",
                                "color": COLORS[n][t] + "40"}]}]})
    return folder, node


def pickup():
    """A track pickup: one hidden display model per weapon number, shown by its WeaponCollect."""
    models = []
    for n in range(7):
        kids, _, _ = looks(n, 0, 0.25)
        models.append({"name": "Model%d" % n, "active": False,
                       "transform": {"position": [0, 1.0, 0], "rotation": [0, 0, 0], "scale": [1.3] * 3},
                       "children": kids})
    ring = {"name": "Ring", "transform": {"position": [0, 0.05, 0]},
            "components": [{"type": "MeshFilter", "shape": "Torus", "size": [1.8, 0.2, 1.8], "radius": 0.08},
                           {"type": "MeshRenderer", "materials": [
                               {"shading": "Unlit", "color": "#FFFFFFB0", "blend": "Transparent"}]}]}
    return {"name": "WeaponPickup", "transform": {"position": [0, 0, 0]},
            "components": [{"type": "WeaponCollect", "weaponID": 2,
                            "weaponObjects": ["#Looks/Model%d" % n for n in range(7)]},
                           {"type": "BoxCollider", "isTrigger": True, "size": [2.0, 3.0, 1.6],
                            "center": [0, 1.5, 0]}],
            "children": [{"name": "Looks", "transform": {"position": [0, 0, 0]}, "children": models}, ring]}


def main():
    os.makedirs(os.path.join(ROOT, "Weapons"), exist_ok=True)
    with open(os.path.join(ROOT, "Weapons", "WeaponPickup.json"), "w") as f:
        json.dump(pickup(), f, indent=1)
        f.write("\n")
    for t in range(3):
        for n in range(7):
            folder, node = weapon(n, t)
            d = os.path.join(ROOT, folder)
            os.makedirs(d, exist_ok=True)
            with open(os.path.join(d, f"Weapon{n}.json"), "w") as f:
                json.dump(node, f, indent=1)
                f.write("\n")


if __name__ == "__main__":
    main()
