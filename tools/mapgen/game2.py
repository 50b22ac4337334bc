#!/usr/bin/env python3
"""Writes assets/scenes/Game2.json, the map, from the layout below.

The map is data; this script is only the level designer's pen: walls, yards, trees, zones and
the whole UI tree are laid out here in a few readable tables and written out as the scene file.
Run it after changing the layout:  python3 tools/mapgen/game2.py
"""
import json
import math
import os
import sys

HALF = 20.0          # the playfield spans [-HALF, HALF] on x and z
WALL_H = 2.0
WALL_T = 0.4

# --- colours -------------------------------------------------------------------------------
GRASS = [0.36, 0.52, 0.30, 1]
PATH = [0.55, 0.50, 0.40, 1]
WALL = [0.62, 0.58, 0.54, 1]
BRICK = [0.55, 0.34, 0.28, 1]
TRUNK = [0.42, 0.30, 0.20, 1]
LEAVES = [0.22, 0.45, 0.24, 1]
GEN = [0.85, 0.70, 0.20, 1]
CAGE = [0.30, 0.30, 0.34, 1]
KID_COLOURS = [[0.25, 0.55, 0.95, 1], [0.95, 0.55, 0.20, 1], [0.60, 0.35, 0.85, 1],
               [0.30, 0.80, 0.55, 1], [0.95, 0.85, 0.30, 1]]
MANIAC = [0.70, 0.12, 0.12, 1]
MANIAC_HAT = [0.15, 0.15, 0.15, 1]

objects = []
templates = []


def obj(id_, name=None, pos=(0, 0, 0), rot=None, scale=None, comps=None, children=None,
        active=True, layer=None, tag=None):
    o = {"id": id_, "name": name or id_}
    if not active:
        o["active"] = False
    if layer is not None:
        o["layer"] = layer
    if tag:
        o["tag"] = tag
    o["position"] = [round(v, 3) for v in pos]
    if rot:
        o["rotation"] = list(rot)
    if scale:
        o["scale"] = list(scale)
    o["components"] = comps or []
    if children:
        o["children"] = children
    return o


def mesh(shape, color, size=(1, 1, 1), offset=(0, 0, 0), shadows=True):
    m = {"type": "MeshRenderer", "shape": shape, "color": color, "size": list(size)}
    if offset != (0, 0, 0):
        m["offset"] = list(offset)
    if not shadows:
        m["castShadows"] = False
    return m


# --- ground, walls, trees --------------------------------------------------------------------
def wall(id_, x0, z0, x1, z1, color=WALL, height=WALL_H):
    """A straight wall from (x0, z0) to (x1, z1), axis aligned."""
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    sx = abs(x1 - x0) if abs(x1 - x0) > 0 else WALL_T
    sz = abs(z1 - z0) if abs(z1 - z0) > 0 else WALL_T
    size = (sx, height, sz)
    return obj(id_, "Wall", (cx, 0, cz), comps=[
        mesh("Box", color, size, (0, height / 2, 0)),
        {"type": "BoxCollider", "size": list(size), "center": [0, height / 2, 0]}
    ])


# The field's collider is the endless plane of its top face: characters resting on it cost far
# less than on the box. The boundary walls and the walled yards keep everyone on the field.
ground = obj("ground", "Ground", (0, 0, 0), comps=[
    mesh("Box", GRASS, (2 * HALF, 0.2, 2 * HALF), (0, -0.1, 0), shadows=False),
    {"type": "BoxCollider", "size": [2 * HALF, 0.2, 2 * HALF], "center": [0, -0.1, 0],
     "plane": True},
    {"type": "NavMeshSurface"},
])
objects.append(ground)

# Exits: gaps in the north and south walls, each closed by a gate until its exit opens, with a
# walled yard of ground outside: the gate is the only way in or out of the yard.
EXITS = [  # (id, gap centre x, wall z, outward sign)
    ("exitN", -9.0, HALF, 1),
    ("exitS", 9.0, -HALF, -1),
]
GAP = 2.4
YARD_W = GAP + 1.2   # across the yard, wall centre to wall centre
YARD_D = 4.0         # from the boundary wall out to the yard's end wall
walls = []
for (eid, gx, wz, sgn) in EXITS:
    walls.append(wall(f"{eid}_wl", -HALF, wz, gx - GAP / 2, wz, BRICK))
    walls.append(wall(f"{eid}_wr", gx + GAP / 2, wz, HALF, wz, BRICK))
    far = wz + sgn * YARD_D
    walls.append(wall(f"{eid}_yl", gx - YARD_W / 2, wz, gx - YARD_W / 2, far, BRICK))
    walls.append(wall(f"{eid}_yr", gx + YARD_W / 2, wz, gx + YARD_W / 2, far, BRICK))
    walls.append(wall(f"{eid}_ye", gx - YARD_W / 2, far, gx + YARD_W / 2, far, BRICK))
    objects.append(obj(f"{eid}_out", "ExitYard", (gx, 0, wz + sgn * YARD_D / 2), comps=[
        mesh("Box", PATH, (YARD_W, 0.2, YARD_D), (0, -0.1, 0), shadows=False),
        {"type": "BoxCollider", "size": [YARD_W, 0.2, YARD_D], "center": [0, -0.1, 0]},
        {"type": "NavMeshSurface"},
    ]))
walls.append(wall("wallW", -HALF, -HALF, -HALF, HALF, BRICK))
walls.append(wall("wallE", HALF, -HALF, HALF, HALF, BRICK))
# The house in the middle: a 10 x 10 ring with a door in each side.
D = 1.4
for i, (x0, z0, x1, z1) in enumerate([
        (-5, 5, -D, 5), (D, 5, 5, 5), (-5, -5, -D, -5), (D, -5, 5, -5),
        (-5, -5, -5, -D), (-5, D, -5, 5), (5, -5, 5, -D), (5, D, 5, 5)]):
    walls.append(wall(f"house{i}", x0, z0, x1, z1))
# Yards and corridors.
for i, seg in enumerate([
        (-13, 8, -13, 14), (-13, 8, -7, 8),        # north-west L
        (7, 12, 15, 12),                            # north-east fence
        (12, -14, 12, -6),                          # south-east fence
        (-14, -8, -8, -8), (-8, -14, -8, -8),       # south-west L
        (-20, 2, -14, 2),                           # west spur
        (14, -1, 20, -1),                           # east spur
        (-2, 10, 2, 10), (-2, -11, 3, -11)]):      # short screens north and south
    walls.append(wall(f"wall{i}", *seg))
objects.append(obj("walls", "Walls", children=walls))

TREES = [(-17, -17), (-3, 15), (6, 17), (17, 5), (9, -3), (-10, -3), (-16, 6), (3, -16),
         (-6, -16), (15, -17), (-17, 13), (9, 7), (-9, 12), (17, -11)]
# The sway is for the eye: a trunk's collider stands apart from its swaying tree, upright and
# still, so that the wind never pushes anyone and the physics never follows 14 moving obstacles.
trees = []
trunks = []
for i, (x, z) in enumerate(TREES):
    trees.append(obj(f"tree{i}", "Tree", (x, 0, z), children=[
        obj(f"tree{i}_trunk", "Trunk", comps=[mesh("Cylinder", TRUNK, (0.35, 1.6, 0.35), (0, 0.8, 0))]),
        obj(f"tree{i}_crown", "Crown", comps=[mesh("Cone", LEAVES, (1.8, 2.4, 1.8), (0, 2.6, 0))]),
    ]))
    trunks.append(obj(f"tree{i}_stem", "TrunkCollider", (x, 0, z),
                      comps=[{"type": "BoxCollider", "size": [0.5, 1.6, 0.5], "center": [0, 0.8, 0]}]))
objects.append(obj("trunks", "TreeTrunks", children=trunks))
objects.append(obj("trees", "Trees", comps=[{
    "type": "TreeSwinger",
    "swingSpeedX": 1.1, "swingSpeedRandomnessX": 0.4, "swingSpeedY": 0.6, "swingSpeedRandomnessY": 0.2,
    "swingMaxAngleX": 3.0, "swingMaxAngleRandomnessX": 1.5, "swingMaxAngleY": 8.0,
    "swingMaxAngleRandomnessY": 4.0, "direction": 30.0, "directionRandomness": 40.0,
    "enableYAxisSwinging": False}], children=trees))


# --- zones -----------------------------------------------------------------------------------
def zone(id_, name, points):
    kids = [obj(f"{id_}_p{i}", f"Point{i}", (x, 0, z)) for i, (x, z) in enumerate(points)]
    return obj(id_, name, comps=[{"type": "Zone", "points": [f"@{id_}_p{i}" for i in range(len(points))]}],
               children=kids)


GEN_ZONES = {
    "gzNW": [(-16, 11), (-10, 15.5), (-16.5, 17)],
    "gzNE": [(10, 16), (17, 8.5), (4.5, 13)],
    "gzE": [(16.5, 2.5), (9, 2), (17, -4)],
    "gzSE": [(16, -16), (8.5, -8), (16, -8)],
    "gzSW": [(-16, -15.5), (-11, -11), (-4.5, -15)],
    "gzC": [(-3, 3), (3, -3), (3, 3), (-3, -3)],
}
KID_ZONES = {
    "kzW": [(-17.5, -3), (-17.5, 5), (-11, 5.5)],
    "kzE": [(17.5, -6), (13, -3.5), (18, 14.5)],
    "kzN": [(0, 17.5), (-5.5, 12.5), (5, 15)],
    "kzS": [(0, -17.5), (-5, -12.5), (6, -14)],
}

gen_zone_objs = [zone(k, "GeneratorZone", v) for k, v in GEN_ZONES.items()]
kid_zone_objs = [zone(k, "KidZone", v) for k, v in KID_ZONES.items()]
objects.append(obj("generators", "GeneratorController", comps=[{
    "type": "GeneratorController", "zones": [f"@{k}/Zone" for k in GEN_ZONES],
    "generator": "@gen/Generator", "generatorsParent": "@genParent"}],
    children=[obj("genParent", "Generators")] + gen_zone_objs))
objects.append(obj("kidsSpawner", "KidsSpawner", comps=[{
    "type": "KidsSpawner", "zones": [f"@{k}/Zone" for k in KID_ZONES]}], children=kid_zone_objs))

# --- the generator template ------------------------------------------------------------------
templates.append(obj("gen", "Generator", comps=[
    {"type": "Generator", "healthMax": 40, "indicator": "@genRing/FillingRegion", "activateDistance": 0.9,
     "repairSign": "@genSign"},
    mesh("Box", GEN, (0.55, 0.7, 0.45), (0, 0.35, 0)),
], children=[
    obj("genLamp", "Lamp", comps=[mesh("Sphere", [1.0, 0.35, 0.2, 1], (0.18, 0.18, 0.18), (0, 0.8, 0))]),
    obj("genSign", "RepairSign", pos=(0, 1.4, 0), active=False, comps=[
        mesh("Cone", [0.3, 0.9, 1.0, 1], (0.3, 0.35, 0.3), (0, 0, 0)), {"type": "Billboard"}]),
    obj("genRing", "Ring", active=False, comps=[
        {"type": "RectTransform", "sizeDelta": [56, 56]},
        {"type": "Image", "sprite": "ring", "color": [1.0, 0.85, 0.2, 0.95], "fillMethod": "Radial",
         "fillAmount": 1, "followTarget": "@gen", "worldOffset": [0, 1.9, 0]},
        {"type": "FillingRegion", "image": "@genRing/Image"}]),
]))

# --- cages -----------------------------------------------------------------------------------
CAGES = [("cage0", (-17.2, -9.5), (-14.8, -10.5)), ("cage1", (17.2, 17.2), (14.8, 16.5)),
         ("cage2", (-4.0, 17.6), (-4.0, 15.0))]
cage_objs = []
for cid, (x, z), (rx, rz) in CAGES:
    posts = []
    for j, (px, pz) in enumerate([(-0.7, -0.7), (0.7, -0.7), (-0.7, 0.7), (0.7, 0.7)]):
        posts.append(obj(f"{cid}_post{j}", "Bar", (px, 0, pz), comps=[
            mesh("Cylinder", CAGE, (0.12, 1.9, 0.12), (0, 0.95, 0)),
            {"type": "BoxCollider", "size": [0.14, 1.9, 0.14], "center": [0, 0.95, 0]}]))
    posts.append(obj(f"{cid}_roof", "Roof", (0, 1.95, 0), comps=[mesh("Box", CAGE, (1.6, 0.1, 1.6))]))
    posts.append(obj(f"{cid}_in", "Inside", (0, 0, 0)))
    posts.append(obj(f"{cid}_out", "Release", (rx - x, 0, rz - z)))
    # The cage is solid: a walkable inside reached between the bars gives paths through it that
    # computer players flip between on every query.
    cage_objs.append(obj(cid, "Cage", (x, 0, z), comps=[
        {"type": "Cage", "posToplaceChild": f"@{cid}_in", "pointSpawnKids": f"@{cid}_out"},
        {"type": "BoxCollider", "size": [1.54, 1.9, 1.54], "center": [0, 0.95, 0]}], children=posts))
objects.append(obj("cages", "CageController", comps=[{"type": "CageController"}], children=cage_objs))

# --- exits -----------------------------------------------------------------------------------
exit_objs = []
for (eid, gx, wz, sgn) in EXITS:
    inner = wz - sgn * 0.6
    exit_objs.append(obj(eid, "Exit", (gx, 0, inner), comps=[
        {"type": "Goal", "fillingRegion": f"@{eid}_ring/FillingRegion", "openTime": 5,
         "exitPoint": f"@{eid}_point", "maniacBlock": f"@{eid}_block"}], children=[
        # The gate's solid part blocks every character and every path until the opening swing
        # completes; then the gate takes it away.
        obj(f"{eid}_gate", "Gate", (0, 0, sgn * 0.6), comps=[
            {"type": "Animator", "model": "Gate",
             "onOpened": [{"target": f"@{eid}_bar", "method": "GameObject.SetActive", "arg": False}]},
            mesh("Box", [0.35, 0.25, 0.15, 1], (GAP, 1.8, 0.15), (0, 0.9, 0))], children=[
            obj(f"{eid}_bar", "GateBar", comps=[
                {"type": "BoxCollider", "size": [GAP, 2.0, 0.2], "center": [0, 1.0, 0]},
                {"type": "NavMeshObstacle"}])]),
        obj(f"{eid}_point", "ExitPoint", (0, 0, sgn * 2.6)),
        obj(f"{eid}_block", "ManiacBlock", (0, 0, sgn * 0.6), active=False, layer="ManiacBlock", comps=[
            {"type": "BoxCollider", "size": [GAP, 2.0, 0.4], "center": [0, 1.0, 0]}]),
        obj(f"{eid}_ring", "Ring", active=False, comps=[
            {"type": "RectTransform", "sizeDelta": [70, 70]},
            {"type": "Image", "sprite": "ring", "color": [0.3, 1.0, 0.5, 0.95], "fillMethod": "Radial",
             "fillAmount": 1, "followTarget": f"@{eid}", "worldOffset": [0, 2.4, 0]},
            {"type": "FillingRegion", "image": f"@{eid}_ring/Image"}]),
        obj(f"{eid}_light", "Lamp", (GAP / 2 + 0.3, 0, 0), comps=[
            mesh("Cylinder", [0.2, 0.2, 0.2, 1], (0.1, 2.2, 0.1), (0, 1.1, 0)),
        ], children=[obj(f"{eid}_bulb", "Bulb", (0, 2.3, 0), comps=[
            mesh("Sphere", [0.3, 1.0, 0.4, 1], (0.25, 0.25, 0.25))])]),
    ]))
objects.append(obj("goals", "GoalManager", comps=[
    {"type": "GoalManager", "goalList": [f"@{e[0]}/Goal" for e in EXITS]}], children=exit_objs))


# --- characters ------------------------------------------------------------------------------
def character(id_, name, pos, colour, speed, ai, active=True, extra=None, layer="IgnoreRaycast"):
    comps = [
        {"type": "Character", "moveSpeed": speed, "turnSpeed": 25, "animator": f"@{id_}/Animator",
         "tracesSystem": f"@{id_}_traces/ParticleSystem"},
        {"type": "RigidBody", "mass": 60, "freezeRotation": True},
        # Two bodies must fit within the maniac's touching distance of 0.4 to be caught.
        {"type": "CapsuleCollider", "radius": 0.18, "height": 1.6, "center": [0, 0.8, 0]},
        {"type": "NavAgent", "radius": 0.3, "height": 1.6},
        {"type": "Animator", "model": "Character"},
        mesh("Capsule", colour, (0.6, 1.6, 0.6), (0, 0.8, 0)),
    ]
    if ai:
        comps.append(ai)
    comps += extra or []
    children = [
        obj(f"{id_}_traces", "Traces", comps=[{"type": "ParticleSystem", "lifetime": 2.5, "size": 0.09,
                                               "color": [0.22, 0.17, 0.12, 0.7], "maxParticles": 64}]),
        obj(f"{id_}_ring", "TouchRing", active=True, comps=[
            {"type": "RectTransform", "sizeDelta": [48, 48]},
            {"type": "Image", "sprite": "ring", "color": [1.0, 0.25, 0.2, 0.95], "fillMethod": "Radial",
             "fillAmount": 0, "followTarget": f"@{id_}", "worldOffset": [0, 2.0, 0]},
            {"type": "FillingRegion", "image": f"@{id_}_ring/Image"}]),
    ]
    return obj(id_, name, pos, (0, 0, 0), comps=comps, children=children, active=active, layer=layer)


# Speeds: a computer player steers for path corners it must come within 0.2 of, turning its
# heading by about five times the angle still to turn per second; faster than about 1.3 units
# per second it can circle a corner without ever reaching it.
KID_SPEED = 1.2
MANIAC_SPEED = 1.3
kids = []
KID_STARTS = [(-2.5, -7), (-1, -7), (1, -7), (2.5, -7)]
for i in range(4):
    kids.append(character(f"kid{i + 1}", f"Kid{i + 1}", (KID_STARTS[i][0], 0, KID_STARTS[i][1]), KID_COLOURS[i],
                          KID_SPEED, {"type": "AIKid", "character": f"@kid{i + 1}/Character",
                                "agent": f"@kid{i + 1}/NavAgent"}))
player_kid = character("playerKid", "PlayerKid", (0, 0, -7.5), KID_COLOURS[4], KID_SPEED, None, active=False,
                       extra=[{"type": "UserInput", "character": "@playerKid/Character"}])
maniac = character("maniac", "Maniac", (0, 0, 0), MANIAC, MANIAC_SPEED,
                   {"type": "AIManiac", "character": "@maniac/Character", "agent": "@maniac/NavAgent"},
                   extra=[{"type": "Maniac", "character": "@maniac/Character"}], layer="Maniac")
# The maniac has no touch ring of its own. It wears its hat in the match as on the turntable, so
# that it never reads as a red kid.
maniac["children"] = [c for c in maniac["children"] if c["name"] != "TouchRing"]
maniac["children"].append(obj("maniac_hat", "Hat", comps=[mesh("Cone", MANIAC_HAT, (0.5, 0.5, 0.5), (0, 1.85, 0))]))
objects += kids + [player_kid, maniac]

# --- camera, light, turntable ------------------------------------------------------------------
objects.append(obj("sun", "Sun", (0, 20, 0), (52, 35, 0), comps=[
    {"type": "Light", "intensity": 1.0, "ambient": [0.42, 0.45, 0.52, 1], "fogColor": [0.62, 0.72, 0.80, 1],
     "fogStart": 22, "fogEnd": 60}]))
objects.append(obj("camera", "MainCamera", (0, 9, -16.5), (50, 0, 0), tag="MainCamera", comps=[
    {"type": "Camera", "fieldOfView": 50, "nearClip": 0.3, "farClip": 120,
     "backgroundColor": [0.62, 0.72, 0.80, 1]},
    # Sun through the trees: warm shafts from above the top right corner, added to the picture.
    {"type": "LightShafts", "mode": "Radial", "blend": "Additive", "startColor": [1.0, 0.93, 0.72, 0.22],
     "endColor": [1.0, 0.9, 0.65, 0.0], "origin": [0.88, 1.12], "length": 1.25, "rays": 7, "raySoftness": 0.35,
     "intensity": 1.0},
    {"type": "CameraFollow", "target": "@turntable", "offset": [0, 9.5, -8.0], "rotation": [50, 0, 0],
     "updateY": True, "updateZ": True, "lerpOn": True, "lerpSpeed": 6, "framing": "@camera/CameraFraming"},
    # The view fitted to the screen's shape, and kept over the field inside the boundary walls.
    {"type": "CameraFraming", "fieldOfView": 50, "fieldMin": [-HALF, -HALF], "fieldMax": [HALF, HALF]}]))

# The menu camera sits 2.4 behind and 2.9 above the turntable: keep that space free of walls.
TURNTABLE = (0, 0, -14.0)


def figure(id_, colour, facing, z, hat=None):
    """A display model standing at z on the disc; the one facing -z is the one the menu shows."""
    parts = [obj(f"{id_}_body", "Body", comps=[mesh("Capsule", colour, (0.6, 1.6, 0.6), (0, 0.8, 0))])]
    if hat:
        parts.append(obj(f"{id_}_hat", "Hat", comps=[mesh("Cone", hat, (0.5, 0.5, 0.5), (0, 1.85, 0))]))
    return obj(id_, id_, (0, 0.15, z), (0, facing, 0), comps=[{"type": "Animator", "model": "Character"}],
               children=parts)


objects.append(obj("turntable", "Turntable", TURNTABLE, children=[
    obj("turntableDisc", "Disc", comps=[mesh("Cylinder", [0.25, 0.25, 0.3, 1], (2.2, 0.15, 2.2), (0, 0.075, 0))]),
    figure("showKid", KID_COLOURS[4], 180, -0.7, hat=[0.9, 0.9, 0.95, 1]),
    figure("showManiac", MANIAC, 0, 0.7, hat=MANIAC_HAT),
]))

# --- UI ----------------------------------------------------------------------------------------
def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=None, stretch=None):
    r = {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor),
         "anchoredPosition": list(pos), "sizeDelta": list(size)}
    if stretch:
        r["anchorMin"], r["anchorMax"] = list(stretch[0]), list(stretch[1])
    r["pivot"] = list(pivot if pivot else anchor)
    return r


def portrait(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=None):
    """Where a rectangle sits while the screen is taller than wide (a phone held upright)."""
    return {"type": "PortraitLayout", "anchorMin": list(anchor), "anchorMax": list(anchor),
            "pivot": list(pivot if pivot else anchor), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def text(id_, s, anchor, pos, size, font=30, colour=(1, 1, 1, 1), align="Center", active=True, pivot=None,
         upright=None):
    return obj(id_, id_, comps=[rect(anchor, pos, size, pivot),
                                {"type": "Text", "text": s, "fontSize": font, "color": list(colour),
                                 "alignment": align}] + ([upright] if upright else []), active=active)


def image(id_, sprite, anchor, pos, size, colour=(1, 1, 1, 1), active=True, children=None, extra=None,
          fill=None, pivot=None, upright=None):
    img = {"type": "Image", "sprite": sprite, "color": list(colour)}
    if fill:
        img["fillMethod"] = fill
    return obj(id_, id_, comps=[rect(anchor, pos, size, pivot), img] + (extra or []) + ([upright] if upright else []),
               active=active, children=children)


def button(id_, label, anchor, pos, size, calls=None, active=True, colour=(0.16, 0.18, 0.24, 0.92), font=30,
           upright=None):
    b = {"type": "Button"}
    if calls:
        b["onClick"] = calls
    return obj(id_, id_, comps=[rect(anchor, pos, size), {"type": "Image", "sprite": "panel", "color": list(colour)}, b]
               + ([upright] if upright else []),
               active=active, children=[text(f"{id_}_label", label, (0.5, 0.5), (0, 0), size, font)])


def safe(o):
    """A full-screen container whose contents stay inside the screen's safe area (notches, bars)."""
    o["components"][0]["safeArea"] = True
    return o


# Upright, the title comes down below the Settings button in the top right corner, and the
# turntable's arrows stand at the screen's sides.
PORTRAIT_TITLE = -150
menu = safe(obj("menu", "Menu", comps=[rect(stretch=((0, 0), (1, 1)), size=(0, 0))], children=[
    # A banner under the title: the display figures stand tall enough to reach behind it.
    image("titleBack", "panel", (0.5, 1), (0, -8), (560, 160), (0.08, 0.09, 0.12, 0.72), pivot=(0.5, 1),
          upright=portrait((0.5, 1), (0, PORTRAIT_TITLE), (560, 160), (0.5, 1))),
    text("title", "FUSEBOX", (0.5, 1), (0, -40), (540, 90), 72, (1, 0.85, 0.3, 1),
         upright=portrait((0.5, 1), (0, PORTRAIT_TITLE - 32), (540, 90))),
    text("subtitle", "Choose your side", (0.5, 1), (0, -120), (540, 44), 30, (1, 1, 1, 0.85),
         upright=portrait((0.5, 1), (0, PORTRAIT_TITLE - 112), (540, 44))),
    button("btnKid", "Play as a kid", (0.5, 0), (0, 90), (420, 96), colour=(0.16, 0.42, 0.78, 0.95)),
    button("btnManiac", "Play as the maniac", (0.5, 0), (0, 90), (420, 96), active=False,
           colour=(0.70, 0.14, 0.14, 0.95)),
    # The difficulty: each press moves to the next level; the label shows the one chosen.
    # 84 canvas units: 48 CSS pixels and more on a phone, where a unit is about 0.6 of one.
    button("btnDifficulty", "Difficulty: Normal", (0.5, 0), (0, 200), (340, 84), font=28,
           calls=[{"target": "@difficulty/Difficulty", "method": "Next"}]),
    button("btnLeft", "<", (0.5, 0.5), (-330, -20), (96, 96), font=48,
           calls=[{"target": "@selector/CharacterSelector", "method": "Left"}],
           upright=portrait((0, 0.5), (16, -20), (96, 96))),
    button("btnRight", ">", (0.5, 0.5), (330, -20), (96, 96), font=48,
           calls=[{"target": "@selector/CharacterSelector", "method": "Right"}],
           upright=portrait((1, 0.5), (-16, -20), (96, 96))),
]))

indicators = []
for i in range(6):
    indicators.append(image(f"genInd{i}", "arrow", (0.5, 0.5), (0, 0), (64, 64), (1.0, 0.85, 0.2, 1), active=False,
                            extra=[{"type": "UIFollowTarget"}]))
goal_inds = []
for i in range(2):
    goal_inds.append(image(f"goalInd{i}", "arrow", (0.5, 0.5), (0, 0), (72, 72), (0.3, 1.0, 0.5, 1), active=False,
                           extra=[{"type": "UIFollowTarget"}]))

BACKING = (0.08, 0.09, 0.12, 0.7)  # under every counter: legible over any ground
# The kid's arrow to the nearest generator while none is in sight, and the mark over the
# player's own character: the guides' object (below) drives both.
KEEP_CLEAR = ["clockBack", "countersBack", "scoreBack"]
guide_ind = image("guideInd", "arrow", (0.5, 0.5), (0, 0), (64, 64), (1.0, 0.85, 0.2, 1), active=False,
                  extra=[{"type": "UIFollowTarget", "logSize": False,
                          "keepOut": [f"@{k}/RectTransform" for k in KEEP_CLEAR]}])
player_mark = obj("playerMark", "PlayerMark", active=False, comps=[
    {"type": "RectTransform", "sizeDelta": [46, 46]},
    {"type": "Image", "sprite": "marker", "color": [1.0, 1.0, 1.0, 1.0], "followTarget": "@playerKid",
     "worldOffset": [0, 2.75, 0]}])
# Upright the top row is narrow: the counters stay left and the score right of the clock, the
# stage markers go under the clock (on the clock's card), and the stage and the warning under
# them. Every counter is labelled: the clock by its face, the kids by their word, the repairs by a
# generator, the score by its word.
hud = safe(obj("hud", "Hud", active=False, comps=[rect(stretch=((0, 0), (1, 1)), size=(0, 0))], children=[
    image("clockBack", "panel", (0.5, 1), (0, -16), (200, 76), BACKING, pivot=(0.5, 1)),
    # Upright the stage markers leave the counters' card for a card of their own under the clock
    # (sideways it has no size: the counters' card holds them).
    image("markersBack", "panel", (0.5, 1), (0, -96), (0, 0), BACKING, pivot=(0.5, 1),
          upright=portrait((0.5, 1), (0, -95), (216, 52), (0.5, 1))),
    image("clockIcon", "icon-clock", (0.5, 1), (-72, -36), (36, 36), (1, 1, 1, 0.9), pivot=(0.5, 1)),
    text("timeText", "0", (0.5, 1), (10, -20), (150, 70), 56, pivot=(0.5, 1)),
    text("stageText", "", (0.5, 1), (0, -96), (600, 40), 28, (1, 0.9, 0.6, 1), pivot=(0.5, 1),
         upright=portrait((0.5, 1), (0, -152), (560, 40), (0.5, 1))),
    # The counters' card: the stage markers, the kids left and the generators repaired.
    image("countersBack", "panel", (0, 1), (12, -12), (300, 156), BACKING, pivot=(0, 1),
          upright=portrait((0, 1), (8, -12), (196, 104), (0, 1))),
    obj("markers", "Markers", comps=[rect((0, 1), (24, -24), (260, 44), pivot=(0, 1)),
                                     {"type": "HorizontalLayout", "spacing": 10},
                                     portrait((0.5, 1), (0, -100), (200, 44), (0.5, 1))]),
    text("lblNumKids", "Kids: 4/4", (0, 1), (24, -80), (280, 40), 28, align="Left", pivot=(0, 1),
         upright=portrait((0, 1), (16, -24), (180, 40), (0, 1))),
    image("repairedIcon", "icon-generator", (0, 1), (24, -124), (34, 34), (1, 0.85, 0.3, 1), pivot=(0, 1),
          upright=portrait((0, 1), (16, -70), (32, 32), (0, 1))),
    text("lblNumRepaired", "0/4", (0, 1), (68, -122), (200, 40), 28, (1, 0.85, 0.3, 1), align="Left", pivot=(0, 1),
         upright=portrait((0, 1), (56, -66), (140, 40), (0, 1))),
    image("scoreBack", "panel", (1, 1), (-12, -12), (240, 110), BACKING, pivot=(1, 1),
          upright=portrait((1, 1), (-8, -10), (188, 96), (1, 1))),
    text("scoreCaption", "Score", (1, 1), (-24, -20), (200, 30), 24, (1, 1, 1, 0.8), align="Right", pivot=(1, 1),
         upright=portrait((1, 1), (-16, -16), (170, 28), (1, 1))),
    text("lblScore", "0", (1, 1), (-24, -52), (300, 56), 44, (1, 1, 1, 1), align="Right", pivot=(1, 1),
         upright=portrait((1, 1), (-16, -44), (180, 56), (1, 1))),
    # The match's messages stand in one column under the clock, the maniac's approach first; the
    # window's hints and notices go below whatever of the top shows. The cage ring stands apart:
    # under the score, upright under the warning at the right.
    image("maniacClose", "panel", (0.5, 1), (0, -150), (380, 56), (0.75, 0.08, 0.08, 0.85), active=False,
          pivot=(0.5, 1), children=[text("maniacCloseText", "The maniac is near!", (0.5, 0.5), (0, 0), (380, 56), 30)],
          upright=portrait((0.5, 1), (0, -200), (460, 56), (0.5, 1))),
    # The player's kid caught while every cage is full waits where it fell for the next cage.
    image("cageWait", "panel", (0.5, 1), (0, -214), (460, 56), (0.10, 0.28, 0.52, 0.88), active=False,
          pivot=(0.5, 1), children=[text("cageWaitText", "No free cage: wait for one", (0.5, 0.5), (0, 0),
                                         (460, 56), 30)],
          upright=portrait((0.5, 1), (0, -264), (460, 56), (0.5, 1))),
    image("cageRing", "ring", (1, 1), (-24, -136), (90, 90), (0.4, 0.8, 1.0, 1), active=False, fill="Radial",
          pivot=(1, 1),
          extra=[{"type": "CageIndicator", "fillingImage": "@cageRing/Image", "canvas": "@canvas/RectTransform"}],
          children=[text("cageText", "Caged", (0.5, 0.5), (0, 0), (86, 40), 20)],
          upright=portrait((1, 1), (-16, -328), (90, 90), (1, 1))),
    guide_ind, player_mark,
] + indicators + goal_inds))

gameover = obj("gameOver", "GameOver", active=False, comps=[
    rect(stretch=((0, 0), (1, 1)), size=(0, 0)),
    {"type": "Image", "sprite": "panel", "color": [0.04, 0.05, 0.08, 0.72]},
    {"type": "GameOverMenu", "imgPlayer": "@imgPlayer/Image", "imgLines": "@imgLines/Image",
     "lblState": "@lblState/Text", "lblManiacScore": "@lblManiacScore/Text", "lblKidsScore": "@lblKidsScore/Text",
     "lblReward": "@lblReward/Text", "maniacSprite": "icon-maniac", "kidsSprite": "icon-kid",
     "winLines": "lines-win", "looseLines": "lines-loose"}], children=[
    image("imgLines", "lines-win", (0.5, 0.5), (0, 150), (760, 120), (1, 1, 1, 0.9),
          upright=portrait((0.5, 0.5), (0, 150), (600, 110))),
    text("lblState", "", (0.5, 0.5), (0, 150), (760, 110), 84, (1, 0.9, 0.35, 1),
         upright=portrait((0.5, 0.5), (0, 150), (600, 110))),
    image("imgPlayer", "icon-kid", (0.5, 0.5), (-260, -10), (150, 150),
          upright=portrait((0.5, 0.5), (-225, -10), (120, 120))),
    text("maniacCaption", "Maniac", (0.5, 0.5), (0, 40), (190, 40), 28, (1, 0.6, 0.6, 1)),
    text("lblManiacScore", "0", (0.5, 0.5), (0, 0), (190, 40), 40),
    text("kidsCaption", "Kids", (0.5, 0.5), (200, 40), (190, 40), 28, (0.6, 0.8, 1, 1)),
    text("lblKidsScore", "0", (0.5, 0.5), (200, 0), (190, 40), 40),
    text("rewardCaption", "Reward", (0.5, 0.5), (0, -66), (300, 40), 28, (1, 0.85, 0.3, 1)),
    text("lblReward", "0", (0.5, 0.5), (0, -110), (300, 44), 44, (1, 0.85, 0.3, 1)),
    button("restart", "Play again", (0.5, 0.5), (0, -210), (360, 90), colour=(0.16, 0.42, 0.78, 0.95)),
])
gameover["children"][-1]["components"].append({"type": "Panel", "restartButt": "@restart/Button"})

objects.append(obj("canvas", "Canvas", comps=[
    {"type": "Canvas", "referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5},
    {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
    children=[menu, hud, gameover]))

templates.append(image("markerGen", "circle", (0, 1), (0, 0), (40, 40), (0.35, 0.35, 0.4, 1)))
templates.append(image("markerGoal", "arrow", (0, 1), (0, 0), (40, 40), (0.3, 1.0, 0.5, 1)))

# --- managers ----------------------------------------------------------------------------------
GAME_TIME = 165  # the match length at Normal, seconds

# Difficulty levels, per side of the player. Factors apply to the computer players' scene speeds;
# Normal keeps the standard rules (a kid flees under 6 units, the maniac waits 1.2 s after a catch
# and knows every kid once the exits open).
DIFFICULTY = [
    # level, name, player is maniac, kid speed, maniac speed, kid react distance, maniac wait,
    # maniac knows kids at exit, match length
    # The player as a kid: the computer maniac is the opponent.
    (0, "Easy", False, 1.0, 0.85, 6.0, 4.0, False, GAME_TIME + 20),
    (1, "Normal", False, 1.0, 1.0, 6.0, 1.2, True, GAME_TIME),
    (2, "Hard", False, 1.0, 1.15, 4.5, 0.3, True, GAME_TIME),
    # The player as the maniac: the computer kids are the opponents, and they win only if all four
    # escape, so they get a longer clock.
    (0, "Easy", True, 1.0, 1.0, 6.0, 1.2, True, GAME_TIME - 5),
    (1, "Normal", True, 1.0, 1.0, 6.0, 1.2, True, GAME_TIME + 35),
    (2, "Hard", True, 1.1, 1.0, 6.0, 1.2, True, GAME_TIME + 27),
]
difficulty_rows = []
for i, (level, name, maniac_side, kid_speed, maniac_speed, react, wait, knows, length) in enumerate(DIFFICULTY):
    difficulty_rows.append(obj(f"difficulty{i}", f"{name}{'Maniac' if maniac_side else 'Kid'}", comps=[{
        "type": "DifficultyLevel", "level": level, "name": name, "playerIsManiac": maniac_side,
        "kidSpeed": kid_speed, "maniacSpeed": maniac_speed, "kidReactDistance": react, "maniacWait": wait,
        "maniacKnowsKidsAtExit": knows, "gameTime": length}]))
objects.append(obj("difficulty", "Difficulty", comps=[{
    "type": "Difficulty", "levels": [f"@difficulty{i}/DifficultyLevel" for i in range(len(DIFFICULTY))],
    "label": "@btnDifficulty_label/Text", "labelPrefix": "Difficulty: "}], children=difficulty_rows))
objects.append(obj("ui", "UIManager", comps=[{
    "type": "UIManager",
    "onStart": [{"target": "@hud", "method": "GameObject.SetActive", "arg": True}],
    "onRemoveUI": [{"target": "@menu", "method": "GameObject.SetActive", "arg": False}],
    "osWinGame": [{"target": "@hud", "method": "GameObject.SetActive", "arg": False}],
    "endGame": [{"target": "@hud", "method": "GameObject.SetActive", "arg": False}],
    "buttManiac": "@btnManiac/Button", "buttChild": "@btnKid/Button",
    "indicators": [f"@genInd{i}/UIFollowTarget" for i in range(6)],
    "indicatorGoal": [f"@goalInd{i}/UIFollowTarget" for i in range(2)],
    "stageText": "@stageText/Text", "timeText": "@timeText/Text", "gameTime": GAME_TIME,
    "indicatorManiacClose": "@maniacClose/Image", "gameOverMenu": "@gameOver/GameOverMenu",
    "lblScore": "@lblScore/Text", "lblNumKids": "@lblNumKids/Text", "cageIndicator": "@cageRing/RectTransform",
    "indicatorCageWait": "@cageWait/Image",
    "parent": "@markers", "imageGeneration": "@markerGen/Image", "imageGoal": "@markerGoal/Image",
    "lblNumRepaired": "@lblNumRepaired/Text"}]))
objects.append(obj("game", "GameController", comps=[{
    "type": "GameController", "countGenerationStage": 4, "maniac": "@maniac/Character",
    "kids": [f"@kid{i + 1}/Character" for i in range(4)], "player": "@playerKid/Character"}]))
objects.append(obj("guides", "HudGuides", comps=[
    {"type": "GeneratorGuide", "indicator": "@guideInd/UIFollowTarget"},
    {"type": "PlayerMarker", "image": "@playerMark/Image"}]))
objects.append(obj("selector", "CharacterSelector", comps=[{
    "type": "CharacterSelector", "characters": "@turntable", "btnManiac": "@btnManiac", "btnKid": "@btnKid",
    "cam": "@camera/CameraFollow"}]))

scene = {
    "layers": {"Maniac": 8, "ManiacBlock": 9},
    "physics": {"gravity": [0, -9.81, 0],
                "ignore": [["IgnoreRaycast", "IgnoreRaycast"], ["IgnoreRaycast", "Maniac"],
                           ["IgnoreRaycast", "ManiacBlock"]]},
    "navmesh": {"cellSize": 0.2, "cellHeight": 0.1, "agentRadius": 0.3, "agentHeight": 1.6,
                "agentClimb": 0.3, "maxSlope": 45},
    "objects": objects,
    "templates": templates,
}

out = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "scenes", "Game2.json")
with open(out, "w", encoding="utf-8") as f:
    json.dump(scene, f, ensure_ascii=False, indent=1)
    f.write("\n")
print(f"wrote {os.path.normpath(out)}: {sum(1 for _ in json.dumps(scene))} bytes")
