#!/usr/bin/env python3
"""Rewrites the JSON files under a built assets directory without indentation or spaces.

The repository keeps its content readable; the shipped copy needs none of the layout, which
was more than half of its bytes. Values, key order and text are kept as they are. A file
that does not parse, or that names a key twice (its readers would see one of them), is left
untouched.

usage: compact_json.py ASSETS_DIR
"""
import json
import os
import sys


def pairs_without_repeats(pairs):
    keys = [k for k, _ in pairs]
    if len(set(keys)) != len(keys):
        raise ValueError("a key named twice")
    return dict(pairs)


def compact(path):
    with open(path, "rb") as f:
        original = f.read()
    try:
        value = json.loads(original.decode("utf-8"), object_pairs_hook=pairs_without_repeats)
    except ValueError:
        return 0
    packed = json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    if len(packed) >= len(original):
        return 0
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(packed)
    os.replace(tmp, path)
    return len(original) - len(packed)


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        sys.exit(__doc__)
    saved = 0
    for root, _, files in os.walk(sys.argv[1]):
        for name in files:
            if name.endswith(".json"):
                saved += compact(os.path.join(root, name))
    print("compact_json: %d bytes saved" % saved)


if __name__ == "__main__":
    main()
