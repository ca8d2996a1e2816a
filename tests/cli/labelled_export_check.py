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
    missing values and every value label; of a question or demographic
    field every code that is no answer is missing or named in the syntax
    file's comment of codes its missing values cannot hold;
  - for a table of selections, FREQUENCIES and CROSSTABS (by district, by
    county, by gender and by birth year) against `quorbel-cli tally`,
    against `quorbel-cli crosstab` and against a recount of the exported
    CSV done here;
  - on the sample, whose records hold codes outside some questions'
    catalogue, FREQUENCIES' valid N and valid percentages against tally's
    base and base_percent: equal but for the records of codes the comment
    names;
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
# counted statewide, per district, per county, per gender and per birth
# year under the criteria.
SELECTIONS = [
    (0, {}, "Q1, everyone"),
    (2, {"GEND": 2}, "Q3 among women"),
    (12, {"Q73": 2}, "a ten-bit question with eight classes among Spanish speakers"),
    (47, {"Q72": 4, "GEND": 1}, "Q48 (998 and 999) under two criteria"),
    (57, {"Q74": 89}, "the last question among income Don't know (89)"),
    (5, {"GEND": 7}, "Q6 among those whose gender is missing (the all-ones code)"),
]


# Questions whose valid percentages in the sample are checked against
# tally's: Q3, Q24 and Q30 hold codes past their catalogue that are marked
# missing, Q1 and Q31 codes that cannot be.
VALID_PERCENT_QUESTIONS = [3, 24, 30, 1, 31]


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
            # Missing: checked against the codes that are no answer.
            out[name] = (label, "Nominal", fmt, None, values)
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


def unmarked_codes(name):
    """{variable: set of codes} the syntax file's comments name as no answer
    that its missing values do not hold ("* Q1 Q2: 3 THRU 7, 9.")."""
    with open(os.path.join(out_dir, name + ".sps"), encoding="utf-8-sig") as f:
        lines = f.read().split("\n")
    comments, current = [], None
    for line in lines:
        if line.startswith("* "):
            current = line[2:]
        elif current is not None and line.startswith(" "):
            current += " " + line.strip()
        else:
            current = None
        if current is not None and current.endswith("."):
            comments.append(current[:-1])
            current = None
    out = {}
    for text in comments:
        head, colon, runs = text.partition(": ")
        names = head.split()
        if not colon or not names or any(n not in WIDTHS for n in names):
            continue
        codes = set()
        for run in runs.split(", "):
            low, _, high = run.partition(" THRU ")
            codes |= set(range(int(low), int(high or low) + 1))
        for n in names:
            out[n] = codes
    return out


UNMARKED = {name: unmarked_codes(name) for name in stores}


def missing_codes(text):
    """PSPP's missing values ("10 THRU 15; 0") as a set of codes."""
    codes = set()
    for item in text.split("; "):
        low, _, high = item.partition(" THRU ")
        codes |= set(range(int(low), int(high or low) + 1))
    return codes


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
    # Percentages with two decimals, as tally prints them.
    lines = ["ECHO %s." % quote("@@ %s %s" % (store, source)), "SET TNUMBERS=VALUES.",
             "DISPLAY DICTIONARY.", "SET TNUMBERS=BOTH.",
             "OUTPUT MODIFY /SELECT TABLES /TABLECELLS SELECT = [ PERCENT ] FORMAT = PCT40.2."]
    for row, criteria, _ in SELECTIONS:
        where = " AND ".join("VALUE(%s) = %d" % (f, c) for f, c in criteria.items())
        for procedure in ("FREQUENCIES /VARIABLES=Q%d /STATISTICS=NONE." % (row + 1),
                          "CROSSTABS /TABLES=Q%d BY district Q67 GEND Q72 /MISSING=INCLUDE"
                          " /CELLS=COUNT." % (row + 1)):
            if where:
                lines += ["TEMPORARY.", "SELECT IF (%s)." % where]
            lines.append(procedure)
    if store == "sample":
        lines.append("FREQUENCIES /VARIABLES=%s /STATISTICS=NONE." %
                     " ".join("Q%d" % q for q in VALID_PERCENT_QUESTIONS))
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


def check_dictionary(where, store, tables):
    rows = tables.next("Variables")
    names = [r[0] for r in rows[1:]]
    if names != COLUMNS + ["district"]:
        fail("%s: the variables are %s" % (where, names))
    unmarked_seen = 0
    for r in rows[1:]:
        name = r[0]
        label, level, fmt, missing, values = EXPECTED[name]
        if missing is None:
            # An answer field: its codes that are no answer (0 and the
            # all-ones value always among them) are missing or named.
            missing = r[9]
            held, unmarked = missing_codes(r[9]), UNMARKED[store].get(name, set())
            answers = set(values) - {0, mask(name)}
            no_answer = set(range(mask(name) + 1)) - answers
            if not {0, mask(name)} <= held or held & unmarked or held | unmarked != no_answer:
                fail("%s: %s has the missing values %r and the unmarked codes %r for the codes "
                     "that are no answer, %r" % (where, name, r[9], sorted(unmarked),
                                                 sorted(no_answer)))
            unmarked_seen += 1 if unmarked else 0
        got = (r[2], r[3], r[7], r[9])
        if got != (label, level, fmt, missing):
            fail("%s: %s is %r, not %r" % (where, name, got, (label, level, fmt, missing)))
    if unmarked_seen == 0:
        fail("%s: the syntax file names no codes left unmarked" % where)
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


def tally_state(store, field, code):
    """tally's state row for one answer: (count, base, base_percent)."""
    r = cli_csv("tally", stores[store], "--where", "%s=%d" % (field, code))[-1]
    if r[0] != "state":
        fail("tally's last row is %r" % r)
    return int(r[3]), int(r[5]), r[6]


# The crosstab's breakdowns, with the label of PSPP's variable for each.
BREAKDOWNS = [("district", "Lottery district"), ("county", "County"), ("GEND", "Gender"),
              ("Q72", "Birth year")]
CLASSES = {"GEND": set(DEMOGRAPHICS["GEND"][1]), "Q72": set(DEMOGRAPHICS["Q72"][1])}


def crosstab_columns(by):
    """The columns a crosstab always has, and those it has where someone is in them."""
    if by == "district":
        return list(range(1, 11)), [0]
    if by == "county":
        return list(range(1, 255)), [0, 255]
    return sorted(CLASSES[by]), [0]


def column_of(by, value):
    """The crosstab's column of a value of PSPP's variable."""
    if by == "district":
        return value
    if by == "county":
        return min(value, 255)
    return value if value in CLASSES[by] else 0


crosstab_cache = {}


def check_crosstab(where, store, row, criteria, pspp):
    """quorbel-cli crosstab of catalogue row `row` against PSPP's CROSSTABS
    {by: {(row code, value): count}}: each answer's count in each column,
    the column's base (its catalogue answers) and not answered (every other
    code), and the extra columns exactly where PSPP has someone in them."""
    key = (store, row, tuple(sorted(criteria.items())))
    if key not in crosstab_cache:
        args = ["crosstab", stores[store], "--question", str(row + 1)]
        for by, _ in BREAKDOWNS:
            args += ["--by", by]
        for f, c in criteria.items():
            args += ["--where", "%s=%d" % (f, c)]
        rows = cli_csv(*args)
        if rows[0][:4] != ["question", "answer_code", "answer", "by"]:
            fail("crosstab's header is %r" % rows[0])
        crosstab_cache[key] = {(r[3], int(r[4]), int(r[1])): (int(r[6]), int(r[7]), int(r[12]))
                               for r in rows[1:]}
    ours = crosstab_cache[key]
    answers = catalogue[row][1]
    n = 0
    for by, table in pspp.items():
        counts, base, not_answered, total = Counter(), Counter(), Counter(), Counter()
        for (code, value), k in table.items():
            column = column_of(by, value)
            total[column] += k
            if code in answers:
                counts[(column, code)] += k
                base[column] += k
            else:
                not_answered[column] += k
        always, extra = crosstab_columns(by)
        columns = always + [c for c in extra if total[c] > 0]
        got = sorted({c for (b, c, _) in ours if b == by})
        if got != sorted(columns):
            fail("%s, Q%d by %s: crosstab has the columns %r, PSPP %r" %
                 (where, row + 1, by, got, sorted(columns)))
        for column in columns:
            for code in answers:
                expected = (counts[(column, code)], base[column], not_answered[column])
                if ours.get((by, column, code)) != expected:
                    fail("%s, Q%d by %s, column %d, code %d: crosstab's count, base and not "
                         "answered %r, PSPP's %r" % (where, row + 1, by, column, code,
                                                      ours.get((by, column, code)), expected))
                n += 1
    if n != len(ours):
        fail("%s, Q%d: crosstab has %d rows, PSPP's tables %d cells" % (where, row + 1,
                                                                        len(ours), n))
    return n


checked = 0
for (store, source), tables in sorted(sections.items()):
    where = "%s through its %s" % (store, "syntax file" if source == "syntax" else "system file")
    t = Tables(tables)
    check_dictionary(where, store, t)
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
        pspp_crosstabs = {by: crosstab(t.next(label + " × " + title)) for by, title in BREAKDOWNS}
        checked += check_crosstab(where, store, row, criteria, pspp_crosstabs)
        by_district, by_county = pspp_crosstabs["district"], pspp_crosstabs["county"]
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
    if store == "sample":
        # Valid N and valid percentages: tally's base and base_percent,
        # but for the records of codes the comment names as unmarked.
        marked, unmarked_held = 0, 0
        for q in VALID_PERCENT_QUESTIONS:
            name = "Q%d" % q
            valid, missing_shown, section = {}, set(), None
            for r in t.next(EXPECTED[name][0])[1:]:
                section = r[0] or section
                if not r[1] or r[1] == "Total":
                    continue
                code = cell(r[1])[0]
                if section == "Valid":
                    valid[code] = (int(r[2]), r[4].rstrip("%"))
                elif section == "Missing":
                    missing_shown.add(code)
            valid_n = sum(c for c, _ in valid.values())
            in_unmarked = sum(1 for rec in data if rec[name] in UNMARKED[store].get(name, ()))
            for code in sorted(catalogue[q - 1][1]):
                count, base, share = tally_state(store, name, code)
                p_count, p_share = valid.get(code, (0, "0.00"))
                p_share = "0" + p_share if p_share.startswith(".") else p_share
                if count != p_count or base + in_unmarked != valid_n:
                    fail("%s, %s code %d: tally %d of a base of %d, PSPP %d of a valid N of %d "
                         "(%d records of unmarked codes)" % (where, name, code, count, base,
                                                             p_count, valid_n, in_unmarked))
                if in_unmarked == 0 and share != p_share:
                    fail("%s, %s code %d: tally's base_percent %s, PSPP's valid percent %s" %
                         (where, name, code, share, p_share))
                checked += 1
            marked += 1 if missing_shown - {0, mask(name)} and in_unmarked == 0 else 0
            unmarked_held += 1 if in_unmarked else 0
        if not marked or not unmarked_held:
            fail("%s: of %r, %d hold codes past the catalogue that are marked missing and %d "
                 "codes that are not: the check needs both" % (where, VALID_PERCENT_QUESTIONS,
                                                              marked, unmarked_held))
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
