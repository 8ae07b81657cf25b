#!/usr/bin/env python3
"""Writes the fighters, vehicles, balloons, vehicle clips and the normal levels as JSON.

Everything is built from primitives. A fighter's node faces its local +X (the drive
direction) with its right-hand side at local -Z; the rig that holds the fighter and its
ball is turned so that the track runs along world +Z and the ball's local z is lateral.
Run from the repository root: python3 tools/content/make_content.py
"""
import json
import os

A = "assets"
KINDS = ["Default", "Drone", "Walker", "Spider", "Spinner"]
VEHICLE_FILES = {"Default": "Runner", "Drone": "Drone", "Walker": "Walker",
                 "Spider": "Spider", "Spinner": "Spinner"}
# MOVE_SPEED, SIDEMOVE_SPEED, GRAVITY, JUMP_STRENGTH. With the ball's drag of 2 the drive
# settles at MOVE_SPEED / 2 units per second.
STATS = {
    "Default": (26, 80, 10, 8),
    "Drone": (32, 95, 6, 6),
    "Walker": (22, 65, 16, 17),
    "Spider": (24, 88, 12, 8),
    "Spinner": (28, 75, 10, 8),
}
SIDE_MAT = {True: "@Materials/PlayerBlue", False: "@Materials/EnemyRed"}
HALF_TRACK = 4.0


def write(rel, data):
    path = os.path.join(A, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def mesh(name, shape, size, mat, pos=(0, 0, 0), rot=None, scale=None, radius=None,
         children=None, active=True, shadows=True, extra=None):
    n = {"name": name, "transform": {"position": list(pos)}}
    if rot:
        n["transform"]["rotation"] = list(rot)
    if scale is not None:
        n["transform"]["scale"] = scale
    f = {"type": "MeshFilter", "shape": shape, "size": list(size)}
    if radius is not None:
        f["radius"] = radius
    r = {"type": "MeshRenderer", "materials": mat if isinstance(mat, list) else [mat]}
    if not shadows:
        r["castShadows"] = False
    n["components"] = [f, r] + (extra or [])
    if children:
        n["children"] = children
    if not active:
        n["active"] = False
    return n


def node(name, pos=(0, 0, 0), rot=None, children=None, components=None, active=True, tag=None,
         layer=None, scale=None):
    n = {"name": name, "transform": {"position": list(pos)}}
    if rot:
        n["transform"]["rotation"] = list(rot)
    if scale is not None:
        n["transform"]["scale"] = scale
    if components:
        n["components"] = components
    if children:
        n["children"] = children
    if not active:
        n["active"] = False
    if tag:
        n["tag"] = tag
    if layer is not None:
        n["layer"] = layer
    return n


# ---------------------------------------------------------------- rider

# Small parts cast no shadow: it would be lost in the shadows around it and costs a draw.
def hand(name, ident, pos, active=True):
    return node(name, pos, active=active, children=[
        mesh("Hand" + name[-2:], "Sphere", (0.42, 0.42, 0.42), "@Materials/White", (0.0, 0, 0), shadows=False),
    ], components=[
        {"type": "SphereCollider", "isTrigger": True, "radius": 0.3},
        {"type": "ColliderCharacter", "ID": ident},
    ])


def arm(name, z, hand_name, ident, y=0.45, active=True):
    if z > 0:
        return node(name, (0, y, z), active=active, children=[
            mesh("Upper", "Capsule", (0.26, 0.7, 0.26), "@Materials/White", (0.15, -0.1, 0.1), rot=(70, 0, 0)),
            hand(hand_name, ident, (0.55, -0.15, 0.32)),
        ])
    # The attack motions turn both arm pivots by the same angles with the side's sign. On a
    # right pivot turned upside down those turns mirror the left arm's (up to the katana's
    # yaw), so a right-hand thrust goes forward like a left-hand one; the hand turns back so
    # weapons sit in both hands alike.
    pivot = node(name, (0, 0, 0), active=active, children=[
        mesh("Upper", "Capsule", (0.26, 0.7, 0.26), "@Materials/White", (0.15, 0.1, 0.1), rot=(110, 0, 0)),
        hand(hand_name, ident, (0.55, 0.15, 0.32)),
    ])
    pivot["children"][1]["transform"]["rotation"] = [180, 0, 0]
    return node(name + "Frame", (0, y, z), rot=(180, 0, 0), children=[pivot])


def rider():
    return node("Rider", children=[
        node("BodyRotation", children=[
            mesh("Chest", "RoundedBox", (0.75, 0.9, 0.9), "@Materials/White", (0, 0.35, 0), radius=0.25),
            mesh("Belt", "Cylinder", (0.8, 0.15, 0.95), "@Materials/Navy", (0, 0.0, 0), shadows=False),
            mesh("Head", "Sphere", (0.75, 0.75, 0.75), "@Materials/White", (0, 1.15, 0), children=[
                mesh("Visor", "RoundedBox", (0.25, 0.28, 0.6), "@Materials/Navy", (0.32, 0.02, 0), radius=0.1,
                     shadows=False),
                mesh("Crest", "Wedge", (0.12, 0.25, 0.5), "@Materials/Gold", (-0.05, 0.42, 0), rot=(0, 90, 0),
                     shadows=False),
            ]),
            arm("ArmL", 0.55, "HandL", 0),
            arm("ArmR", -0.55, "HandR", 1),
            arm("ArmL2", 0.6, "HandL2", 2, y=0.05, active=False),
            arm("ArmR2", -0.6, "HandR2", 3, y=0.05, active=False),
        ]),
    ])


# ---------------------------------------------------------------- vehicles
# Each variant: a root (with the animator when it has one), "Upper" with its "Mount", "Lower".
# The ball's centre is the fighter's origin; the ground is at local y = -1.

def shell(name, shape, size, pos, radius=None):
    # The side-coloured part; fighters recolour it through overrides.
    return mesh(name, shape, size, "@Materials/PlayerBlue", pos, radius=radius)


def runner_vehicle():
    wheels = []
    for x in (0.65, -0.65):
        for z in (0.7, -0.7):
            # Eight sides, so the roll shows; WheelsRotate turns each about its local x, the axle.
            tyre = mesh("Tyre", "Cylinder", (0.7, 0.3, 0.7), "@Materials/Navy", rot=(0, 0, 90))
            tyre["components"][0]["segments"] = 8
            wheels.append(node("Wheel%s%s" % ("F" if x > 0 else "B", "L" if z > 0 else "R"), (x, -0.62, z),
                               rot=(0, 90, 0), children=[tyre]))
    return node("Runner", components=[{
        "type": "WheelsRotate", "SpeedRotate": 540, "Wheel_Front_L": "#Lower/WheelFL",
        "Wheel_Front_R": "#Lower/WheelFR", "Wheel_Back_L": "#Lower/WheelBL", "Wheel_Back_R": "#Lower/WheelBR",
        "RotationBase": "#Heading"}], children=[
        # Its local z is the runner's forward (+x), the axis WheelsRotate reads the motion along.
        node("Heading", rot=(0, 90, 0)),
        node("Upper", active=True, children=[
            shell("Shell", "RoundedBox", (1.9, 0.55, 1.3), (0, -0.15, 0), radius=0.22),
            mesh("Nose", "Wedge", (1.2, 0.35, 0.6), "@Materials/White", (0.75, 0.05, 0), rot=(0, 90, 0)),
            node("Mount", (0, 0.15, 0)),
        ]),
        node("Lower", active=True, children=wheels),
    ])


def drone_vehicle():
    props = []
    for x, z in ((0.8, 0.8), (0.8, -0.8), (-0.8, 0.8), (-0.8, -0.8)):
        props.append(mesh("Prop", "Box", (0.75, 0.04, 0.12), "@Materials/Ghost", (x, -0.35, z), shadows=False,
                          extra=[{"type": "PropellersRotate", "SpeedRotate": 900 if x * z > 0 else -900}]))
        props.append(mesh("Hub", "Cylinder", (0.18, 0.2, 0.18), "@Materials/Navy", (x, -0.4, z)))
    return node("Drone", children=[
        node("Upper", active=False, children=[
            shell("Shell", "Sphere", (1.4, 0.7, 1.4), (0, -0.2, 0)),
            mesh("Ring", "Torus", (2.1, 0.2, 2.1), "@Materials/White", (0, -0.4, 0), radius=0.08),
            node("Mount", (0, 0.2, 0)),
        ]),
        node("Lower", active=False, children=props + [
            mesh("Glow", "Cylinder", (0.9, 0.04, 0.9), "@Materials/HoverGlow", (0, -0.75, 0), shadows=False,
                 extra=[{"type": "UVMoving", "scrollSpeed": 2.0, "MainObject": "#.", "RotationBase": "#Heading"}]),
        ]),
        node("Heading", rot=(0, 90, 0)),
    ])


def walker_vehicle():
    def leg(name, z):
        return node(name, (0, -0.05, z), children=[
            mesh("Thigh", "Capsule", (0.32, 0.8, 0.32), "@Materials/Navy", (0, -0.35, 0)),
            mesh("Foot", "RoundedBox", (0.7, 0.2, 0.4), "@Materials/White", (0.12, -0.82, 0), radius=0.08),
        ])
    return node("Walker", components=[{"type": "Animator", "controller": "@Anims/Walker"}], children=[
        node("Upper", active=False, children=[
            shell("Shell", "RoundedBox", (1.3, 0.7, 1.3), (0, 0.3, 0), radius=0.2),
            mesh("Cockpit", "Cylinder", (0.9, 0.2, 0.9), "@Materials/White", (0, 0.72, 0)),
            node("Mount", (0, 0.82, 0)),
        ]),
        node("Lower", active=False, children=[leg("LegL", 0.45), leg("LegR", -0.45)]),
    ])


def spider_vehicle():
    legs = []
    for name, x, z, yaw in (("LegFL", 0.5, 0.5, -45), ("LegFR", 0.5, -0.5, 45),
                            ("LegBL", -0.5, 0.5, -135), ("LegBR", -0.5, -0.5, 135)):
        legs.append(node(name, (x, -0.3, z), rot=(0, yaw, 0), children=[
            mesh("Upper", "Capsule", (0.22, 0.9, 0.22), "@Materials/Navy", (0.35, 0.1, 0), rot=(0, 0, -65)),
            mesh("Lower", "Capsule", (0.2, 0.8, 0.2), "@Materials/Navy", (0.75, -0.35, 0), rot=(0, 0, 20)),
        ]))
    return node("Spider", components=[{"type": "Animator", "controller": "@Anims/Spider"}], children=[
        node("Upper", active=False, children=[
            shell("Shell", "Sphere", (1.3, 0.8, 1.3), (0, -0.05, 0)),
            mesh("Eye", "Sphere", (0.3, 0.3, 0.3), "@Materials/Gold", (0.6, 0.05, 0)),
            node("Mount", (0, 0.3, 0)),
        ]),
        node("Lower", active=False, children=legs),
    ])


def spinner_vehicle():
    return node("Spinner", components=[{"type": "Animator", "controller": "@Anims/Spinner"}], children=[
        node("Upper", active=False, children=[
            shell("Shell", "Cylinder", (1.5, 0.35, 1.5), (0, -0.05, 0)),
            node("Mount", (0, 0.15, 0)),
        ]),
        node("Lower", active=False, children=[
            node("Top", children=[
                mesh("Cone", "Cone", (1.4, 0.75, 1.4), "@Materials/White", (0, -0.6, 0), rot=(180, 0, 0)),
                mesh("Fin", "Box", (1.7, 0.12, 0.25), "@Materials/Gold", (0, -0.3, 0)),
                mesh("Fin2", "Box", (0.25, 0.12, 1.7), "@Materials/Gold", (0, -0.3, 0)),
            ]),
        ]),
    ])


def clips():
    # Walker: the legs swing about their hips; a foot lands at the front of its swing (the
    # footstep), lifting on the way forward. Jump: crouch, take off (StartJump) as the legs
    # straighten, then hold the tucked air pose until the landing clears "Jump".
    def walker_leg(path, z, phase):
        swing = [[0, [0, 0, 28]], [0.35, [0, 0, -28]], [0.7, [0, 0, 28]]]
        lift = [[0, [0, -0.05, z]], [0.35, [0, -0.05, z]], [0.525, [0, 0.1, z]], [0.7, [0, -0.05, z]]]
        if phase:  # the other leg runs half a stride later
            swing = [[0, [0, 0, -28]], [0.35, [0, 0, 28]], [0.7, [0, 0, -28]]]
            lift = [[0, [0, -0.05, z]], [0.175, [0, 0.1, z]], [0.35, [0, -0.05, z]], [0.7, [0, -0.05, z]]]
        return [{"path": path, "property": "rotation", "interpolation": "smooth", "keys": swing},
                {"path": path, "property": "position", "interpolation": "smooth", "keys": lift}]

    def walker_jump_leg(path, z, side):
        # Crouch: the legs splay (one forward, one back) and the hips drop so the feet stay on
        # the ground; take-off: straight legs pushing down; air: tucked, a little splayed.
        return [{"path": path, "property": "rotation", "interpolation": "smooth",
                 "keys": [[0, [0, 0, 0]], [0.25, [0, 0, 30 * side]], [0.32, [0, 0, -8 * side]],
                          [0.5, [0, 0, 15 * side]]]},
                {"path": path, "property": "position", "interpolation": "smooth",
                 "keys": [[0, [0, -0.05, z]], [0.25, [0, -0.16, z]], [0.32, [0, -0.12, z]],
                          [0.5, [0, 0.02, z]]]}]

    walker = {"clips": {
        "Idle": {"length": 1.2, "loop": True, "curves": [
            {"path": "Upper", "property": "position", "interpolation": "smooth",
             "keys": [[0, [0, 0, 0]], [0.6, [0, -0.05, 0]], [1.2, [0, 0, 0]]]}]},
        "Walk": {"length": 0.7, "loop": True,
                 "curves": walker_leg("Lower/LegL", 0.45, False) + walker_leg("Lower/LegR", -0.45, True) + [
                     {"path": "Upper", "property": "position", "interpolation": "smooth",
                      "keys": [[0, [0, -0.04, 0]], [0.175, [0, 0.08, 0]], [0.35, [0, -0.04, 0]],
                               [0.525, [0, 0.08, 0]], [0.7, [0, -0.04, 0]]]}],
                 # LegL lands at the front of its swing at 0, LegR at 0.35.
                 "events": [{"time": 0.0, "function": "MechaStep"}, {"time": 0.35, "function": "MechaStep"}]},
        "Jump": {"length": 0.5, "loop": False,
                 "curves": walker_jump_leg("Lower/LegL", 0.45, 1) + walker_jump_leg("Lower/LegR", -0.45, -1) + [
                     {"path": "Upper", "property": "position", "interpolation": "smooth",
                      "keys": [[0, [0, 0, 0]], [0.25, [0, -0.25, 0]], [0.32, [0, 0.1, 0]], [0.5, [0, 0.05, 0]]]}],
                 "events": [{"time": 0.25, "function": "StartJump"}]},
    }}
    write("Anims/Walker.anim.json", walker)
    write("Anims/Walker.controller.json", {
        "parameters": [{"name": "Moving", "type": "bool", "default": False},
                       {"name": "Jump", "type": "bool", "default": False}],
        "defaultState": "Idle",
        "states": [
            {"name": "Idle", "clip": "Idle", "transitions": [
                {"to": "Jump", "conditions": [{"parameter": "Jump", "equals": True}], "duration": 0.1},
                {"to": "Walk", "conditions": [{"parameter": "Moving", "equals": True}], "duration": 0.15}]},
            {"name": "Walk", "clip": "Walk", "transitions": [
                {"to": "Jump", "conditions": [{"parameter": "Jump", "equals": True}], "duration": 0.1},
                {"to": "Idle", "conditions": [{"parameter": "Moving", "equals": False}], "duration": 0.2}]},
            # The air pose holds until the landing clears "Jump"; a jump never ends by itself.
            {"name": "Jump", "clip": "Jump", "transitions": [
                {"to": "Idle", "conditions": [{"parameter": "Jump", "equals": False}], "exitTime": 1.0, "duration": 0.15}]},
        ]})
    # Spider: a diagonal gait. Front-left and back-right swing in the first half of the stride
    # and land at 0.25; the other pair swings in the second half and lands at 0.5 (= 0).
    legs = ["Lower/LegFL", "Lower/LegFR", "Lower/LegBL", "Lower/LegBR"]
    yaws = [-45, 45, -135, 135]
    walk = []
    for i, (p, yaw) in enumerate(zip(legs, yaws)):
        back, front = (20, -20) if i in (0, 3) else (-20, 20)
        if i in (0, 3):
            keys = [[0, [0, yaw + back, 0]], [0.125, [0, yaw, 16]], [0.25, [0, yaw + front, 0]],
                    [0.5, [0, yaw + back, 0]]]
        else:
            keys = [[0, [0, yaw + front, 0]], [0.25, [0, yaw + back, 0]], [0.375, [0, yaw, 16]],
                    [0.5, [0, yaw + front, 0]]]
        walk.append({"path": p, "property": "rotation", "interpolation": "smooth", "keys": keys})
    walk.append({"path": "Upper", "property": "position", "interpolation": "smooth",
                 "keys": [[0, [0, 0, 0]], [0.125, [0, 0.04, 0]], [0.25, [0, 0, 0]], [0.375, [0, 0.04, 0]], [0.5, [0, 0, 0]]]})
    write("Anims/Spider.anim.json", {"clips": {
        "Idle": {"length": 1.0, "loop": True, "curves": [
            {"path": "Upper", "property": "position", "interpolation": "smooth",
             "keys": [[0, [0, 0, 0]], [0.5, [0, 0.04, 0]], [1.0, [0, 0, 0]]]}]},
        "Walk": {"length": 0.5, "loop": True, "curves": walk,
                 "events": [{"time": 0.0, "function": "SpiderStep"}, {"time": 0.25, "function": "SpiderStep"}]},
    }})
    write("Anims/Spider.controller.json", {
        "parameters": [{"name": "Moving", "type": "bool", "default": False}],
        "defaultState": "Idle",
        "states": [
            {"name": "Idle", "clip": "Idle", "transitions": [
                {"to": "Walk", "conditions": [{"parameter": "Moving", "equals": True}], "duration": 0.15}]},
            {"name": "Walk", "clip": "Walk", "transitions": [
                {"to": "Idle", "conditions": [{"parameter": "Moving", "equals": False}], "duration": 0.2}]},
        ]})
    # Spinner: the top turns slowly at rest and a full turn per 0.35 s while driving; the rush
    # raises the animator's speed to 4 for its wind-up and dash.
    write("Anims/Spinner.anim.json", {"clips": {
        "Idle": {"length": 2.0, "loop": True, "curves": [
            {"path": "Lower/Top", "property": "rotation", "keys": [[0, [0, 0, 0]], [2.0, [0, 360, 0]]]}]},
        "Spin": {"length": 0.35, "loop": True, "curves": [
            {"path": "Lower/Top", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.35, [0, 360, 0]]]},
            {"path": "Upper", "property": "rotation", "interpolation": "smooth",
             "keys": [[0, [0, 0, 2]], [0.175, [0, 0, -2]], [0.35, [0, 0, 2]]]}]},
    }})
    write("Anims/Spinner.controller.json", {
        "parameters": [{"name": "Moving", "type": "bool", "default": False}],
        "defaultState": "Idle",
        "states": [
            {"name": "Idle", "clip": "Idle", "transitions": [
                {"to": "Spin", "conditions": [{"parameter": "Moving", "equals": True}], "duration": 0.1}]},
            {"name": "Spin", "clip": "Spin", "transitions": [
                {"to": "Idle", "conditions": [{"parameter": "Moving", "equals": False}], "duration": 0.3}]},
        ]})


# ---------------------------------------------------------------- balloons

LAYOUTS = {
    "oneBalloonPos": [[0, 0, 0]],
    "twoBalloonPos": [[0, 0, 0.65], [0, 0, -0.65]],
    "threeBalloonPos": [[0.45, 0, 0.7], [0.45, 0, -0.7], [-0.6, 0, 0]],
    "fourBalloonPos": [[0.6, 0, 0.65], [0.6, 0, -0.65], [-0.6, 0, 0.65], [-0.6, 0, -0.65]],
    "fiveBalloonPos": [[0.7, 0, 0.75], [0.7, 0, -0.75], [-0.7, 0, 0.75], [-0.7, 0, -0.75], [0, 0, 0]],
    "sixBalloonPos": [[0.7, 0, 1.2], [0.7, 0, 0], [0.7, 0, -1.2], [-0.7, 0, 1.2], [-0.7, 0, 0], [-0.7, 0, -1.2]],
}


def balloons():
    eyes = lambda side: ["@Sprites/Eyes/%sEye%d" % (side, i) for i in range(3)]
    # The root is turned (-90, 0, 90) by its manager; the visual's (90, 0, 0) stands it up
    # with its face towards the fighter's back.
    write("Balloons/Balloon.json", node("Balloon", components=[
        {"type": "BalloonScript", "playerMaterial": "@Materials/BalloonBlue",
         "enemyMaterial": "@Materials/BalloonRed",
         "leftEye": "#Visual/EyeLeft:SpriteRenderer", "rightEye": "#Visual/EyeRight:SpriteRenderer",
         "playerEyeSpriteList": eyes("Player"), "enemyEyeSpriteList": eyes("Enemy"),
         "shockSprite": "@Sprites/Eyes/Shock", "dizzySprite": "@Sprites/Eyes/Dizzy"},
        {"type": "SphereCollider", "isTrigger": True, "radius": 0.55},
    ], children=[
        mesh("Visual", "Sphere", (1.1, 1.2, 1.1), "@Materials/BalloonBlue", rot=(90, 0, 0), children=[
            node("EyeLeft", (-0.2, 0.15, -0.52), rot=(-8, 12, 0), scale=[0.22, 0.22, 0.22],
                 components=[{"type": "SpriteRenderer", "sprite": "@Sprites/Eyes/PlayerEye0"}], active=False),
            node("EyeRight", (0.2, 0.15, -0.52), rot=(-8, -12, 0), scale=[0.22, 0.22, 0.22],
                 components=[{"type": "SpriteRenderer", "sprite": "@Sprites/Eyes/PlayerEye0"}], active=False),
            mesh("Knot", "Cone", (0.22, 0.18, 0.22), "@Materials/White", (0, -0.63, 0), rot=(180, 0, 0),
                 shadows=False),
            mesh("String", "Cylinder", (0.03, 0.8, 0.03), "@Materials/White", (0, -1.1, 0), shadows=False),
        ]),
    ]))
    looks = []
    spots = [[], [(0, 0)], [(-0.45, 0), (0.45, 0)], [(-0.6, 0), (0, 0.25), (0.6, 0)],
             [(-0.5, -0.1), (0.5, -0.1), (-0.3, 0.45), (0.3, 0.45)],
             [(-0.7, 0), (0, -0.15), (0.7, 0), (-0.35, 0.5), (0.35, 0.5)]]
    for n, pts in enumerate(spots):
        kids = [mesh("B%d" % i, "Sphere", (0.7, 0.8, 0.7), "@Materials/BalloonBlue", (x, 2.0 + y, 0))
                for i, (x, y) in enumerate(pts)]
        kids += [mesh("S%d" % i, "Cylinder", (0.03, 1.4, 0.03), "@Materials/White", (x * 0.6, 1.0, 0), shadows=False)
                 for i, (x, y) in enumerate(pts)]
        looks.append(node("Count%d" % n, children=kids, active=False))
    write("Balloons/BalloonPickup.json", node("BalloonPickup", components=[
        {"type": "BalloonCollect", "balloonID": 1,
         "balloonObjects": ["#Looks/Count%d" % n for n in range(6)]},
        {"type": "BoxCollider", "isTrigger": True, "size": [2.4, 3.5, 2.0], "center": [0, 1.75, 0]},
    ], children=[
        node("Looks", children=looks),
        mesh("Pad", "Cylinder", (1.6, 0.06, 1.6), "@Materials/Gold", (0, 0.03, 0), shadows=False),
    ]))


# ---------------------------------------------------------------- fighters

def weapon_abilities(is_player):
    """The arms table of the rider's torso, the body the attacks turn, and no preset weapons."""
    base = "#Fighter/Rider/BodyRotation/"
    arms = []
    for kind, pivot, hand_name in (("LeftArm", "ArmL", "HandL"), ("RightArm", "ArmR", "HandR"),
                                   ("OtherLeftArm", "ArmL2", "HandL2"), ("OtherRightArm", "ArmR2", "HandR2")):
        path = base + (pivot + "Frame/" + pivot if pivot.startswith("ArmR") else pivot)
        arms.append({"armType": kind, "arm": path, "hand": path + "/" + hand_name,
                     "colliderCharacter": path + "/" + hand_name + ":ColliderCharacter"})
    return {"type": "WeaponAbilities", "arms": arms, "body": "#Fighter/Rider/BodyRotation",
            "head": base + "Head", "isPlayer": is_player}


LEVELS = 10        # normal levels, Maps/Map0 to Map9
BOSS_LEVELS = 3    # boss levels, written by make_bosses.py

# Enemy riders per level: difficulty, starting weapons, balloons and vehicle, tuned with
# scripts/balance to the curve below. A Walker with a katana (or driller) and a round shield is
# the rider a casual player loses to and a good one beats; its balloons, and the balloons the
# track hands out before it (PICKUP_LESS), set how often.
ENEMY_PLAN = [("Easy", [2, 0], 1, "Default"), ("Easy", [1, 2], 1, "Drone"), ("Hard", [4, 6], 2, "Walker"),
              ("Normal", [3, 6], 4, "Spider"), ("Hard", [4, 6], 3, "Walker"), ("Hard", [4, 6], 4, "Walker"),
              ("Hard", [4, 6], 3, "Walker"), ("Hard", [5, 6], 3, "Walker"), ("Hard", [4, 6], 6, "Walker"),
              ("Hard", [4, 6], 4, "Walker")]

# Enemy balloon layouts of their own, per level index. A swing takes every balloon in its path,
# so the layout sets how many swings a rider needs as much as the count does: the extra balloon
# sits behind the smaller layout, out of the path of most swings that take the others (level
# 9's rider won too often with four or five balloons, and the two-row six made it a cliff
# harder; level 4's fourth balloon in the square layout changed nothing).
ENEMY_LAYOUTS = {3: {"fourBalloonPos": [[0.45, 0, 0.7], [0.45, 0, -0.7], [-0.6, 0, 0], [-1.3, 0, 0]]},
                 8: {"sixBalloonPos": [[0.7, 0, 0.75], [0.7, 0, -0.75], [-0.7, 0, 0.75], [-0.7, 0, -0.75],
                                       [0, 0, 0], [-1.0, 0, 0]]}}

# The difficulty curve we hold, as the share of runs of each bot profile that win a fight (the
# balance run plays every level with every vehicle and seed and fails on a level outside its
# band). Casual players win nearly every first level and fewer each level after, down to the
# last designed level; a boss is a step harder than the normal level before it (boss n is met
# after the 7n-th normal win; past the last designed level the catalogue draws among the last
# ones, so later bosses are held against the last level). A good player wins nearly always.
# The bot that never steers may win or lose as it does, and may stall in an arena: it never
# closes in, and no enemy pattern or boss comes to it for good. No other profile may stall.
CASUAL_CURVE = (0.95, 0.60)   # casual win rate at level 1 and at the last designed level
CASUAL_BAND = 0.10            # the casual rate may sit this far either side of its curve
BOSS_STEP = 0.10              # a boss's casual target: that of the level before it, less this
GOOD_MIN = 0.90               # the good bot's lowest win rate on any level or boss
BOSS_EVERY = 7                # normal wins between two bosses
MAY_STALL = ["never"]         # profiles whose stalls are reported but do not fail the run


def balance_target(levels, bosses):
    """Each fight's band per bot profile, in the order a player meets them."""
    first, last = CASUAL_CURVE

    def casual(level):
        return first + (last - first) * (min(level, levels) - 1) / max(1, levels - 1)

    def band(target, width):
        return {"target": round(target, 3), "min": round(max(0.0, target - width), 3),
                "max": round(min(1.0, target + width), 3)}

    def bands(casual_target):
        return {"never": {"target": None, "min": 0.0, "max": 1.0},
                "casual": band(casual_target, CASUAL_BAND),
                "good": {"target": None, "min": GOOD_MIN, "max": 1.0}}

    fights = [{"name": "L%d" % n, "level": n, "boss": False, "bands": bands(casual(n))}
              for n in range(1, levels + 1)]
    for b in range(1, bosses + 1):
        after = min(BOSS_EVERY * b, levels)
        fights.append({"name": "B%d" % b, "level": b, "boss": True, "after": after,
                       "bands": bands(casual(after) - BOSS_STEP)})
    # Bosses come right after the level they follow.
    fights.sort(key=lambda f: (f["after"] + 0.5 if f["boss"] else f["level"], f["level"]))
    return {"profiles": ["never", "casual", "good"], "stalls_allowed": MAY_STALL, "fights": fights}


# Balloons taken off every balloon pickup of a level (a pickup still gives at least one): the
# margin a rider brings into the arena, a finer step than another enemy balloon.
PICKUP_LESS = [0, 0, 0, 0, 1, 2, 0, 0, 2, 0]

# Weapon pickups beside the balloon pickups: a mix per level, cycled.
WEAPON_MIX = [[2, 2, 6, 2], [2, 1, 2, 2], [3, 3, 1, 3], [4, 4, 6, 4], [5, 5, 1, 2],
              [4, 6, 4, 4], [4, 1, 4, 4], [3, 6, 3, 3], [4, 6, 4, 4], [4, 6, 4, 4]]


def fighter(is_player, kind="Default", balloons_at_start=1):
    side = SIDE_MAT[is_player]
    vs = []
    for k in KINDS:
        v = VEHICLE_FILES[k]
        s = STATS[k]
        entry = {"vehicleType": k,
                 "vehicleStats": {"MOVE_SPEED": s[0], "SIDEMOVE_SPEED": s[1], "GRAVITY": s[2], "JUMP_STRENGTH": s[3]},
                 "upperBody": "#Fighter/Vehicles/%s/Upper" % v,
                 "lowerBody": "#Fighter/Vehicles/%s/Lower" % v,
                 "upperBodyPos": "#Fighter/Vehicles/%s/Upper/Mount" % v}
        if k in ("Walker", "Spider", "Spinner"):
            entry["animator"] = "#Fighter/Vehicles/%s:Animator" % v
        vs.append(entry)
    vehicle_nodes = [{"template": "Vehicles/" + VEHICLE_FILES[k],
                      "overrides": {"Upper/Shell": {"components": [{"type": "MeshRenderer", "materials": [side]}]}}}
                     for k in KINDS]
    rider_node = {"template": "Riders/Rider", "overrides": {
        "BodyRotation/Chest": {"components": [{"type": "MeshRenderer", "materials": [side]}]},
        "BodyRotation/Head": {"components": [{"type": "MeshRenderer", "materials": [side]}]}}}
    char = {"type": "Character", "sphere": "#Sphere:Rigidbody", "isPlayer": is_player,
            "upperBody": "#Fighter/Rider", "bodyPart": "#Fighter/Vehicles/Runner/Upper",
            "legsPart": "#Fighter/Vehicles/Runner/Lower", "vehicleType": kind,
            "availableTypes": KINDS, "balloonManager": "#Fighter/Balloons:BalloonManager",
            "bodyRotation": "#Fighter/Rider/BodyRotation", "canMove": True}
    comps = [char, {"type": "VehicleScript", "vehicle": vs},
             {"type": "Rigidbody", "isKinematic": True, "useGravity": False},
             {"type": "SphereCollider", "isTrigger": True, "radius": 0.95},
             {"type": "AnimationEvent"}]
    comps.append(weapon_abilities(is_player))
    if is_player:
        comps.append({"type": "Player"})
    mgr = {"type": "BalloonManager", "balloonTemplate": "@Balloons/Balloon",
           "initBalloonCount": balloons_at_start}
    mgr.update(LAYOUTS)
    fighter_node = node("Fighter", children=[
        node("Vehicles", children=vehicle_nodes),
        rider_node,
        node("Balloons", (0, 3.4, 0), rot=None if is_player else (0, 180, 0), components=[mgr]),
    ], components=comps)
    sphere = node("Sphere", layer=8, components=[
        {"type": "Rigidbody", "mass": 1, "drag": 2, "angularDrag": 0.5},
        {"type": "SphereCollider", "radius": 1.0, "friction": 0.3},
        {"type": "ColliderCharacter", "ID": 4, "character": "#Fighter:Character",
         "balloonManager": "#Fighter/Balloons:BalloonManager", "vehicleScript": "#Fighter:VehicleScript"},
    ])
    return node("PlayerRig" if is_player else "EnemyRig", children=[fighter_node, sphere])


# ---------------------------------------------------------------- levels

def box(name, center, size, mat=None, tag=None, trigger=False, layer=None, solid=True, shadows=True):
    comps = []
    if mat:
        comps += [{"type": "MeshFilter", "shape": "Box", "size": list(size)},
                  {"type": "MeshRenderer", "materials": [mat]} if shadows else
                  {"type": "MeshRenderer", "materials": [mat], "castShadows": False}]
    if solid or trigger:
        comps.append({"type": "BoxCollider", "size": list(size), "isTrigger": trigger})
    return node(name, center, components=comps, tag=tag, layer=layer)


def level_plan(i):
    """Features along the track: (kind, args). Gentle first, longer, wetter and tighter later.

    Every wall and water gap across the whole lane comes after a row of pickups across the
    lane, so the two balloons the float needs cannot be missed."""
    P = []
    if i == 0:
        P = [("pickup", 0, 1), ("pool", 1, 14), ("pickup", -2.5, 1), ("block", -1), ("pool", -1, 14),
             ("pickup", 2.5, 2), ("block", 1)]
    elif i == 1:
        P = [("pickup", 0, 1), ("pool", -1, 16), ("block", 1), ("row",), ("wall",),
             ("pool", 1, 16), ("pickup", -2, 2)]
    else:
        seq = [("pool", 1, 14 + i), ("block", -1), ("row",), ("wall",), ("narrow", 10 + i),
               ("pool", -1, 14 + i), ("pickup", 0, 1 + i % 3), ("row",), ("gap", 6 + i % 3), ("zigzag", 12 + i),
               ("block", 1), ("pickup", 2, 1), ("row",), ("wall",), ("pool", 1, 18), ("block", -1),
               ("pickup", 0, 2), ("row",), ("gap", 8), ("narrow", 14), ("zigzag", 16)]
        # The same stretch of track as before the rows were added: rows do not count.
        count, P = 6 + i, []
        for f in seq:
            if sum(1 for g in P if g[0] != "row") == count:
                break
            P.append(f)
        while P and P[-1][0] == "row":
            P.pop()
    return P


MOAT = 3.0  # depth of the water in front of a wall across the lane
# How far from the centre line a pool beside the lane begins, per level: the first levels
# forgive a drag that overshoots, the last ones leave the ball little room.
POOL_EDGE = [1.8, 1.6, 1.4, 1.2, 1.0, 0.9, 0.8, 0.7, 0.6, 0.6]
# Half-width of the dry causeway between two pools, per level.
NARROW_HALF = [1.5] * 10

# Pickups of a row across the lane: their 2.4-wide volumes cover every line a rider can hold.
ROW_XS = (-2.2, 0.0, 2.2)


def level(i, pool_edge=None, pickup_less=None):
    plan = level_plan(i)
    spacing = max(11.0, 18.0 - i * 0.8)
    z = 30.0
    ground_holes = []   # (z0, z1, x0, x1) removed from the full track
    things = []
    weapons = []
    water_id = [0]
    less = PICKUP_LESS[min(i, len(PICKUP_LESS) - 1)] if pickup_less is None else pickup_less

    def water(z0, z1, x0, x1):
        water_id[0] += 1
        ground_holes.append((z0, z1, x0, x1))
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        w, d = x1 - x0, z1 - z0
        things.append(box("Water%d" % water_id[0], (cx, -2.0, cz), (w, 3.0, d), tag="Water", trigger=True, solid=False))
        things.append(node("WaterSurface%d" % water_id[0], (cx, -0.45, cz), components=[
            {"type": "MeshFilter", "shape": "Box", "size": [w, 0.1, d]},
            {"type": "MeshRenderer", "materials": ["@Materials/Water"], "castShadows": False}]))

    for n, f in enumerate(plan):
        k = f[0]
        if k == "pickup":
            things.append({"template": "Balloons/BalloonPickup", "name": "Pickup%d" % n,
                           "transform": {"position": [f[1], 0, z]},
                           "components": [{"type": "BalloonCollect", "balloonID": max(1, f[2] - less)}]})
            mix = WEAPON_MIX[i % len(WEAPON_MIX)]
            wx = -f[1] if f[1] != 0 else (1.8 if n % 2 else -1.8)
            weapons.append({"template": "Weapons/WeaponPickup", "name": "WeaponPickup%d" % n,
                            "transform": {"position": [wx, 0, z + 4]},
                            "components": [{"type": "WeaponCollect", "weaponID": mix[len(weapons) % len(mix)]}]})
            z += 8
            continue
        if k == "row":
            for j, x in enumerate(ROW_XS):
                things.append({"template": "Balloons/BalloonPickup", "name": "Row%d_%d" % (n, j),
                               "transform": {"position": [x, 0, z]},
                               "components": [{"type": "BalloonCollect", "balloonID": 1}]})
            # Room to see the float button come up before what needs it.
            z += 14
            continue
        if k == "pool":
            s, length = f[1], f[2]
            e = pool_edge or POOL_EDGE[min(i, len(POOL_EDGE) - 1)]
            x0, x1 = (e, HALF_TRACK) if s > 0 else (-HALF_TRACK, -e)
            water(z, z + length, x0, x1)
            z += length
        elif k == "narrow":
            length = f[1]
            half = NARROW_HALF[min(i, len(NARROW_HALF) - 1)]
            water(z, z + length, -HALF_TRACK, -half)
            water(z, z + length, half, HALF_TRACK)
            z += length
        elif k == "zigzag":
            length = f[1]
            e = pool_edge or POOL_EDGE[min(i, len(POOL_EDGE) - 1)]
            water(z, z + length, e, HALF_TRACK)
            z += length + 9
            water(z, z + length, -HALF_TRACK, -e)
            z += length
        elif k == "block":
            s = f[1]
            things.append(box("Block%d" % n, (s * 2.0, 1.0, z + 1), (4.0, 2.0, 2.0), "@Materials/EnemyRed", tag="Obstacle"))
            z += 2
        elif k == "wall":
            # A moat before the wall: a rider who does not float drops into the water and the
            # level ends, instead of standing against the wall for good.
            water(z, z + MOAT, -HALF_TRACK - 0.3, HALF_TRACK + 0.3)
            z += MOAT
            things.append(box("Wall%d" % n, (0, 1.75, z + 1), (2 * HALF_TRACK + 0.6, 3.5, 2.0), "@Materials/Locked", tag="Obstacle"))
            z += 2
        elif k == "gap":
            length = f[1]
            water(z, z + length, -HALF_TRACK - 0.3, HALF_TRACK + 0.3)
            # Drone-only cushion over the gap (its layer collides with the balls only for drones).
            things.append(box("HoverCushion%d" % n, (0, -0.05, z + length / 2), (2 * HALF_TRACK, 0.1, length),
                              "@Materials/Ghost", layer=9, shadows=False))
            z += length
        z += spacing
    L = z + 10

    # Ground: the full track minus the holes, cut into strips along z.
    cuts = sorted({-10.0, L} | {h[0] for h in ground_holes} | {h[1] for h in ground_holes})
    ground = []
    gid = 0
    for a, b in zip(cuts, cuts[1:]):
        if b - a < 1e-6:
            continue
        xs = [(-HALF_TRACK - 0.3, HALF_TRACK + 0.3)]
        for (z0, z1, x0, x1) in ground_holes:
            if z0 < b and z1 > a:
                nxt = []
                for (u0, u1) in xs:
                    if x1 <= u0 or x0 >= u1:
                        nxt.append((u0, u1))
                        continue
                    if x0 > u0:
                        nxt.append((u0, x0))
                    if x1 < u1:
                        nxt.append((x1, u1))
                xs = nxt
        for (u0, u1) in xs:
            if u1 - u0 < 0.05:
                continue
            gid += 1
            ground.append(box("Ground%d" % gid, ((u0 + u1) / 2, -0.5, (a + b) / 2), (u1 - u0, 1.0, b - a),
                              "@Materials/Sand", tag="Ground", shadows=False))
    edges = [mesh("EdgeL", "Box", (0.25, 0.12, L + 10), "@Materials/White", (-HALF_TRACK - 0.3, 0.06, (L - 10) / 2), shadows=False),
             mesh("EdgeR", "Box", (0.25, 0.12, L + 10), "@Materials/White", (HALF_TRACK + 0.3, 0.06, (L - 10) / 2), shadows=False)]

    # Arena.
    az = L
    arena = node("Arena", (0, 0, az), children=[
        box("Floor", (0, -0.5, 13), (20, 1.0, 26), "@Materials/Grass", tag="Ground", shadows=False),
        mesh("Ring", "Torus", (12, 0.08, 12), "@Materials/White", (0, 0.02, 12), radius=0.12, shadows=False),
        box("WallL", (-10.5, 1.5, 13), (1, 3, 26), "@Materials/White", tag="ColliderWall"),
        box("WallR", (10.5, 1.5, 13), (1, 3, 26), "@Materials/White", tag="ColliderWall"),
        box("WallEnd", (0, 1.5, 26.5), (22, 3, 1), "@Materials/White", tag="ColliderWall"),
        box("WallEntryL", (-7.2, 1.5, -0.5), (5.6, 3, 1), "@Materials/White", tag="ColliderWall"),
        box("WallEntryR", (7.2, 1.5, -0.5), (5.6, 3, 1), "@Materials/White", tag="ColliderWall"),
        # Tall enough that a rider floating on a balloon still enters the arena.
        box("BarrierCollider", (0, 10.0, 0.5), (9, 20, 1), tag="BarrierCollider", trigger=True, solid=False),
        node("Barrier", (0, 0, -0.5), active=False, tag="ColliderWall", components=[
            {"type": "BoxCollider", "size": [8.8, 3, 1], "center": [0, 1.5, 0]}], children=[
            mesh("Bars", "Box", (8.8, 3, 0.4), "@Materials/Ghost", (0, 1.5, 0), shadows=False),
            mesh("Top", "Box", (8.8, 0.3, 0.6), "@Materials/Gold", (0, 3.0, 0))]),
        node("CameraPos", (0, 8, -4), rot=(30, 0, 0)),
    ])
    enemy_kind = ENEMY_PLAN[i][3]
    enemy = {"template": "Riders/EnemyFighter", "name": "Enemy",
             "transform": {"position": [0, 1.0, az + 16], "rotation": [0, 90, 0]},
             "overrides": {"Fighter": {"components": [
                               {"type": "Character", "vehicleType": enemy_kind, "difficulty": ENEMY_PLAN[i][0]},
                               {"type": "WeaponAbilities", "weaponIndex": ENEMY_PLAN[i][1] + [0, 0]}]},
                           "Fighter/Balloons": {"components": [dict(
                               {"type": "BalloonManager", "initBalloonCount": ENEMY_PLAN[i][2]},
                               **ENEMY_LAYOUTS.get(i, {}))]}}}
    player = {"template": "Riders/PlayerFighter", "name": "Player",
              "transform": {"position": [0, 1.0, 0], "rotation": [0, -90, 0]}}
    return node("Map%d" % i, components=[
        {"type": "Map", "mapType": "Default", "barrier": "#Arena/Barrier", "cameraPos": "#Arena/CameraPos",
         "playerCharacter": "#Player/Fighter:Character", "enemyCharacter": "#Enemy/Fighter:Character"}],
        children=[node("Track", children=ground + edges), node("Hazards", children=things), node("Weapons", children=weapons), arena, player, enemy])


def stripes(rel, size=64, bands=4):
    """A soft white stripe picture (rows fade in and out), the scrolling texture of hover fields."""
    import math, struct, zlib
    rows = b""
    for y in range(size):
        a = int(255 * (0.55 + 0.45 * math.cos(2 * math.pi * bands * y / size)))
        rows += b"\0" + bytes([255, 255, 255, a]) * size
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(os.path.join(A, rel), "wb") as f:
        f.write(data)


def scenery(level_node):
    """The level's living scenery: water scrolls with the game time, the drones' hover
    cushions drift. Found by name, so it holds whatever the layout puts where."""
    for n in next(c for c in level_node["children"] if c["name"] == "Hazards").get("children", []):
        name = n.get("name", "")
        if name.startswith("WaterSurface"):
            n["components"].append({"type": "UVscroll", "materialId": 0, "scrollSpeedX": 0.04, "scrollSpeedY": 0.12})
        elif name.startswith("HoverCushion"):
            rend = next(c for c in n["components"] if c["type"] == "MeshRenderer")
            rend["materials"] = ["@Materials/HoverField"]
            n["components"].append({"type": "ScrollOffsetTexture", "_meshRenderer": "#Hazards/%s:MeshRenderer" % name,
                                    "_speedX": 0.0, "_speedY": 0.6})
    return level_node


def main():
    stripes("Sprites/Stripes.png")
    write("Riders/Rider.json", rider())
    for k, v in VEHICLE_FILES.items():
        write("Vehicles/%s.json" % v, {"Default": runner_vehicle, "Drone": drone_vehicle, "Walker": walker_vehicle,
                                      "Spider": spider_vehicle, "Spinner": spinner_vehicle}[k]())
    clips()
    balloons()
    write("Riders/PlayerFighter.json", fighter(True))
    write("Riders/EnemyFighter.json", fighter(False, balloons_at_start=1))
    for i in range(LEVELS):
        write("Maps/Map%d.json" % i, scenery(level(i)))
    write("Balance/DifficultyTarget.json", balance_target(LEVELS, BOSS_LEVELS))


if __name__ == "__main__":
    main()
