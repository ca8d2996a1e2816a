#!/usr/bin/python3
"""The figures against GNU PSPP: PSPP reads the program's CSV export of the
sample survey, and for each selection of a table its FREQUENCIES and
CROSSTABS counts, valid Ns and valid percentages (to two decimals) must be
those that `quorbel-cli chartdata` and `quorbel-cli tally` print, and its
missing count tally's not_answered.

The base rule is given to PSPP the way an analyst would: every code that is
not one of the question's catalogue answers (`quorbel-cli catalogue`) is
recoded to system-missing, and the lottery district, gender and birth-year
classes are recoded from the county table (`quorbel-cli counties`) and the
charts' classes. All selections go through one PSPP run.

Usage: pspp_check.py QUORBEL_CLI PSPP REPOSITORY WORK_FOLDER
"""
import csv
import io
import os
import subprocess
import sys

CLI, PSPP, ROOT, WORK = sys.argv[1:5]
SAMPLE = os.path.join(ROOT, "data", "samples", "survey.lto")

# (catalogue row, answer code for tally, demographic criteria, what it covers)
SELECTIONS = [
    (0, 1, {}, "Q1 Yes, everyone"),
    (2, 1, {"GEND": 2}, "Q3 weekly among women"),
    (6, 2, {"Q64": 1}, "Q7's second answer among the married"),
    (12, 8, {"Q73": 2}, "a ten-bit question among Spanish speakers"),
    (19, 1, {"GEND": 1, "Q74": 9}, "two criteria: small bases"),
    (57, 2, {"Q72": 4}, "the last question, one birth-year class"),
]
GENDER = [1, 2]
BIRTH_YEARS = [1, 2, 3, 4, 5, 6, 1999]


def fail(message):
    print("pspp_check: " + message, file=sys.stderr)
    sys.exit(1)


def cli(*args):
    r = subprocess.run([CLI, *args], capture_output=True, text=True)
    if r.returncode != 0:
        fail("quorbel-cli %s failed: %s" % (" ".join(args), r.stderr))
    return list(csv.reader(io.StringIO(r.stdout)))


def expected_share(p_share, n):
    """PSPP's share of a cell it prints; of one it leaves out, 0 of a valid N, or none."""
    if p_share is not None:
        return p_share
    return "0.00" if n > 0 else ""


def percent(text):
    """PSPP's percentage ("6.25%", ".00%") as the tables print it ("6.25")."""
    text = text.rstrip("%")
    return "0" + text if text.startswith(".") else text


os.makedirs(WORK, exist_ok=True)
export = os.path.join(WORK, "survey.csv")
subprocess.run([CLI, "export", SAMPLE, export], check=True, capture_output=True)
with open(export) as f:
    columns = next(csv.reader(f))

answers = {}
for row in cli("catalogue")[1:]:
    answers.setdefault(int(row[0]), []).append(int(row[4]))
districts = {}
for row in cli("counties")[1:]:
    districts.setdefault(int(row[4]), []).append(int(row[0]))

# ---- The syntax: read the export, recode, and one block per selection.
syntax = ["GET DATA /TYPE=TXT /FILE='%s' /ARRANGEMENT=DELIMITED /DELCASE=LINE /FIRSTCASE=2"
          " /DELIMITERS=\",\" /VARIABLES=%s." % (export, " ".join(c + " F5.0" for c in columns)),
          "OUTPUT MODIFY /SELECT TABLES /TABLECELLS SELECT = [ PERCENT ] FORMAT = PCT40.2."]
# District 0: county code 0, the names not found (255) and codes past the table.
syntax.append("RECODE Q67 %s (ELSE=0) INTO district." % " ".join(
    "(%s=%d)" % (",".join(map(str, codes)), d) for d, codes in sorted(districts.items()) if d))
syntax.append("RECODE GEND (%s=COPY) (ELSE=0) INTO gender." % ",".join(map(str, GENDER)))
syntax.append("RECODE Q72 (%s=COPY) (ELSE=0) INTO birth." % ",".join(map(str, BIRTH_YEARS)))
# The county rows as tally has them: codes past the table count as row 255.
syntax.append("RECODE Q67 (256 THRU HI=255) (ELSE=COPY) INTO county.")
for i, (row, _, criteria, _) in enumerate(SELECTIONS):
    syntax.append("RECODE Q%d (%s=COPY) (ELSE=SYSMIS) INTO a%d." %
                  (row + 1, ",".join(map(str, answers[row])), i))
syntax.append("FORMATS district gender birth county a0 TO a%d (F5.0)." % (len(SELECTIONS) - 1))
for i, (row, _, criteria, _) in enumerate(SELECTIONS):
    where = " AND ".join("%s = %d" % (f, c) for f, c in criteria.items())
    for procedure in ("FREQUENCIES /VARIABLES=a%d /STATISTICS=NONE." % i,
                      "CROSSTABS /TABLES=a%d BY district gender birth county"
                      " /CELLS=COUNT COLUMN." % i):
        if where:
            syntax += ["TEMPORARY.", "SELECT IF (%s)." % where]
        syntax.append(procedure)
script = os.path.join(WORK, "check.sps")
with open(script, "w") as f:
    f.write("\n".join(syntax) + "\n")
output = os.path.join(WORK, "pspp.csv")
r = subprocess.run([PSPP, "-O", "format=csv", "-o", output, script], capture_output=True,
                   text=True)
if r.returncode != 0:
    fail("pspp failed: " + r.stdout + r.stderr)

# ---- PSPP's tables, in order: (title, rows).
tables = []
with open(output) as f:
    for row in csv.reader(f):
        if len(row) == 1 and row[0].startswith("Table: "):
            tables.append((row[0][len("Table: "):], []))
        elif row and tables:
            tables[-1][1].append(row)


def table(title, after=0):
    for k in range(after, len(tables)):
        if tables[k][0] == title:
            return k, tables[k][1]
    fail("PSPP printed no table " + title)


def crosstab(rows):
    """{(class value, answer code): (count, column %)} and {class value: n}."""
    keys = rows[1][3:-1]  # the class values, then Total
    cells, n = {}, {}
    code = None
    for r in rows[2:]:
        if r[0] == "Total":
            for k, v in zip(keys, r[3:]):
                n[int(k)] = int(v)
            break
        if r[1]:
            code = int(r[1])
        for k, v in zip(keys, r[3:]):
            key = (int(k), code)
            if r[2] == "Count":
                cells[key] = [int(v), None]
            elif r[2] == "Column %":
                cells[key][1] = percent(v)
    return cells, n


checked = 0
for i, (row, answer, criteria, what) in enumerate(SELECTIONS):
    name = "a%d" % i
    where = [a for f, c in criteria.items() for a in ("--where", "%s=%d" % (f, c))]
    # FREQUENCIES: the statewide count and valid percent of each answer,
    # the missing count and the total, whose difference is the valid N.
    k, freq = table(name, 0 if i == 0 else k)
    pspp_state, missing, total, section = {}, 0, 0, None
    for r in freq[1:]:
        section = r[0] or section
        if section == "Valid" and r[1] not in ("", "Total"):
            pspp_state[int(r[1])] = (int(r[2]), percent(r[4]))
        elif section == "Missing" and r[1] != "Total":
            missing += int(r[2])
        elif section == "Total":
            total = int(r[2])
    valid_n = total - missing

    data = cli("chartdata", SAMPLE, *where)
    ours = {}
    for r in data[1:]:
        if int(r[0]) == row:
            ours[(int(r[4]), r[5], int(r[6]))] = (int(r[8]), int(r[9]), r[10])
    for code in answers[row]:
        count, n, share = ours[(code, "state", 0)]
        p_count, p_share = pspp_state.get(code, (0, None))
        p_share = expected_share(p_share, valid_n)
        if count != p_count or n != valid_n or share != p_share:
            fail("%s, code %d statewide: chartdata %d of %d = %s%%, PSPP %d of %d = %s%%" %
                 (what, code, count, n, share, p_count, valid_n, p_share))
        checked += 1

    # CROSSTABS: every district (0 the respondents of no county), gender and
    # birth-year class (0 not stated), and every county row.
    groups = {"district": "district", "gender": "gender", "birth": "birth_year"}
    for var, group in groups.items():
        k, rows = table("%s × %s" % (name, var), k)
        cells, n = crosstab(rows)
        for code in answers[row]:
            for key in (set(v for v, _ in cells) | {0}):
                count, our_n, share = ours[(code, group, key)]
                p_count, p_share = cells.get((key, code), (0, None))
                p_n = n.get(key, 0)
                p_share = expected_share(p_share, p_n)
                if count != p_count or our_n != p_n or share != p_share:
                    fail("%s, code %d, %s %d: chartdata %d of %d = %s%%, PSPP %d of %d = %s%%" %
                         (what, code, group, key, count, our_n, share, p_count, p_n, p_share))
                checked += 1
        if var == "district":
            by_district = (cells, n)

    k, rows = table("%s × county" % name, k)
    by_county = crosstab(rows)

    # tally with the answer: the state row, every district and county row
    # against the crosstabs' column for that answer.
    tally = cli("tally", SAMPLE, "--where", "Q%d=%d" % (row + 1, answer), *where)
    for r in tally[1:]:
        level, key, count, base, share, not_answered = (r[0], int(r[1]), int(r[3]), int(r[5]),
                                                        r[6], int(r[7]))
        if level == "state":
            p = pspp_state.get(answer, (0, None))
            expected = (p[0], valid_n, expected_share(p[1], valid_n))
            if not_answered != missing:
                fail("%s: tally says %d did not answer, PSPP %d are missing" %
                     (what, not_answered, missing))
        else:
            cells, n = by_district if level == "district" else by_county
            if level == "unknown":
                key = 0
            p_count, p_share = cells.get((key, answer), (0, None))
            p_n = n.get(key, 0)
            expected = (p_count, p_n, expected_share(p_share, p_n))
        if (count, base, share) != expected:
            fail("%s: tally's %s %d reads %d of %d = %s, PSPP %r" %
                 (what, level, key, count, base, share, expected))
        checked += 1

print("pspp_check: %d cells of %d selections agree with PSPP" % (checked, len(SELECTIONS)))
