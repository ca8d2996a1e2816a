#!/usr/bin/python3
"""quorbel-cli export --syntax and --sav against GNU PSPP.

Two stores go through `quorbel-cli export IN.lto OUT.csv --syntax OUT.sps
--sav OUT.sav`, run from a folder whose name holds an apostrophe and
letters outside ASCII: the sample survey, and a store made here at random
with every field's edge values (0, 1, the all-ones value and the one below
it, every catalogue and demographic code, county codes 0, 255, 256 and
511), brought in through `quorbel-cli import` of an export-layout CSV.

One PSPP run, started in another folder, runs each store's syntax file as
written and then reads its system file with GET FILE. For both it checks:
  - DISPLAY DICTIONARY: every variable's name, label (the catalogue's
    question texts, the demographic names), measurement level, format,
    missing values and every value label;
  - for a table of selections, FREQUENCIES and CROSSTABS (by district and
    by county) against `quorbel-cli tally` and against a recount of the
    exported CSV done here;
  - on the random store, FREQUENCIES of every variable against the recount.

Usage: labelled_export_check.py QUORBEL_CLI PSPP REPOSITORY WORK_FOLDER
"""
import csv
import io
import os
import random
import re
import shutil
import subprocess
import sys
from collections import Counter

CLI, PSPP, ROOT, WORK = (os.path.abspath(a) for a in sys.argv[1:5])
SAMPLE = os.path.join(ROOT, "data", "samples", "survey.lto")

# The export's columns and their widths in bits, in column order.
WIDTHS = {**{"Q%d" % q: w for q, w in zip(range(1, 59), [4, 4] + [4, 7, 7, 10, 10, 10, 4] * 8)},
          "Q59": 4, "Q60": 3, "Q61": 4, "Q62": 4, "Q63": 5, "Q64": 4, "Q65": 4, "Q66": 4,
          "Q67": 9, "Q68": 17, "Q69": 7, "Q70": 4, "Q71": 4, "Q72": 11, "Q73": 4, "Q74": 7,
          "GEND": 3}
COLUMNS = ["Q%d" % q for q in range(1, 75)] + ["GEND"]

# The demographic fields: their names and answers, as the Demographics panel
# offers them (birth-year class 1, which no item offers, is labelled too).
DK, RF = "Don't know", "Refused"
DEMOGRAPHICS = {
    "Q72": ("Birth year", {1: "Up to 1900", 2: "1900 - 1919", 3: "1920 - 1939",
                           4: "1940 - 1959", 5: "1960 - 1979", 6: "1980 - present",
                           1999: RF}),
    "GEND": ("Gender", {1: "Male", 2: "Female"}),
    "Q64": ("Marital status", {1: "Married", 2: "Widowed", 3: "Divorced", 4: "Separated",
                               5: "Never married", 8: DK, 9: RF}),
    "Q69": ("Minor children", {1: "0", 2: "1", 3: "2", 4: "3", 5: "4 - 5", 6: "6 - 7",
                               7: "8 or more", 99: RF}),
    "Q65": ("Residency", {1: "Less than 5 years", 2: "5 - 10 years", 3: "11 - 15 years",
                          4: "16 - 25 years", 5: "More than 25 years", 9: "Don't know/Refused"}),
    "Q66": ("Homeownership", {1: "Own", 2: "Rent", 3: "Occupied w/o payment", 8: DK, 9: RF}),
    "Q70": ("Race", {1: "White/Anglo", 2: "Black/African American", 3: "Asian/Pacific islander",
                     4: "Native American", 5: "Other", 8: DK, 9: RF}),
    "Q71": ("Hispanic", {1: "Yes", 2: "No", 8: DK, 9: RF}),
    "Q73": ("Language", {1: "English", 2: "Spanish", 3: "Other", 9: RF}),
    "Q59": ("Student", {1: "High school", 2: "College (Community)", 3: "University",
                        4: "Not in school", 8: DK, 9: RF}),
    "Q60": ("Enrollment", {1: "Full-Time", 2: "Part-Time", 3: DK, 4: RF}),
    "Q61": ("Level", {1: "Less than High school", 2: "High school diploma", 3: "Some college",
                      4: "College degree", 5: "Graduate degree", 8: DK, 9: RF}),
    "Q62": ("Status", {1: "Employed full-time", 2: "Employed part-time",
                       3: "Unemployed (seeking)", 4: "Not in labor force", 5: "Retired",
                       8: DK, 9: RF}),
    "Q63": ("Occupation", {1: "Executive, admin. & mgr.", 2: "Professional specialty",
                           3: "Technicians & support", 4: "Sales", 5: "Admin. support, clerical",
                           6: "Private household", 7: "Protective service", 8: "Service",
                           9: "Precision craft & repair", 10: "Machinists, inspectors, etc.",
                           11: "Transportation & moving", 12: "Cleaners, help & laborers",
                           13: "Farming, forestry & fishing", 14: "Armed forces",
                           15: "Don't know/Refused"}),
    "Q74": ("Income", {1: "Under $12,000", 2: "$12,000 - $19,999", 3: "$20,000 - $29,999",
                       4: "$30,000 - $39,999", 5: "$40,000 - $49,999", 6: "$50,000 - $59,999",
                       7: "$60,000 - $74,999", 8: "$75,000 - $100,000", 9: "Over $100,000",
                       89: DK, 99: RF}),
}
NO_CODE, VOID = "Not answered (no code)", "Not answered (missing)"

# (catalogue row, criteria, what it covers): each question's answers
# counted statewide, per district and per county under the criteria.
SELECTIONS = [
    (0, {}, "Q1, everyone"),
    (2, {"GEND": 2}, "Q3 among women"),
    (12, {"Q73": 2}, "a ten-bit question with eight classes among Spanish speakers"),
    (47, {"Q72": 4, "GEND": 1}, "Q48 (998 and 999) under two criteria"),
    (57, {"Q74": 89}, "the last question among income Don't know (89)"),
    (5, {"GEND": 7}, "Q6 among those whose gender is missing (the all-ones code)"),
]


def fail(message):
    print("labelled_export_check: " + message, file=sys.stderr)
    sys.exit(1)


def run(args, cwd=None):
    r = subprocess.run(args, capture_output=True, text=True, cwd=cwd)
    if r.returncode != 0:
        fail("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr))
    return r.stdout


def cli_csv(*args):
    return list(csv.reader(io.StringIO(run([CLI, *args]))))


def mask(name):
    return (1 << WIDTHS[name]) - 1


catalogue = {}  # row -> (text, {code: label})
for row in cli_csv("catalogue")[1:]:
    text, answers = catalogue.setdefault(int(row[0]), (row[1], {}))
    answers[int(row[4])] = row[3]
county_names, district_of = {}, {}
for row in cli_csv("counties")[1:]:
    county_names[int(row[0])] = row[1]
    district_of[int(row[0])] = int(row[4])
district_names = {int(r[0]): r[1] for r in cli_csv("districts")[1:]}


def district(code):
    return district_of[code] if 1 <= code <= 254 else 0


def expected_dictionary():
    """{name: (label, level, format, missing, {value: label})} of every variable."""
    out = {}
    for name in COLUMNS:
        m = mask(name)
        fmt = "F%d.0" % len(str(m))
        if name in DEMOGRAPHICS or int(name[1:] if name[0] == "Q" else 99) <= 58:
            if name in DEMOGRAPHICS:
                label, answers = DEMOGRAPHICS[name]
            else:
                label, answers = catalogue[int(name[1:]) - 1]
            values = {0: NO_CODE, m: VOID, **answers}
            out[name] = (label, "Nominal", fmt, "0; %d" % m, values)
        elif name == "Q67":
            values = {c: n for c, n in county_names.items() if c <= 254}
            values[255] = "County not found"
            out[name] = ("County", "Nominal", fmt, "255 THRU %d; 0" % m, values)
        else:
            out[name] = ("Q68: a number carried from the survey file", "Scale", fmt, str(m),
                         {m: VOID})
    values = {0: "No district", **{d: n for d, n in district_names.items() if d >= 1}}
    out["district"] = ("Lottery district", "Nominal", "F2.0", "0", values)
    return out


EXPECTED = expected_dictionary()


# ---- The random store: every field's edge values, then values at random.
def edge_values(name):
    m = mask(name)
    values = {0, 1, m, m - 1}
    if name in DEMOGRAPHICS:
        values |= set(DEMOGRAPHICS[name][1])
    elif name == "Q67":
        values |= {254, 255, 256}
    elif name != "Q68":
        values |= set(catalogue[int(name[1:]) - 1][1])
    return sorted(values)


def random_store_csv(path, seed=20250):
    rng = random.Random(seed)
    edges = {name: edge_values(name) for name in COLUMNS}
    longest = max(len(v) for v in edges.values())
    rows = [[edges[name][k % len(edges[name])] for name in COLUMNS] for k in range(longest)]
    for _ in range(400):
        row = []
        for name in COLUMNS:
            pick = rng.random()
            row.append(rng.choice(edges[name]) if pick < 0.7 else rng.randint(0, mask(name)))
        rows.append(row)
    with open(path, "w", newline="") as f:
        f.write(",".join(COLUMNS) + "\n")
        for row in rows:
            f.write(",".join(map(str, row)) + "\n")


# ---- The exports, written from a folder with an apostrophe and non-ASCII letters.
out_dir = os.path.join(WORK, "O'Brien's Müller exports")
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(out_dir)
random_store_csv(os.path.join(WORK, "random-input.csv"))
run([CLI, "import", os.path.join(WORK, "random-input.csv"), os.path.join(WORK, "random.lto")])
stores = {"sample": SAMPLE, "random": os.path.join(WORK, "random.lto")}
for name, lto in stores.items():
    # Relative names: the syntax must name the CSV by its absolute path.
    run([CLI, "export", lto, name + ".csv", "--syntax", name + ".sps", "--sav", name + ".sav"],
        cwd=out_dir)


def read_export(name):
    with open(os.path.join(out_dir, name + ".csv"), newline="") as f:
        rows = list(csv.reader(f))
    if rows[0] != COLUMNS:
        fail("%s.csv has the header %r" % (name, rows[0]))
    return [dict(zip(COLUMNS, map(int, r))) for r in rows[1:]]


records = {name: read_export(name) for name in stores}


# ---- One PSPP run: each store's syntax, then its system file.
def quote(text):
    return "'" + text.replace("'", "''") + "'"


def checks(store, source):
    lines = ["ECHO %s." % quote("@@ %s %s" % (store, source)), "SET TNUMBERS=VALUES.",
             "DISPLAY DICTIONARY.", "SET TNUMBERS=BOTH."]
    for row, criteria, _ in SELECTIONS:
        where = " AND ".join("VALUE(%s) = %d" % (f, c) for f, c in criteria.items())
        for procedure in ("FREQUENCIES /VARIABLES=Q%d /STATISTICS=NONE." % (row + 1),
                          "CROSSTABS /TABLES=Q%d BY district Q67 /MISSING=INCLUDE"
                          " /CELLS=COUNT." % (row + 1)):
            if where:
                lines += ["TEMPORARY.", "SELECT IF (%s)." % where]
            lines.append(procedure)
    if store == "random":
        lines.append("FREQUENCIES /VARIABLES=ALL /STATISTICS=NONE.")
    return lines


files = []
for store in stores:
    files.append(os.path.join(out_dir, store + ".sps"))
    for source in ("syntax", "sav"):
        lines = checks(store, source)
        if source == "sav":
            lines.insert(0, "GET FILE=%s." % quote(os.path.join(out_dir, store + ".sav")))
        driver = os.path.join(WORK, "%s-%s.sps" % (store, source))
        with open(driver, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        files.append(driver)
output = os.path.join(WORK, "pspp.csv")
r = subprocess.run([PSPP, "-O", "format=csv", "-o", output, *files], capture_output=True,
                   text=True, cwd="/")
if r.returncode != 0:
    fail("pspp failed: " + r.stdout + r.stderr)

# ---- PSPP's output: sections of tables, each table (title, rows).
sections = {}
with open(output, newline="", encoding="utf-8") as f:
    current = None
    for row in csv.reader(f):
        if len(row) == 1 and row[0].startswith("@@ "):
            current = sections.setdefault(tuple(row[0][3:].split()), [])
        elif len(row) == 1 and row[0].startswith("Table: ") and current is not None:
            current.append((row[0][len("Table: "):], []))
        elif row and current and not row[0].startswith("Footnote: "):
            current[-1][1].append(row)
        if row and ("error" in row[0].lower() or "warning" in row[0].lower()):
            fail("PSPP said: %r" % row)
if len(sections) != 4:
    fail("PSPP ran %d of the 4 sections: %s" % (len(sections), r.stderr))

FOOTNOTE = re.compile(r"\[[a-z]\]$")


def cell(text):
    """A BOTH cell ("1 Yes", "5", "0 No district[b]") as (code, label)."""
    text = FOOTNOTE.sub("", text)
    code, _, label = text.partition(" ")
    return int(code), label


class Tables:
    def __init__(self, tables):
        self.tables, self.at = tables, 0

    def next(self, title):
        while self.at < len(self.tables):
            t, rows = self.tables[self.at]
            self.at += 1
            if t == title:
                return rows
        fail("PSPP printed no table %r" % title)


def check_dictionary(where, tables):
    rows = tables.next("Variables")
    names = [r[0] for r in rows[1:]]
    if names != COLUMNS + ["district"]:
        fail("%s: the variables are %s" % (where, names))
    for r in rows[1:]:
        label, level, fmt, missing, _ = EXPECTED[r[0]]
        got = (r[2], r[3], r[7], r[9])
        if got != (label, level, fmt, missing):
            fail("%s: %s is %r, not %r" % (where, r[0], got, (label, level, fmt, missing)))
    by_label = {EXPECTED[n][0]: n for n in EXPECTED}
    seen = {n: {} for n in EXPECTED}
    current = None
    for r in tables.next("Value Labels")[1:]:
        if r[0]:
            current = by_label[r[0]]
        seen[current][int(FOOTNOTE.sub("", r[1]))] = r[2]
    for name, (_, _, _, _, values) in EXPECTED.items():
        if seen[name] != values:
            wrong = {v: (seen[name].get(v), values.get(v))
                     for v in set(seen[name]) | set(values) if seen[name].get(v) != values.get(v)}
            fail("%s: value labels of %s differ (PSPP, expected): %r" % (where, name, wrong))


def frequencies(rows):
    """{code: (count, label)} of a FREQUENCIES table."""
    out = {}
    for r in rows[1:]:
        if r[1] and r[1] != "Total":
            code, label = cell(r[1])
            out[code] = (int(r[2]), label)
    return out


def crosstab(rows):
    """{(row code, column code): count} of a CROSSTABS table of counts."""
    columns = [cell(c)[0] for c in rows[1][3:-1]]
    out = {}
    for r in rows[2:]:
        if r[0] == "Total":
            break
        code = cell(r[1])[0]
        for k, v in zip(columns, r[3:-1]):
            out[(code, k)] = int(v)
    return out


def check_labels_shown(where, name, shown):
    values = EXPECTED[name][4]
    for code, (_, label) in shown.items():
        if label != values.get(code, ""):
            fail("%s: %s code %d shows %r, not %r" % (where, name, code, label,
                                                     values.get(code, "")))


tally_cache = {}


def tally(store, field, code, criteria):
    key = (store, field, code, tuple(sorted(criteria.items())))
    if key not in tally_cache:
        where = ["--where", "%s=%d" % (field, code)]
        for f, c in criteria.items():
            where += ["--where", "%s=%d" % (f, c)]
        rows = cli_csv("tally", stores[store], *where)[1:]
        tally_cache[key] = {(r[0], int(r[1])): int(r[3]) for r in rows}
    return tally_cache[key]


checked = 0
for (store, source), tables in sorted(sections.items()):
    where = "%s through its %s" % (store, "syntax file" if source == "syntax" else "system file")
    t = Tables(tables)
    check_dictionary(where, t)
    data = records[store]
    for row, criteria, what in SELECTIONS:
        name = "Q%d" % (row + 1)
        label = EXPECTED[name][0]
        chosen = [r for r in data if all(r[f] == c for f, c in criteria.items())]
        recount = Counter(r[name] for r in chosen)
        freq = frequencies(t.next(label))
        check_labels_shown(where, name, freq)
        if {c: n for c, (n, _) in freq.items()} != dict(recount):
            fail("%s, %s: PSPP counts %r, the recount %r" % (where, what, freq, recount))
        by_district = crosstab(t.next(label + " × Lottery district"))
        by_county = crosstab(t.next(label + " × County"))
        # tally takes a question's own answers only (a record with another
        # code did not answer it); the frequencies above have checked every
        # code against the recount.
        for code in sorted(catalogue[row][1]):
            counts = tally(store, name, code, criteria)
            if counts[("state", 0)] != recount.get(code, 0):
                fail("%s, %s, code %d: tally counts %d, PSPP %d" %
                     (where, what, code, counts[("state", 0)], recount.get(code, 0)))
            for d in range(0, 11):
                # District 0: the unknown county and the names not found.
                ours = (counts[("unknown", 0)] + counts[("not_found", 255)] if d == 0 else
                        counts[("district", d)])
                again = sum(1 for r in chosen if r[name] == code and district(r["Q67"]) == d)
                if not ours == by_district.get((code, d), 0) == again:
                    fail("%s, %s, code %d, district %d: tally %d, PSPP %d, recount %d" %
                         (where, what, code, d, ours, by_district.get((code, d), 0), again))
            for c in range(1, 255):
                if counts[("county", c)] != by_county.get((code, c), 0):
                    fail("%s, %s, code %d, county %d: tally %d, PSPP %d" %
                         (where, what, code, c, counts[("county", c)],
                          by_county.get((code, c), 0)))
            # The unknown county (code 0) and the names not found (255, and
            # codes past the table) have a row each.
            unknown = sum(n for (v, k), n in by_county.items() if v == code and k == 0)
            not_found = sum(n for (v, k), n in by_county.items() if v == code and k >= 255)
            if (unknown, not_found) != (counts[("unknown", 0)], counts[("not_found", 255)]):
                fail("%s, %s, code %d: tally's unknown and not-found counties %d and %d, "
                     "PSPP's %d and %d" % (where, what, code, counts[("unknown", 0)],
                                           counts[("not_found", 255)], unknown, not_found))
            checked += 1
    if store == "random":
        for name in COLUMNS + ["district"]:
            freq = frequencies(t.next(EXPECTED[name][0]))
            check_labels_shown(where, name, freq)
            values = [r[name] if name != "district" else district(r["Q67"]) for r in data]
            if {c: n for c, (n, _) in freq.items()} != dict(Counter(values)):
                fail("%s: the frequencies of %s differ from the recount" % (where, name))
            checked += 1

print("labelled_export_check: %d counts of 2 stores agree in PSPP through the syntax and "
      "the system file" % checked)
