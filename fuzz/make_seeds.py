#!/usr/bin/python3
"""Writes the fuzz targets' seed inputs (fuzz/seeds/) and the CSV target's
dictionary (fuzz/csv.dict) from the committed data.

    /usr/bin/python3 fuzz/make_seeds.py build/bin/quorbel-cli

Run from the repository root; the tool is used to export records as the
program's CSV and to list the county table's names.
"""
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEEDS = os.path.join(ROOT, "fuzz", "seeds")
SURVEY_CSV = os.path.join(ROOT, "data", "samples", "survey.csv")
SURVEY_LTO = os.path.join(ROOT, "data", "samples", "survey.lto")
MAP = os.path.join(ROOT, "data", "maps", "lotto_dist.bmp")
COUNTY_IDS = os.path.join(ROOT, "data", "maps", "lotto_counties.bmp")


def write(kind, name, data):
    os.makedirs(os.path.join(SEEDS, kind), exist_ok=True)
    with open(os.path.join(SEEDS, kind, name), "wb") as f:
        f.write(data)


def csv_seeds(cli):
    with open(SURVEY_CSV, "rb") as f:
        lines = f.read().split(b"\n")
    header = lines[0] + b"\n"
    write("csv", "survey-3", header + b"\n".join(lines[1:4]) + b"\n")
    write("csv", "survey-1-lf", (header + lines[1] + b"\n").replace(b"\r", b""))
    write("csv", "survey-last-without-lf", header + lines[5].rstrip(b"\r"))
    with tempfile.TemporaryDirectory() as tmp:
        records = os.path.join(tmp, "three.lto")
        with open(SURVEY_LTO, "rb") as f:
            data = f.read(3 * 80)
        with open(records, "wb") as f:
            f.write(data)
        exported = os.path.join(tmp, "three.csv")
        subprocess.run([cli, "export", records, exported], check=True)
        with open(exported, "rb") as f:
            export = f.read()
    write("csv", "export-3", export)
    write("csv", "export-crlf", export.replace(b"\n", b"\r\n"))


# The dictionary's tokens beside the county names: what survey files and the
# program's export are made of.
CSV_TOKENS = [
    ("comma", ","), ("lf", "\n"), ("crlf", "\r\n"), ("cr", "\r"), ("quote", '"'),
    ("bom", "\ufeff"), ("void", "VOID"), ("unknown", "UNKNOWN"),
    ("county_long", "ABCDEFGHIJKLMNO"), ("dont_know", "98"), ("refused", "99"),
    ("dont_know3", "998"), ("refused3", "999"), ("birth_refused", "1999"),
    ("big", "4294967295"), ("intmax", "2147483647"), ("intmin", "-2147483648"),
    ("eight_digits", "12345678"), ("nine_digits", "123456789"), ("minus", "-"), ("plus", "+"),
    ("space", " "), ("tab", "\t"), ("nul", "\0"), ("survey_header", "RESPID,COUNTY,IDATE"),
    ("gend", "GEND"), ("gend_lower", "gend"), ("ten_commas", ",,,,,,,,,,"),
]


def dict_text(value):
    out = ""
    for ch in value.encode("utf-8"):
        out += chr(ch) if 0x20 <= ch < 0x7f and ch not in (0x22, 0x5c) else "\\x%02x" % ch
    return '"' + out + '"'


def csv_dictionary(cli):
    names = subprocess.run([cli, "counties"], check=True, capture_output=True, text=True).stdout
    counties = []
    for line in names.splitlines()[1:]:
        name = line.split(",")[1]
        if name and name not in counties:
            counties.append(name)
    export_header = ",".join(["Q%d" % q for q in range(1, 75)] + ["GEND"])
    lines = [
        "# Tokens of survey files and of the program's CSV export, for the CSV",
        "# import target (libFuzzer -dict=fuzz/csv.dict): written by make_seeds.py,",
        "# every county name of the table and the export's header among them.",
    ]
    for key, value in CSV_TOKENS:
        lines.append("%s=%s" % (key, dict_text(value)))
    lines.append("export_header=%s" % dict_text(export_header))
    lines.append("export_header_lower=%s" % dict_text(export_header.lower()))
    for i, name in enumerate(counties):
        lines.append("county_%d=%s" % (i, dict_text(name)))
    with open(os.path.join(ROOT, "fuzz", "csv.dict"), "w") as f:
        f.write("\n".join(lines) + "\n")


def settings_seeds():
    write("settings", "full", b"# Quorbel's settings, written by the viewer.\nversion=1\n"
          b"window=-20 40 900 700 1\npanel_layout=layout2|name=dialog101;state=2044|\n"
          b"dialog_folder=/home/user/surveys/\nlocation=1234.5 -37.25 179 100.5 1300 0\n"
          b"question=58 1\ndemographics=1999 2 0 0 0 0 0 0 0 0 0 0 0 0 89\n")
    write("settings", "damaged", b"version=1\r\nlocation=500 95 0 941 694 0\r\n"
          b"location=600 0 0 941 694 0\r\nquestion=77 1\r\nwindow=x\r\ncolour=dark\r\n")


def record_seeds():
    with open(SURVEY_LTO, "rb") as f:
        data = f.read(4 * 80)
    write("records", "one", data[:80])
    write("records", "four", data)
    write("records", "empty", b"")


def bmp_cut(source, width, height):
    """The bottom-left width x height pixels of a 24-bit BMP, as a BMP."""
    offset = struct.unpack_from("<I", source, 10)[0]
    src_width = struct.unpack_from("<i", source, 18)[0]
    src_row = (src_width * 3 + 3) // 4 * 4
    row = (width * 3 + 3) // 4 * 4
    pixels = b""
    for y in range(height):
        start = offset + y * src_row
        pixels += source[start:start + width * 3] + b"\0" * (row - width * 3)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def ids_cut(source, x0, y0, width, height):
    """A width x height corner of an 8-bit BMP from (x0, y0), as an 8-bit BMP with its palette."""
    offset = struct.unpack_from("<I", source, 10)[0]
    src_width = struct.unpack_from("<i", source, 18)[0]
    src_row = (src_width + 3) // 4 * 4
    row = (width + 3) // 4 * 4
    pixels = b""
    for y in range(y0, y0 + height):
        start = offset + y * src_row + x0
        pixels += source[start:start + width] + b"\0" * (row - width)
    palette = source[54:offset]
    header = struct.pack("<2sIHHI", b"BM", 54 + len(palette) + len(pixels), 0, 0, 54 + len(palette))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    return header + info + palette + pixels


def bmp_seeds():
    with open(MAP, "rb") as f:
        source = f.read()
    write("bmp", "map-8x6", bmp_cut(source, 8, 6))
    write("bmp", "map-3x2", bmp_cut(source, 3, 2))
    write("bmp", "map-1x1", bmp_cut(source, 1, 1))


def id_seeds():
    with open(COUNTY_IDS, "rb") as f:
        ids = f.read()
    write("bmp", "county-ids-7x5", ids_cut(ids, 1000, 1000, 7, 5))


def option_seeds():
    examples = [
        ["in.lto", "out.png"],
        ["in.lto", "out.png", "--where", "Q1=1", "--pitch", "50", "--yaw", "30"],
        ["in.lto", "out.png", "--size", "64x48", "--zoom", "300", "--target", "941,755"],
        ["in.lto", "out.png", "--pick", "12", "--question", "7", "--chart", "2"],
        ["in.lto", "out.png", "--where", "GEND=2", "--where", "Q72=5", "--size", "1x8192"],
    ]
    for i, args in enumerate(examples):
        write("options", "render-%d" % i, b"\0".join(a.encode() for a in args))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    csv_seeds(sys.argv[1])
    csv_dictionary(sys.argv[1])
    settings_seeds()
    record_seeds()
    id_seeds()
    bmp_seeds()
    option_seeds()


if __name__ == "__main__":
    main()
