#!/usr/bin/env python3
"""Menu content: vehicle and talent pictures, unlock records, fallback strings, the boss
step template and the four screens of assets/Scenes/Game.json. Standard library only."""
import json, math, os, struct, zlib

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "assets")

def png(path, w, h, px):
    raw = b"".join(b"\0" + bytes(px[y * w * 4:(y + 1) * w * 4]) for y in range(h))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

def hexc(s):
    return tuple(int(s[i:i + 2], 16) for i in (0, 2, 4))

def draw(path, bg, fg, shapes, size=256):
    """shapes: signed-distance functions in unit coordinates (-1..1), y up; union drawn in fg."""
    px = bytearray(size * size * 4)
    for y in range(size):
        for x in range(size):
            u, v = (x + 0.5) / size * 2 - 1, 1 - (y + 0.5) / size * 2
            # rounded square backdrop with a darker rim
            q = max(abs(u), abs(v)) - 0.72
            d_bg = math.hypot(max(abs(u) - 0.72, 0), max(abs(v) - 0.72, 0)) - 0.24 if q > -1 else 0
            a_bg = min(max(0.5 - d_bg * size / 2, 0), 1)
            shade = 0.82 + 0.18 * (v + 1) / 2
            col = [c * shade for c in bg]
            if d_bg > -0.07:
                col = [c * 0.7 for c in bg]
            d = min(s(u, v) for s in shapes)
            a_fg = min(max(0.5 - d * size / 2, 0), 1)
            # soft dark outline round the glyph
            a_ol = min(max(0.5 - (d - 0.05) * size / 2, 0), 1)
            col = [c * (1 - a_ol) + 30 * a_ol for c in col]
            col = [c * (1 - a_fg) + f * a_fg for c, f in zip(col, fg)]
            i = (y * size + x) * 4
            px[i:i + 4] = bytes([int(min(255, c)) for c in col] + [int(255 * a_bg)])
    png(path, size, size, px)

def circle(cx, cy, r):
    return lambda u, v: math.hypot(u - cx, v - cy) - r
def ring(cx, cy, r, t):
    return lambda u, v: abs(math.hypot(u - cx, v - cy) - r) - t
def box(cx, cy, hw, hh, rr=0.05):
    return lambda u, v: math.hypot(max(abs(u - cx) - hw, 0), max(abs(v - cy) - hh, 0)) - rr
def seg(ax, ay, bx, by, r):
    def f(u, v):
        px, py, dx, dy = u - ax, v - ay, bx - ax, by - ay
        h = max(0, min(1, (px * dx + py * dy) / (dx * dx + dy * dy)))
        return math.hypot(px - dx * h, py - dy * h) - r
    return f

WHITE = (255, 255, 255)
VEHICLES = [
    ("Runner", "3FA7FF", [box(0, 0.0, 0.45, 0.16), circle(-0.32, -0.3, 0.17), circle(0.32, -0.3, 0.17), box(-0.05, 0.26, 0.2, 0.1)], None),
    ("Drone", "34C98B", [box(0, 0, 0.22, 0.14), seg(-0.2, 0.05, -0.5, 0.35, 0.05), seg(0.2, 0.05, 0.5, 0.35, 0.05),
                         box(-0.5, 0.4, 0.2, 0.03), box(0.5, 0.4, 0.2, 0.03), circle(0, -0.28, 0.09)], 0.25),
    ("Walker", "FF9F1C", [box(0, 0.25, 0.3, 0.18), seg(-0.15, 0.1, -0.3, -0.55, 0.07), seg(0.15, 0.1, 0.3, -0.55, 0.07),
                          box(-0.34, -0.58, 0.12, 0.04), box(0.34, -0.58, 0.12, 0.04)], 0.34),
    ("Spider", "A66BFF", [circle(0, 0.05, 0.26)] + [seg(s * 0.2, 0.0, s * 0.6, y, 0.05) for s in (-1, 1) for y in (0.4, 0.0, -0.45)], 0.25),
    ("Spinner", "FF4F79", [ring(0, 0, 0.45, 0.08), circle(0, 0, 0.14), seg(0, 0, 0.45, 0, 0.06), seg(0, 0, -0.22, 0.39, 0.06), seg(0, 0, -0.22, -0.39, 0.06)], 0.2),
]
TALENTS = [
    ("SpeedBoost", "FFC93C", [seg(0.15, 0.6, -0.2, 0.0, 0.09), seg(-0.2, 0.0, 0.2, 0.0, 0.09), seg(0.2, 0.0, -0.15, -0.6, 0.09)], None),
    ("Multiplier", "3DDC84", [seg(-0.42, 0.22, -0.1, -0.22, 0.08), seg(-0.42, -0.22, -0.1, 0.22, 0.08), box(0.24, 0.0, 0.08, 0.3, 0.04), box(0.24, 0.0, 0.3, 0.08, 0.04)], 0.5),
    ("Backup", "FF4F79", [circle(0, 0.15, 0.36), seg(0, -0.2, 0.05, -0.62, 0.03)], 0.34),
    ("AttackBoost", "FF6B3D", [box(0, -0.05, 0.32, 0.26, 0.12), box(-0.2, 0.3, 0.08, 0.14, 0.08), box(0.0, 0.34, 0.08, 0.14, 0.08), box(0.2, 0.3, 0.08, 0.14, 0.08)], 0.25),
    ("LunarGravity", "8C5BFF", [lambda u, v: max(math.hypot(u, v) - 0.45, 0.36 - math.hypot(u - 0.2, v - 0.12))], 0.34),
    ("Slowdown", "3FA7FF", [ring(0, 0, 0.42, 0.07), seg(0, 0, 0, 0.28, 0.06), seg(0, 0, 0.2, -0.1, 0.06)], 0.5),
    ("Random", "FFD23F", [box(0, 0, 0.42, 0.42, 0.1), circle(-0.2, 0.2, 0.08), circle(0.2, -0.2, 0.08), circle(0, 0, 0.08), circle(0.2, 0.2, 0.08), circle(-0.2, -0.2, 0.08)], 0.25),
    ("Equalize", "1B2A4A", [box(0, 0.16, 0.42, 0.07, 0.04), box(0, -0.16, 0.42, 0.07, 0.04)], 0.34),
]

STRINGS = {
    "Play": "PLAY", "QuitQuestion": "Quit the game?", "Quit": "QUIT", "Cancel": "CANCEL", "Locked": "Locked", "Talents": "TALENTS", "Back": "BACK", "RemoveAds": "NO ADS",
    "NewTalent": "NEW TALENT!", "LevelComplete": "LEVEL COMPLETE!", "LevelFailed": "KNOCKED OUT!",
    "Next": "NEXT", "Retry": "RETRY", "GetNow": "GET IT NOW", "NewVehicle": "NEW VEHICLE",
    "ChooseTalent": "CHOOSE A TALENT", "SwipeToSteer": "SWIPE TO STEER", "Boss": "BOSS FIGHT!",
    "NextBoss": "NEXT BOSS",
    "vehicle.Runner.name": "RUNNER", "vehicle.Runner.desc": "Balanced and quick off the line",
    "vehicle.Drone.name": "DRONE", "vehicle.Drone.desc": "Hovers over water and gaps",
    "vehicle.Walker.name": "WALKER", "vehicle.Walker.desc": "Heavy legs, stomps the ground",
    "vehicle.Spider.name": "SPIDER", "vehicle.Spider.desc": "Four arms to joust with",
    "vehicle.Spinner.name": "SPINNER", "vehicle.Spinner.desc": "Spins to knock rivals away",
    "talent.SpeedBoost.name": "SPEED", "talent.SpeedBoost.desc": "Drive half as fast again",
    "talent.Multiplier.name": "MULTIPLIER", "talent.Multiplier.desc": "Weapons upgrade faster",
    "talent.Backup.name": "BACKUP", "talent.Backup.desc": "A spare balloon after a second",
    "talent.AttackBoost.name": "FURY", "talent.AttackBoost.desc": "Swing twice as fast",
    "talent.LunarGravity.name": "MOON", "talent.LunarGravity.desc": "Fall as slowly as on the moon",
    "talent.Slowdown.name": "SLOWDOWN", "talent.Slowdown.desc": "The enemy moves at half speed",
    "talent.Random.name": "LUCKY DIP", "talent.Random.desc": "Random new weapons in the arena",
    "talent.Equalize.name": "MIRROR", "talent.Equalize.desc": "The enemy gets your weapons",
}

def write_json(rel, data):
    p = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "w") as f:
        json.dump(data, f, indent=2)
        f.write("\n")

def content():
    for name, bg, shapes, add in VEHICLES:
        draw(os.path.join(ROOT, "Sprites/Vehicles", name + ".png"), hexc(bg), WHITE, shapes)
        write_json(f"Unlocks/Vehicles/{name}.vehicle.json", {
            "sprite": f"@Sprites/Vehicles/{name}", "unlockKey": f"VEHICLE_{name.upper()}",
            "addAmout": add if add else 0.0, "skillName": f"vehicle.{name}.name",
            "skillDescription": f"vehicle.{name}.desc"})
    for name, bg, shapes, add in TALENTS:
        draw(os.path.join(ROOT, "Sprites/Talents", name + ".png"), hexc(bg), WHITE, shapes)
        write_json(f"Unlocks/Talents/{name}.talent.json", {
            "sprite": f"@Sprites/Talents/{name}", "unlockKey": f"TALENT_{name.upper()}",
            "addAmout": add if add else 0.0, "talentName": f"talent.{name}.name",
            "talentDescription": f"talent.{name}.desc", "talent": name})
    write_json("UI/Strings.json", STRINGS)

# ---------- screens ----------
def rt(amin, amax, pivot, size, pos):
    return {"type": "RectTransform", "anchorMin": amin, "anchorMax": amax, "pivot": pivot,
            "sizeDelta": size, "anchoredPosition": pos}
def at(ax, ay, w, h, x=0, y=0, pivot=None):
    return rt([ax, ay], [ax, ay], pivot or [0.5, 0.5], [w, h], [x, y])
def node(name, comps, children=None, active=True):
    n = {"name": name, "components": comps}
    if children: n["children"] = children
    if not active: n["active"] = False
    return n
def img(color, radius=60, shape="RoundedRectangle", **kw):
    d = {"type": "Image", "shape": shape, "cornerRadius": radius, "color": color}
    d.update(kw)
    return d
def sprite_img(sprite, color="#FFFFFF", **kw):
    d = {"type": "Image", "sprite": sprite, "color": color, "preserveAspect": True}
    d.update(kw)
    return d
def text(key, size, color="#FFFFFF", outline=8, font="@Fonts/LeagueSpartan-Black", **kw):
    d = {"type": "Text", "text": STRINGS.get(key, key), "fontSize": size, "color": color, "font": font,
         "outlineColor": "#1B2A4A", "outlineWidth": outline}
    d.update(kw)
    return d
SHADOW = {"shadowColor": "#1B2A4A66", "shadowOffset": [0, -14], "shadowSoftness": 18}
def button(name, rect, color, label=None, label_size=96, icon=None, active=True, extra=None):
    children = []
    if icon:
        children.append(node("Icon", [at(0.5, 0.5, rect["sizeDelta"][1] * 0.62, rect["sizeDelta"][1] * 0.62,
                                         0 if not label else -rect["sizeDelta"][0] * 0.3), icon]))
    if label:
        children.append(node("Label", [rt([0, 0], [1, 1], [0.5, 0.5], [0, 0], [40 if icon else 0, 4]),
                                      text(label, label_size)]))
    comps = [rect, img(color, min(rect["sizeDelta"][1] / 2, 70), **SHADOW), {"type": "Button"}]
    comps += extra or []
    return node(name, comps, children, active)

FULL = rt([0, 0], [1, 1], [0.5, 0.5], [0, 0], [0, 0])

def home():
    talent_buttons, talent_refs = [], []
    for i, (name, *_rest) in enumerate(TALENTS):
        # Two columns, four rows: every card inside the panel, under the title and clear of BACK.
        col, row = i % 2, i // 2
        x = -270 + col * 540
        y = 374 - row * 305
        path = f"Canvas/MenuHome/TalentSetter/TalentPanel/Talent{i}"
        talent_refs.append(f"#{path}:TalentButton")
        talent_buttons.append(node(f"Talent{i}", [
            at(0.5, 0.5, 500, 285, x, y), img("#FFFFFF", 56, **SHADOW), {"type": "Button", "pressedScale": 0.96},
            {"type": "CanvasGroup"},
            {"type": "TalentButton", "icon": f"#{path}/Icon:Image", "boxImage": f"#{path}:Image",
             "boxName": f"#{path}/NameBox", "boxLocked": f"#{path}/LockBox",
             "displayName": f"#{path}/NameBox/Name:Text", "displayDescription": f"#{path}/Description:Text",
             "canvasGroup": f"#{path}:CanvasGroup", "selectedColor": "#FFD23F",
             "unselectedColor": "#FFFFFF", "lockedColor": "#2A2F45"}], [
            node("Icon", [at(0.5, 1, 120, 120, 0, -75), sprite_img(f"@Sprites/Talents/{name}")]),
            node("NameBox", [at(0.5, 0, 440, 66, 0, 110), img("#1B2A4A", 33)], [
                node("Name", [FULL, text(f"talent.{name}.name", 52, outline=0)])]),
            node("LockBox", [at(0.5, 0, 440, 66, 0, 110), img("#8A8FA8", 33)], [
                node("Name", [FULL, text("Locked", 48, outline=0)])], active=False),
            node("Description", [at(0.5, 0, 460, 70, 0, 38),
                                 text(f"talent.{name}.desc", 36, "#1B2A4A", 0, "@Fonts/Quicksand-Bold")])]))
    H = "Canvas/MenuHome"
    return node("MenuHome", [FULL, {"type": "MenuHome",
        "bPlay": f"#{H}/Play:Button", "bSetting": f"#{H}/Settings:Button", "bRemoveAds": f"#{H}/RemoveAds:Button",
        "vehicleSetter": f"#{H}/Showroom:VehicleSetter", "talentSetter": f"#{H}/TalentSetter:TalentSetter",
        "iFillMask": f"#{H}/TalentUnlocking/Gauge/Fill:Image", "iFill": f"#{H}/TalentUnlocking/Picture:Image",
        "newTalentText": f"#{H}/TalentUnlocking/NewTalent:Text", "talentUnlocking": f"#{H}/TalentUnlocking",
        "talentDest": f"#{H}/TalentDest", "talentBegin": f"#{H}/TalentBegin"}], [
        node("Title", [rt([0, 1], [1, 1], [0.5, 1], [-120, 300], [0, -300]),
                       text("PopJoust", 210, outline=12, shadowColor="#1B2A4A55", shadowOffset=[0, -14])]),
        button("Settings", at(1, 1, 170, 170, -130, -200), "#5A6CFF", icon=sprite_img("@Sprites/UI/Gear")),
        button("RemoveAds", at(0, 1, 300, 150, 200, -200), "#FF4F79", "RemoveAds", 56),
        node("Showroom", [FULL, {"type": "VehicleSetter",
            "vehicleDisplay": f"#{H}/Showroom/Panel", "bLock": f"#{H}/Showroom/Panel/Lock:Button",
            "bPrev": f"#{H}/Showroom/Panel/Prev:Button", "bNext": f"#{H}/Showroom/Panel/Next:Button",
            "displayName": f"#{H}/Showroom/Panel/NameCard/Name:Text",
            "displayDescription": f"#{H}/Showroom/Panel/NameCard/Description:Text",
            "unlockableVehicles": [f"@Unlocks/Vehicles/{v[0]}" for v in VEHICLES]}], [
            node("Panel", [FULL], [
                button("Prev", at(0, 0.5, 170, 220, 130, -80), "#FFFFFF", icon=text("<", 130, "#1B2A4A", 0)),
                button("Next", at(1, 0.5, 170, 220, -130, -80), "#FFFFFF", icon=text(">", 130, "#1B2A4A", 0)),
                node("NameCard", [at(0.5, 0, 1000, 250, 0, 830), img("#FFFFFFDD", 60, **SHADOW)], [
                    node("Name", [at(0.5, 1, 960, 110, 0, -70), text("vehicle.Runner.name", 100, "#1B2A4A", 0)]),
                    node("Description", [at(0.5, 0, 960, 90, 0, 60),
                                         text("vehicle.Runner.desc", 48, "#3A4566", 0, "@Fonts/Quicksand-Bold")])]),
                button("Lock", at(0.5, 0, 560, 210, 0, 440), "#8A8FA8", "Locked", 90,
                       icon=sprite_img("@Sprites/UI/Padlock"), active=False),
            ])]),
        button("Play", at(0.5, 0, 620, 230, 0, 440), "#34C98B", "Play", 130),
        node("TalentSetter", [FULL, {"type": "TalentSetter",
            "bTalent": f"#{H}/TalentSetter/TalentButton:Button", "bGoBack": f"#{H}/TalentSetter/GoBack:Button",
            "talentDisplay": f"#{H}/TalentSetter/TalentPanel",
            "talentUnlockList": [f"@Unlocks/Talents/{t[0]}" for t in TALENTS],
            "talentButtonList": talent_refs}], [
            button("TalentButton", at(0.5, 1, 460, 150, 0, -690), "#FFB627", "Talents", 72,
                   icon=sprite_img("@Sprites/Talents/SpeedBoost")),
            node("TalentPanel", [at(0.5, 0.5, 1140, 1480, 0, -20), img("#1B2A4ACC", 80)], [
                node("Heading", [at(0.5, 1, 1000, 120, 0, -80), text("ChooseTalent", 80)])] + talent_buttons, active=False),
            button("GoBack", at(0.5, 0, 620, 200, 0, 440), "#5A6CFF", "Back", 110, active=False),
        ]),
        # The talent gauge after a win comes up over the showroom, clear of the title and of
        # the TALENTS button.
        node("TalentBegin", [at(0.5, 1, 10, 10, 0, -1000)]),
        node("TalentDest", [at(0.5, 1, 10, 10, 0, -1000)]),
        node("TalentUnlocking", [at(0.5, 1, 900, 300, 0, -1000), img("#FFFFFFEE", 70, **SHADOW)], [
            node("Picture", [at(0, 0.5, 220, 220, 140, 0), sprite_img("@Sprites/Talents/Multiplier")]),
            node("Gauge", [at(0, 0.5, 560, 70, 560, -40), img("#D7DBEA", 35)], [
                node("Fill", [FULL, img("#FFB627", 35, fillMethod="Horizontal", fillAmount=0)])]),
            node("NewTalent", [at(0, 0.5, 560, 100, 560, 70), text("NewTalent", 72, "#FF4F79", 6)], active=False),
        ], active=False),
    ], active=False)

def hud():
    G = "Canvas/MenuGame"
    return node("MenuGame", [FULL, {"type": "MenuGame",
        "bBack": f"#{G}/Back:Button", "specialButton": f"#{G}/Special:Button", "switchButton": f"#{G}/Switch:Button",
        "balloonButton": f"#{G}/Balloon:Image", "balloonFill": f"#{G}/Balloon/Fill:Image",
        "UIBoss": f"#{G}/BossArea", "UIBossPrevision": f"#{G}/Forecast", "bossIcon": f"#{G}/BossArea/Icon:Image",
        "bossIconPrevision": f"#{G}/Forecast/Steps/BossIcon:Image", "bossSteps": f"#{G}/Forecast/Steps",
        "bossStepTemplate": "@UI/BossStep", "upgradeHands": f"#{G}/UpgradeHands:UpgradeHands",
        "uiJoystick": f"#{G}/Joystick:UiJoystick",
        "levelText": f"#{G}/LevelNumber/Label:Text"}], [
        joystick(f"{G}/Joystick"),
        gauges(f"{G}/UpgradeHands"),
        node("LevelNumber", [at(0.5, 1, 420, 100, 40, -500), img("#1B2A4A99", 50)], [
            node("Label", [FULL, text("", 60, outline=6, wrap=False)])]),
        button("Back", at(0, 1, 150, 150, 130, -270), "#FFFFFF", icon=text("<", 110, "#1B2A4A", 0)),
        node("Forecast", [at(0.5, 1, 900, 190, 40, -270), img("#1B2A4A99", 95)], [
            node("Label", [at(0.5, 1, 600, 60, 0, 40), text("NextBoss", 48, outline=6)]),
            node("Steps", [at(0.5, 0.5, 860, 150, 0, 0), {"type": "HorizontalRow", "spacing": 18}] if False else
                 [at(0.5, 0.5, 860, 150, 0, 0)], [
                node("BossIcon", [at(1, 0.5, 150, 150, -80, 0), sprite_img("@BossIcons/BossIconRandom")])])]),
        node("BossArea", [at(0.5, 1, 700, 220, 0, -270), img("#FF4F79DD", 100)], [
            node("Icon", [at(0, 0.5, 180, 180, 110, 0), sprite_img("@BossIcons/BossIconRandom")]),
            node("Label", [at(0.5, 0.5, 480, 120, 90, 0), text("Boss", 64, wrap=False)])], active=False),
        button("Special", at(1, 0, 260, 260, -190, 480), "#A66BFF", icon=text("!", 150, outline=0), active=False),
        button("Switch", at(0, 0, 260, 260, 190, 480), "#3FA7FF", icon=text("<>", 110, outline=0), active=False),
        node("Balloon", [at(1, 0, 240, 240, -190, 800), img("#FFFFFF", 120, shape="Circle", **SHADOW), {"type": "Button"}], [
            node("Fill", [at(0.5, 0.5, 200, 200), img("#FF4F79", 100, shape="Circle", fillMethod="Radial360")]),
            node("Icon", [at(0.5, 0.5, 150, 150), sprite_img("@Sprites/Talents/Backup")])], active=False),
    ], active=False)

def joystick(path):
    """Ring and knob (shown with the ring), placed by UiJoystick under the finger; they never
    take a touch."""
    r = 2 * 200  # the joystick radius of 200 reference pixels, as a diameter
    return node("Joystick", [FULL, {"type": "UiJoystick", "iBg": f"#{path}/Ring", "iPoint": f"#{path}/Ring/Knob"}], [
        node("Ring", [at(0, 0, r, r), sprite_img("@Sprites/UI/JoystickRing", raycastTarget=False)], [
            node("Knob", [at(0.5, 0.5, 170, 170), sprite_img("@Sprites/UI/JoystickKnob", raycastTarget=False)])],
            active=False)])

HANDS = ["LeftHand", "RightHand", "OtherLeftHand", "OtherRightHand"]
def gauges(path):
    """One bar and level label per hand; the component keeps each over its hand on screen."""
    comp = {"type": "UpgradeHands"}
    kids = []
    for h in HANDS:
        field = h[0].lower() + h[1:]
        comp[field] = f"#{path}/{h}"
        comp[field + "Fill"] = f"#{path}/{h}/Bar/Fill:Image"
        comp[field + "LevelText"] = f"#{path}/{h}/Level:Text"
        gauge = node(h, [at(0.5, 0.5, 230, 110, pivot=[0.5, -0.6]), img("#1B2A4ACC", 30)], [
            node("Level", [at(0.5, 1, 300, 56, 0, -30), text("", 36, outline=5, wrap=False)]),
            node("Bar", [at(0.5, 0, 190, 30, 0, 24), img("#FFFFFF44", 15)], [
                node("Fill", [FULL, img("#FFD23F", 15, fillMethod="Horizontal", fillAmount=0)])])])
        gauge["transform"] = {"scale": [0, 0, 0]}
        kids.append(gauge)
    return node("UpgradeHands", [FULL, comp], kids)

def console():
    """The arena console under the camera: a stick and three buttons, lowered until the arena."""
    C = "Camera/CombatController"
    def mesh(shape, size, mat, **extra):
        return [{"type": "MeshFilter", "shape": shape, "size": size},
                {"type": "MeshRenderer", "materials": [mat], "castShadows": False}] + list(extra.values())
    def button(name, x, z, d, mat, index):
        n = node(name, mesh("Cylinder", [d, 0.2, d], mat) + [
            {"type": "BoxCollider", "isTrigger": True, "size": [d + 0.1, 0.5, d + 0.1]},
            {"type": "CombatButton", "button": index}])
        n["transform"] = {"position": [x, 0.47, z]}
        return n
    base = node("Base", mesh("RoundedBox", [2.3, 0.4, 1.25], "@Materials/Navy"))
    base["transform"] = {"position": [0, 0.2, 0.05]}
    shaft = node("Shaft", mesh("Cylinder", [0.09, 0.5, 0.09], "@Materials/White"))
    shaft["transform"] = {"position": [0, 0.25, 0]}
    knob = node("Knob", mesh("Sphere", [0.34, 0.34, 0.34], "@Materials/ConsoleButton"))
    knob["transform"] = {"position": [0, 0.52, 0]}
    socket = node("Socket", mesh("Cylinder", [0.5, 0.06, 0.5], "@Materials/White"))
    socket["transform"] = {"position": [0, 0.0, 0]}
    stick = node("Stick", [], [socket, shaft, knob])
    stick["transform"] = {"position": [-0.72, 0.4, 0]}
    buttons = node("CombatButtons", [], [
        button("Left", 0.05, -0.12, 0.46, "@Materials/ConsoleButton", 0),
        button("Right", 0.68, -0.12, 0.46, "@Materials/ConsoleButton", 1),
        button("Special", 0.36, 0.36, 0.34, "@Materials/ConsoleAbility", 2)], active=False)
    root = node("CombatController", [{"type": "CombatController",
        "joystickObj": f"#{C}/Stick", "leftButton": f"#{C}/CombatButtons/Left",
        "rightButton": f"#{C}/CombatButtons/Right", "specialButton": f"#{C}/CombatButtons/Special",
        "normalMat": "@Materials/ConsoleButton", "otherNormalMat": "@Materials/ConsoleAbility",
        "pressedMat": "@Materials/ConsolePressed", "combatButtons": f"#{C}/CombatButtons",
        "additionnalButton": f"#{C}/CombatButtons/Special"}], [base, stick, buttons])
    # Close to the lens and small: it reads as a pad held at the bottom of the screen.
    root["transform"] = {"position": [0, -0.4, 0.38], "rotation": [-58, 0, 0], "scale": 0.055}
    for name, color in (("ConsoleButton", "#FF4F79"), ("ConsoleAbility", "#A66BFF"), ("ConsolePressed", "#FFD23F")):
        with open(os.path.join(ROOT, "Materials", name + ".mat.json"), "w") as f:
            f.write(json.dumps({"shading": "Flat", "color": color}) + "\n")
    return root

def win():
    W = "Canvas/MenuWin"
    return node("MenuWin", [FULL, img("#1B2A4A88", 0, shape="Rectangle"), {"type": "MenuWin",
        "bNext": f"#{W}/Next:Button", "bGetNow": f"#{W}/GetNow:Button",
        "iFillBack": f"#{W}/VehicleUnlocking/Back:Image", "iFill": f"#{W}/VehicleUnlocking/Fill:Image",
        "tFill": f"#{W}/VehicleUnlocking/Percent:Text", "vehicleUnlocking": f"#{W}/VehicleUnlocking"}], [
        node("Title", [at(0.5, 1, 1200, 260, 0, -330), text("LevelComplete", 120, "#FFD23F", 12)]),
        node("VehicleUnlocking", [at(0.5, 0.5, 900, 900, 0, 420), img("#FFFFFFEE", 90, **SHADOW)], [
            node("Heading", [at(0.5, 1, 800, 110, 0, -90), text("NewVehicle", 80, "#1B2A4A", 0)]),
            node("Back", [at(0.5, 0.5, 560, 560, 0, 20), sprite_img("@Sprites/Vehicles/Drone", "#2A2F45")]),
            node("Fill", [at(0.5, 0.5, 560, 560, 0, 20), sprite_img("@Sprites/Vehicles/Drone", fillMethod="Vertical", fillAmount=0)]),
            node("Percent", [at(0.5, 0, 800, 140, 0, 110), text("0%", 120, "#FF4F79", 8)])], active=False),
        # The buttons sit above where the arena console was, so taps still meant for the
        # attack buttons land on nothing.
        button("GetNow", at(0.5, 0, 900, 210, 0, 1110), "#FFB627", "GetNow", 76, icon=text(">", 120, outline=0)),
        button("Next", at(0.5, 0, 560, 210, 0, 860), "#34C98B", "Next", 120),
    ], active=False)

def lose():
    L = "Canvas/MenuLose"
    # The title says how the level was lost; the screen fills it in (knocked out, or water).
    return node("MenuLose", [FULL, img("#1B2A4A88", 0, shape="Rectangle"), {"type": "MenuLose", "bRetry": f"#{L}/Retry:Button",
                                                                              "title": f"#{L}/Title:Text"}], [
        node("Title", [at(0.5, 0.5, 1200, 300, 0, 400), text("", 100, "#FF4F79", 12)]),
        button("Retry", at(0.5, 0, 620, 230, 0, 860), "#FFB627", "Retry", 130),
    ], active=False)

def quit_panel():
    """The phone's back button on the home screen asks first."""
    Q = "Canvas/QuitConfirm"
    return node("QuitConfirm", [FULL, img("#1B2A4AAA", 0, shape="Rectangle")], [
        node("Box", [at(0.5, 0.5, 1000, 560), img("#FFFFFF", 90, **SHADOW)], [
            node("Question", [at(0.5, 1, 900, 200, 0, -150), text("QuitQuestion", 96, "#1B2A4A", 0)]),
            button("Quit", at(0.5, 0, 400, 190, -220, 110), "#FF4F79", "Quit", 90),
            button("Cancel", at(0.5, 0, 400, 190, 220, 110), "#34C98B", "Cancel", 90)])], active=False)

def tuto():
    T = "Canvas/Tutorial"
    return node("Tutorial", [FULL, {"type": "TutoCanva", "tuto": f"#{T}/Overlay", "hand": f"#{T}/Overlay/Hand"}], [
        node("Overlay", [FULL], [
            node("Hand", [at(0.5, 0, 260, 260, 0, 900), sprite_img("@Sprites/UI/Hand")]),
            # A hand under the player's own finger while the first level's overlay is up.
            node("Finger", [FULL, {"type": "Finger", "animateFinger": True, "finger": f"#{T}/Overlay/Finger/Pointer",
                                   "offset": [30, -110, 0]}], [
                node("Pointer", [at(0, 0, 200, 200), sprite_img("@Sprites/UI/Hand", raycastTarget=False)])]),
            node("Label", [at(0.5, 0, 1000, 140, 0, 1180), text("SwipeToSteer", 96, outline=10)])])])

def disc(path, shapes, fill, size=256):
    """A picture of the union of `shapes` in `fill` (r, g, b, a) on a clear ground."""
    px = bytearray(size * size * 4)
    for y in range(size):
        for x in range(size):
            u, v = (x + 0.5) / size * 2 - 1, 1 - (y + 0.5) / size * 2
            a = min(max(0.5 - min(s(u, v) for s in shapes) * size / 2, 0), 1)
            px[(y * size + x) * 4:(y * size + x + 1) * 4] = bytes(list(fill[:3]) + [int(fill[3] * a)])
    png(path, size, size, px)

def icons():
    disc(os.path.join(ROOT, "Sprites/UI/JoystickRing.png"), [ring(0, 0, 0.9, 0.07)], (255, 255, 255, 230))
    disc(os.path.join(ROOT, "Sprites/UI/JoystickKnob.png"), [circle(0, 0, 0.92)], (255, 255, 255, 200))
    draw(os.path.join(ROOT, "Sprites/UI/Gear.png"), (90, 108, 255), WHITE,
         [ring(0, 0, 0.34, 0.12)] + [box(0.5 * math.cos(a * math.pi / 4), 0.5 * math.sin(a * math.pi / 4), 0.08, 0.08) for a in range(8)], 128)
    draw(os.path.join(ROOT, "Sprites/UI/Padlock.png"), (138, 143, 168), WHITE,
         [box(0, -0.2, 0.4, 0.3, 0.06), lambda u, v: max(abs(math.hypot(u, v - 0.15) - 0.26) - 0.07, -(v - 0.15))], 128)
    draw(os.path.join(ROOT, "Sprites/UI/Hand.png"), (255, 210, 63), WHITE,
         [seg(0, -0.1, 0, 0.55, 0.12), box(0.05, -0.35, 0.3, 0.25, 0.1), seg(0.2, -0.2, 0.2, 0.2, 0.1), seg(0.38, -0.25, 0.38, 0.08, 0.09)], 128)
    draw(os.path.join(ROOT, "Sprites/UI/Step.png"), (200, 205, 225), WHITE, [circle(0, 0, 0.3)], 96)
    draw(os.path.join(ROOT, "Sprites/UI/StepLit.png"), (255, 79, 121), WHITE, [circle(0, 0, 0.3)], 96)
    write_json("UI/BossStep.json", node("BossStep", [at(0, 0.5, 100, 100), sprite_img("@Sprites/UI/Step"),
        {"type": "BossStep", "validated": "#Lit", "largeStep": "@Sprites/UI/StepLit"}], [
        node("Lit", [FULL, sprite_img("@Sprites/UI/StepLit")], active=False)]))

def scene():
    p = os.path.join(ROOT, "Scenes/Game.json")
    with open(p) as f:
        s = json.load(f)
    canvas = next(r for r in s["roots"] if r.get("name") == "Canvas")
    made = {"MenuHome": home(), "MenuGame": hud(), "MenuWin": win(), "MenuLose": lose(), "Tutorial": tuto(),
            "QuitConfirm": quit_panel()}
    # The joystick lives in the HUD, so a drag on another screen steers nothing.
    kids = [made.pop(c["name"]) if c.get("name") in made else c for c in canvas["children"]
            if c.get("name") != "Joystick"]
    kids += made.values()
    canvas["children"] = kids
    # The screens with buttons at the edges keep clear of notches and system bars.
    for k in kids:
        if k.get("name") in ("MenuHome", "MenuGame") and not any(c["type"] == "SafeArea" for c in k["components"]):
            k["components"].append({"type": "SafeArea"})
    # A screen that appears over a fight or an ad ignores the taps still meant for those.
    for k in kids:
        if k.get("name") in ("MenuHome", "MenuWin", "MenuLose") and not any(c["type"] == "TouchGuard" for c in k["components"]):
            k["components"].append({"type": "TouchGuard"})
    canvas["components"] = [c for c in canvas["components"] if c["type"] != "BackButton"] + [{
        "type": "BackButton", "quitPanel": "#Canvas/QuitConfirm",
        "bQuit": "#Canvas/QuitConfirm/Box/Quit:Button", "bCancel": "#Canvas/QuitConfirm/Box/Cancel:Button"}]
    camera = next(r for r in s["roots"] if r.get("name") == "Camera")
    # The console sits a third of a unit from the lens.
    next(c for c in camera["components"] if c["type"] == "Camera")["nearClipPlane"] = 0.05
    camera["children"] = [c for c in camera.get("children", []) if c.get("name") != "CombatController"] + [console()]
    game = next(r for r in s["roots"] if r.get("name") == "Game")
    game["components"][0]["combatController"] = "#Camera/CombatController:CombatController"
    # Fixed labels translate themselves; labels the screens fill in at run time do not.
    fixed = {v for k, v in STRINGS.items() if not k.startswith(("vehicle.", "talent."))}
    def translate(n):
        comps = n.get("components", [])
        texts = [c for c in comps if c.get("type") == "Text"]
        if texts and texts[0].get("text") in fixed and not any(c.get("type") == "I18nElement" for c in comps):
            comps.append({"type": "I18nElement"})
        for ch in n.get("children", []):
            translate(ch)
    for k in kids:
        translate(k)
    with open(p, "w") as f:
        json.dump(s, f, indent=2)
        f.write("\n")
    previews(s)

def previews(game):
    """Development scenes: the game walked to its win screen (ScreenPreview, for screenshots:
    popjoust --scene Scenes/Previews/WinScreen --frames 90 --screenshot win.png), and the
    general steering controller with the touches drawn."""
    win = dict(game, roots=game["roots"] + [
        node("ScreenPreview", [{"type": "ScreenPreview", "state": 4, "delay": 0.5}])])
    touch = {"roots": [
        {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
        node("Input", [{"type": "NovraController", "showTouches": True, "inputType": "Dynamic"}])]}
    for name, scene_json in (("WinScreen", win), ("TouchInput", touch)):
        path = os.path.join(ROOT, "Scenes/Previews", name + ".json")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            json.dump(scene_json, f, indent=1 if name == "WinScreen" else 2)
            f.write("\n")

if __name__ == "__main__":
    content()
    icons()
    scene()
