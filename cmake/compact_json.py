#!/usr/bin/env python3
"""Rewrites the JSON files under a built assets directory without indentation or spaces.

The repository keeps its content readable; the shipped copy needs none of the layout, which
was more than half of its bytes. Values, key order and text are kept as they are. A file
that does not parse, or that names a key twice (its readers would see one of them), is left
untouched.

usage: compact_json.py ASSETS_DIR
"""
import json

from asset_rewrite import rewrite_all


def pairs_without_repeats(pairs):
    keys = [k for k, _ in pairs]
    if len(set(keys)) != len(keys):
        raise ValueError("a key named twice")
    return dict(pairs)


def compact(original):
    try:
        value = json.loads(original.decode("utf-8"), object_pairs_hook=pairs_without_repeats)
    except ValueError:
        return None
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


if __name__ == "__main__":
    rewrite_all(__doc__, ".json", compact, "compact_json")
