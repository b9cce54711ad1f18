"""Stand-ins for the two faces the buttons' font depends on, which Wine here
does not have: "MS Sans Serif", a bitmap face with strikes for a few sizes
only, and "Microsoft Sans Serif", the scalable face drawn to match it.

- bitmap_face() writes Windows raster fonts (.fnt, version 2.0), one file a
  strike, with the same cell heights and internal leading as the original's
  8, 10 and 12 point strikes at 96 DPI. The glyphs are plain boxes: what is
  tested is which face and size the system picks, not how it looks.
- scalable_face() writes a copy of a TrueType font under another family
  name (its 'name' table replaced).

The files are made in the test's own folder and added to the test program's
process only (AddFontResourceEx with FR_PRIVATE).
"""

import struct

# (points, cell height, internal leading): character heights 11, 13 and 16
# pixels, as the original's strikes made for 96 DPI.
STRIKES = [(8, 13, 2), (10, 16, 3), (12, 20, 4)]

FIRST_CHAR, LAST_CHAR = 0x20, 0xFF


def character_heights():
    return [cell - leading for _, cell, leading in STRIKES]


def _fnt(face, points, cell, leading):
    """One strike: a Windows 2.0 raster font."""
    count = LAST_CHAR - FIRST_CHAR + 1
    width = max(4, cell // 2)              # every glyph this wide, in one byte column
    header_size = 118
    table_size = 4 * (count + 1)           # (width, offset) per character, and a sentinel
    bits_offset = header_size + table_size
    glyph = bytearray(cell)
    # A box a pixel inside the cell, from the ascent's top to the baseline.
    ascent = cell - (cell - leading) // 5
    for row in range(leading, ascent):
        glyph[row] = 0x7E if row in (leading, ascent - 1) else 0x42
    table = b"".join(struct.pack("<HH", width, bits_offset + i * cell) for i in range(count))
    table += struct.pack("<HH", 0, bits_offset + count * cell)
    bits = bytes(glyph) * count
    face_offset = bits_offset + len(bits)
    face_name = face.encode("ascii") + b"\0"
    size = face_offset + len(face_name)
    copyright = b"showtime test stand-in".ljust(60, b"\0")
    header = struct.pack(
        "<HI60sHHHHHHHBBBHBHHBHHBBBBHIIII",
        0x200, size, copyright,
        0,                  # raster
        points, 96, 96,     # points, vertical and horizontal resolution
        ascent, leading, 0,
        0, 0, 0, 400,       # italic, underline, strike-out, weight
        0,                  # ANSI character set
        0, cell,            # variable width, pixel height
        0x21,               # variable pitch, Swiss family
        width, width,       # average and maximum width
        FIRST_CHAR, LAST_CHAR, 0x3F - FIRST_CHAR, 0x20 - FIRST_CHAR,
        width * count // 8 + 1,
        0, face_offset, 0, bits_offset)
    header += b"\0"         # reserved
    assert len(header) == header_size
    return header + table + bits + face_name


def bitmap_face(folder, face="MS Sans Serif"):
    """Writes one .fnt file a strike and returns their paths."""
    paths = []
    for points, cell, leading in STRIKES:
        path = f"{folder}/standin-bitmap-{points}.fnt"
        with open(path, "wb") as f:
            f.write(_fnt(face, points, cell, leading))
        paths.append(path)
    return paths


def _checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(f">{len(data) // 4}I", data)) & 0xFFFFFFFF


def _name_table(family, postscript):
    records = [(1, family), (2, "Regular"), (4, family), (6, postscript)]
    strings = b""
    entries = []
    for name_id, text in records:
        encoded = text.encode("utf-16-be")
        entries.append(struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(encoded), len(strings)))
        strings += encoded
    return struct.pack(">HHH", 0, len(entries), 6 + 12 * len(entries)) + b"".join(entries) + strings


def scalable_face(source, path, family="Microsoft Sans Serif"):
    """Writes a copy of the TrueType font source whose family is family."""
    with open(source, "rb") as f:
        data = bytearray(f.read())
    tables = struct.unpack_from(">H", data, 4)[0]
    name = _name_table(family, family.replace(" ", ""))
    data += b"\0" * (-len(data) % 4)
    for i in range(tables):
        record = 12 + 16 * i
        if bytes(data[record:record + 4]) == b"name":
            struct.pack_into(">III", data, record + 4, _checksum(name), len(data), len(name))
            data += name
            break
    else:
        raise ValueError(f"{source} has no name table")
    with open(path, "wb") as f:
        f.write(data)
    return path
