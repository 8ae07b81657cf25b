#!/usr/bin/env python3
"""Rewrites the TrueType fonts under a built assets directory without their hinting programs
and glyph names.

The game's rasteriser never runs a font's hinting instructions and never reads its PostScript
glyph names, which were a sixth of the fallback font's bytes. Outlines, metrics, character
maps, kerning and layout tables are kept byte for byte, so every glyph draws the same. A file
that is not a TrueType font with outlines, or that does not parse, is left untouched.

usage: strip_font_hints.py ASSETS_DIR
"""
import struct

from asset_rewrite import rewrite_all

# Tables that only a hinting rasteriser reads.
HINTING_TABLES = {b"fpgm", b"prep", b"cvt ", b"hdmx", b"LTSH", b"VDMX"}

ARG_1_AND_2_ARE_WORDS = 0x0001
WE_HAVE_A_SCALE = 0x0008
MORE_COMPONENTS = 0x0020
WE_HAVE_AN_X_AND_Y_SCALE = 0x0040
WE_HAVE_A_TWO_BY_TWO = 0x0080
WE_HAVE_INSTRUCTIONS = 0x0100


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def read_tables(font):
    version, count = struct.unpack(">IH", font[:6])
    if version != 0x00010000:
        raise ValueError("not a TrueType font")
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        if offset + length > len(font):
            raise ValueError("a table past the end")
        tables[tag] = font[offset:offset + length]
    return tables


def glyph_without_instructions(glyph):
    if not glyph:
        return glyph
    contours = struct.unpack(">h", glyph[:2])[0]
    if contours >= 0:
        at = 10 + 2 * contours
        length = struct.unpack(">H", glyph[at:at + 2])[0]
        if at + 2 + length > len(glyph):
            raise ValueError("instructions past the glyph")
        return glyph[:at] + b"\0\0" + glyph[at + 2 + length:]
    at = 10
    while True:
        flags = struct.unpack(">H", glyph[at:at + 2])[0]
        size = 4 + (4 if flags & ARG_1_AND_2_ARE_WORDS else 2)
        if flags & WE_HAVE_A_SCALE:
            size += 2
        elif flags & WE_HAVE_AN_X_AND_Y_SCALE:
            size += 4
        elif flags & WE_HAVE_A_TWO_BY_TWO:
            size += 8
        if at + size > len(glyph):
            raise ValueError("a component past the glyph")
        if not flags & MORE_COMPONENTS:
            if not flags & WE_HAVE_INSTRUCTIONS:
                return glyph
            flags &= ~WE_HAVE_INSTRUCTIONS
            return glyph[:at] + struct.pack(">H", flags) + glyph[at + 2:at + size]
        at += size


def strip(font):
    tables = read_tables(font)
    for tag in (b"head", b"maxp", b"loca", b"glyf"):
        if tag not in tables:
            raise ValueError("no outlines")
    long_offsets = struct.unpack(">h", tables[b"head"][50:52])[0] == 1
    glyph_count = struct.unpack(">H", tables[b"maxp"][4:6])[0]
    loca = tables[b"loca"]
    if long_offsets:
        offsets = struct.unpack(">%dI" % (glyph_count + 1), loca[:4 * (glyph_count + 1)])
    else:
        offsets = [2 * o for o in struct.unpack(">%dH" % (glyph_count + 1),
                                                 loca[:2 * (glyph_count + 1)])]
    glyf = tables[b"glyf"]
    out, new_offsets = bytearray(), []
    for i in range(glyph_count):
        if offsets[i] > offsets[i + 1] or offsets[i + 1] > len(glyf):
            raise ValueError("a glyph past the outlines")
        new_offsets.append(len(out))
        out += glyph_without_instructions(glyf[offsets[i]:offsets[i + 1]])
        out += b"\0" * (-len(out) % 4)
    new_offsets.append(len(out))
    tables[b"glyf"] = bytes(out)
    if long_offsets:
        tables[b"loca"] = struct.pack(">%dI" % len(new_offsets), *new_offsets)
    else:
        tables[b"loca"] = struct.pack(">%dH" % len(new_offsets), *(o // 2 for o in new_offsets))
    for tag in HINTING_TABLES:
        tables.pop(tag, None)
    post = tables.get(b"post")
    if post and len(post) >= 32 and struct.unpack(">I", post[:4])[0] == 0x00020000:
        tables[b"post"] = struct.pack(">I", 0x00030000) + post[4:32]
    # The whole-font checksum in head is taken with its own field as zero.
    head = bytearray(tables[b"head"])
    head[8:12] = b"\0\0\0\0"
    tables[b"head"] = bytes(head)
    return assemble(tables)


def assemble(tables):
    tags = sorted(tables)
    count = len(tags)
    power = 1
    while power * 2 <= count:
        power *= 2
    selector = power.bit_length() - 1
    header = struct.pack(">IHHHH", 0x00010000, count, power * 16, selector, count * 16 - power * 16)
    directory, body = bytearray(), bytearray()
    offset = 12 + 16 * count
    head_at = None
    for tag in tags:
        data = tables[tag]
        if tag == b"head":
            head_at = offset + len(body)
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(header + directory + body)
    adjustment = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
    font[head_at + 8:head_at + 12] = struct.pack(">I", adjustment)
    return bytes(font)


def strip_or_none(original):
    try:
        return strip(original)
    except (ValueError, struct.error):
        return None


if __name__ == "__main__":
    rewrite_all(__doc__, ".ttf", strip_or_none, "strip_font_hints")
