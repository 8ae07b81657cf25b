"""Shared by the copy step's rewriters: each file of a kind under the built assets directory is
replaced by a smaller form of itself, or left as it is."""
import os
import sys


def rewrite_all(doc, suffix, pack, label):
    """Runs `pack(bytes) -> bytes or None` over every file ending in `suffix` under the
    directory named on the command line; keeps a result only when it is smaller."""
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        sys.exit(doc)
    saved = 0
    for root, _, files in os.walk(sys.argv[1]):
        for name in files:
            if not name.endswith(suffix):
                continue
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                original = f.read()
            packed = pack(original)
            if packed is None or len(packed) >= len(original):
                continue
            tmp = path + ".tmp"
            with open(tmp, "wb") as f:
                f.write(packed)
            os.replace(tmp, path)
            saved += len(original) - len(packed)
    print("%s: %d bytes saved" % (label, saved))
