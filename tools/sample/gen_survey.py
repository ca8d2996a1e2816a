#!/usr/bin/python3
"""Writes a deterministic, made-up telephone survey of lottery players in the
layout of the survey's own CSV export.

The file is what the viewer's CSV import reads: a header line, then one line
of 92 comma-separated columns per respondent (a few lines carry an
interviewer's note after them), column 2 the county name, columns 17 to 92
the raw answers as the survey records them (raw counts, dollars, years and
codes). An empty column is a question that was not asked, "VOID" an answer
the survey marks as missing. The interviews of the first weeks end their
lines in CR LF, as the call centre's Windows export writes them; the batch of
the last two weeks was exported on another system and appended with LF.

No real person is in it. The respondents are drawn from a model of a real
survey: the counties by population with one interview in every county, the
answers of each respondent hanging together (skip patterns, frequency and
spending of each game agreeing, keener players playing more games more often
and spending more), modest differences by gender, age, income and ethnicity,
and the item non-response a telephone interview has (Don't know, Refused,
"VOID", blanks, a few keying slips, break-offs). tools/sample/README.md says
what is modelled and at what rates; --stats prints the rates the drawn file
reaches.

The county and district names come from the program itself:

    quorbel-cli counties  > counties.csv
    quorbel-cli districts > districts.csv
    gen_survey.py [--stats] counties.csv districts.csv survey.csv

Only the standard library is used, and every random draw goes through
random.Random.random() with the fixed seed below, so the same tables give the
same file byte for byte.
"""

import csv
import math
import random
import sys

SEED = 20050412
RESPONDENTS = 5000  # the record store's capacity
SURVEY_YEAR = 2005

# Interviews ran from 1 March to 15 May; those from this day of the year on
# (1 May) came in the second, LF-ended batch.
FIRST_DAY = 59  # 1 March 2005, day 0 being 1 January
LAST_DAY = 134  # 15 May 2005
SECOND_BATCH_DAY = 120

# ---------------------------------------------------------------------------
# Rates of the item non-response, per question asked. Each answer, once the
# model has drawn it, may instead be recorded as one of these; the survey's
# own codes for Don't know and Refused depend on the column (8/9, 98/99,
# 998/999, 89/99, 1999).

P_VOID = 0.0015  # asked, but no answer recorded: the survey writes "VOID"
P_BLANK = 0.002  # not asked although the path led there: left empty
P_SLIP = 0.0002  # a keying slip: a code the question does not have
P_BREAK_OFF = 0.012  # the respondent hung up before the end: every later answer "VOID"
P_ONE_GAME_AT_LEAST = 0.8  # of past-year players who drew no game of the eight
P_NOTE = 0.003  # the interviewer left a note, written after column 92

# Don't know and Refused per kind of question: (p_dont_know, p_refused).
NONRESPONSE = {
    "played": (0.003, 0.003),
    "how often": (0.006, 0.003),
    "times a week": (0.012, 0.004),
    "times a month": (0.022, 0.005),
    "times a year": (0.045, 0.006),
    "dollars each time": (0.018, 0.010),
    "dollars a month": (0.045, 0.015),
    "years playing": (0.030, 0.005),
    "student": (0.002, 0.005),
    "enrollment": (0.005, 0.005),
    "education": (0.003, 0.010),
    "employment": (0.002, 0.008),
    "occupation": (0.020, 0.0),  # one code, 15 "Don't know/Refused"
    "marital": (0.002, 0.012),
    "residency": (0.010, 0.0),  # one code, 9 "Don't know/Refused"
    "homeownership": (0.005, 0.010),
    "children": (0.0, 0.015),  # 99 "Refused"
    "race": (0.008, 0.025),
    "hispanic": (0.003, 0.010),
    "birth year": (0.0, 0.035),  # 1999 "Refused"
    "language": (0.0, 0.002),
    "income": (0.060, 0.110),  # 89 and 99
    "zip": (0.0, 0.015),  # a refused ZIP is left empty
}
P_BLANK_BIRTH_YEAR = 0.003  # on top of P_BLANK: the year was written in the notes instead

# ---------------------------------------------------------------------------
# Geography.

# Approximate 2000 census populations, in thousands, of the counties large
# enough (or small enough) to matter for the draw; every other county gets a
# rural size of a few thousand to a few tens of thousands.
POPULATION = {
    "Harris": 3400, "Dallas": 2218, "Tarrant": 1446, "Bexar": 1393, "Travis": 812,
    "El Paso": 680, "Hidalgo": 569, "Collin": 492, "Denton": 433, "Fort Bend": 355,
    "Cameron": 335, "Nueces": 313, "Montgomery": 294, "Jefferson": 252, "Williamson": 250,
    "Galveston": 250, "Lubbock": 242, "Brazoria": 241, "Bell": 237, "McLennan": 213,
    "Webb": 193, "Smith": 175, "Brazos": 152, "Wichita": 131, "Johnson": 127,
    "Taylor": 126, "Ector": 122, "Midland": 116, "Potter": 114, "Gregg": 111,
    "Ellis": 111, "Grayson": 110, "Randall": 105, "Tom Green": 104, "Hays": 98,
    "Bowie": 89, "Guadalupe": 89, "Parker": 88, "Victoria": 84, "Orange": 84,
    "Angelina": 80, "Comal": 78, "Hunt": 76, "Coryell": 74, "Henderson": 73,
    "Kaufman": 71, "Liberty": 70, "San Patricio": 67, "Harrison": 62, "Walker": 62,
    "Nacogdoches": 59, "Bastrop": 58, "Anderson": 55, "Starr": 53, "Wise": 49,
    "Lamar": 48, "Hardin": 48, "Van Zandt": 48, "Maverick": 47, "Rusk": 47,
    "Cherokee": 47, "Navarro": 45, "Val Verde": 45, "Kerr": 43, "Rockwall": 43,
    "Hood": 41, "Polk": 41, "Wharton": 41, "Atascosa": 39, "Medina": 39,
    "Jim Wells": 39, "Brown": 38, "Matagorda": 38, "Wood": 37, "Hale": 36,
    "Cooke": 36, "Jasper": 36, "Upshur": 35, "Burnet": 34, "Erath": 33,
    "Howard": 33, "Waller": 33, "Caldwell": 32, "Wilson": 32, "Kleberg": 31,
    "Fannin": 31, "Titus": 28, "Palo Pinto": 27, "Chambers": 26, "Hill": 32,
    "Hopkins": 32, "Cass": 30, "Washington": 30, "Milam": 24, "Gillespie": 21,
    "Willacy": 20, "Uvalde": 26, "Hockley": 23, "Moore": 20, "Gray": 22,
    "Scurry": 16, "Nolan": 15, "Jones": 20, "Brewster": 9, "Reeves": 13,
    "Loving": 0.07, "King": 0.36, "Kenedy": 0.41, "Borden": 0.73, "McMullen": 0.85,
    "Kent": 0.86, "Roberts": 0.89, "Terrell": 1.1, "Glasscock": 1.4, "Motley": 1.4,
}

# Share of Hispanic residents where it differs much from the state's.
HISPANIC_SHARE = {
    "Starr": 0.98, "Webb": 0.94, "Maverick": 0.95, "Zapata": 0.85, "Jim Hogg": 0.90,
    "Brooks": 0.92, "Zavala": 0.91, "Hidalgo": 0.88, "Cameron": 0.84, "Willacy": 0.86,
    "Duval": 0.88, "Dimmit": 0.85, "Presidio": 0.84, "El Paso": 0.78, "Val Verde": 0.75,
    "Kenedy": 0.79, "Jim Wells": 0.75, "Frio": 0.73, "La Salle": 0.77, "Reeves": 0.73,
    "Kleberg": 0.65, "Uvalde": 0.66, "Nueces": 0.56, "Bexar": 0.54, "Hudspeth": 0.75,
    "Harris": 0.33, "Dallas": 0.30, "Tarrant": 0.20, "Travis": 0.28, "Lubbock": 0.27,
    "Ector": 0.43, "Potter": 0.24, "Collin": 0.10, "Denton": 0.12, "Smith": 0.10,
}
DEFAULT_HISPANIC = 0.22

# Share of Black residents among the non-Hispanic where it is high.
BLACK_SHARE = {
    "Harris": 0.27, "Dallas": 0.29, "Jefferson": 0.40, "Fort Bend": 0.27, "Tarrant": 0.15,
    "Marion": 0.33, "Harrison": 0.28, "Gregg": 0.24, "Smith": 0.22, "Bowie": 0.26,
    "Travis": 0.13, "Bell": 0.25, "Waller": 0.34, "Walker": 0.30, "McLennan": 0.18,
}
DEFAULT_BLACK = 0.10

# Telephone area codes of the districts, and of counties that differ.
DISTRICT_AREA_CODES = {
    "Abilene": ["325"], "Amarillo": ["806"], "Austin": ["512", "254"],
    "Dallas": ["214", "972", "903"], "El Paso": ["915", "432"], "Fort Worth": ["817", "940"],
    "Houston": ["713", "281", "832"], "Lubbock": ["806", "432"],
    "San Antonio": ["210", "830", "956", "361"], "Tyler": ["903", "936"],
}
COUNTY_AREA_CODES = {
    "Harris": ["713", "281", "832"], "Dallas": ["214", "972", "469"], "Tarrant": ["817", "682"],
    "Bexar": ["210"], "Travis": ["512"], "El Paso": ["915"], "Hidalgo": ["956"],
    "Cameron": ["956"], "Webb": ["956"], "Starr": ["956"], "Nueces": ["361"],
    "Collin": ["972", "469"], "Denton": ["940", "972"], "Fort Bend": ["281"],
    "Lubbock": ["806"], "Potter": ["806"], "Randall": ["806"], "Taylor": ["325"],
    "Smith": ["903"], "Jefferson": ["409"], "Galveston": ["409"], "McLennan": ["254"],
    "Bell": ["254"], "Midland": ["432"], "Ector": ["432"], "Tom Green": ["325"],
}

# ZIP code ranges of each district (every ZIP is below 131072 and so fits the
# record's 17-bit number).
DISTRICT_ZIPS = {
    "Abilene": [(76801, 76999), (79501, 79699)], "Amarillo": [(79001, 79199)],
    "Austin": [(76501, 76699), (78601, 78799)], "Dallas": [(75001, 75499)],
    "El Paso": [(79701, 79999)], "Fort Worth": [(76001, 76499)],
    "Houston": [(77001, 77599)], "Lubbock": [(79201, 79499)],
    "San Antonio": [(78001, 78599)], "Tyler": [(75501, 75999), (77801, 77999)],
}

# Names the interviewers typed for a county now and then, as a real export
# has them: case, spacing and spelling slips the import cannot match.
MISSPELLINGS = {
    "Tarrant": ["Tarrent"], "El Paso": ["el Paso", "ElPaso"], "Harris": ["Harris ", "harris"],
    "Bexar": ["Bexer"], "Fort Bend": ["Ft. Bend"], "McLennan": ["Mclennan"],
    "Hidalgo": ["Hidalgo "], "Dallas": ["Dalas"], "Montgomery": ["Montgomary"],
}
MISSPELT_LINES = 7  # interviews in a county above whose name was typed wrong
UNKNOWN_LINES = 8  # the respondent would not say the county, nor could it be coded

# ---------------------------------------------------------------------------
# The games: share of past-year players who play each; the year it began,
# which bounds the years playing; typical dollars a purchase; whether it is
# drawn every day (so purchases can come several times a week); and how the
# share moves with who plays (as logit shifts): women, the young (under 35),
# the old (65 and over), Black, Hispanic, low income (under $20,000).
GAMES = [
    # name                play   began dollars                        daily
    ("Kelvo Day",        0.09, 1993, [1, 1, 1, 2, 2, 3, 5],          True,
     {"female": -0.10, "young": -0.20, "old": 0.10, "black": 0.55, "hispanic": 0.30, "low": 0.30}),
    ("Kelvo Night",      0.07, 1995, [1, 1, 1, 2, 2, 3, 5],          True,
     {"female": -0.10, "young": -0.10, "old": 0.0, "black": 0.55, "hispanic": 0.30, "low": 0.30}),
    ("Dasko",            0.14, 1995, [1, 1, 2, 2, 3, 4, 5],          True,
     {"female": 0.0, "young": -0.15, "old": 0.15, "black": 0.25, "hispanic": 0.10, "low": 0.10}),
    ("Marrowin",         0.62, 1992, [1, 1, 2, 2, 3, 5, 5, 10],      False,
     {"female": -0.20, "young": -0.40, "old": 0.35, "black": 0.0, "hispanic": -0.10, "low": -0.10}),
    ("Scratch off",      0.55, 1992, [1, 2, 2, 3, 5, 5, 10, 10, 20, 30], False,
     {"female": 0.30, "young": 0.45, "old": -0.35, "black": 0.10, "hispanic": 0.15, "low": 0.15}),
    ("Fennick",          0.08, 2001, [1, 1, 2, 2, 3, 5],             False,
     {"female": -0.05, "young": -0.10, "old": 0.20, "black": 0.0, "hispanic": 0.0, "low": 0.0}),
    ("Zoltaire",         0.22, 2003, [1, 1, 2, 5],                   True,
     {"female": -0.25, "young": 0.0, "old": -0.10, "black": -0.10, "hispanic": -0.10, "low": -0.2}),
    ("Quandex",          0.06, 2003, [1, 2, 2, 3, 5, 10],            False,
     {"female": 0.0, "young": 0.10, "old": -0.10, "black": 0.20, "hispanic": 0.10, "low": 0.10}),
]

# The survey's code sets of the columns that hold codes, for choosing a
# keying slip that is none of them.
YES_NO = {1, 2, 8, 9}
HOW_OFTEN = {1, 2, 3, 4, 8, 9}
YEARS_A = {1, 2, 3, 4, 5, 9}
YEARS_B = {1, 2, 3, 4, 5, 8, 9}
SLIPS = [0, 6, 7, 10, 11, 12, 22, 33, 55]  # digits keyed twice, neighbours, nothing


KINDS = ["how often", "times a week", "times a month", "times a year", "dollars each time",
         "dollars a month", "years playing"]


def game_first_column(g):
    """Column of game g's (0 to 7) how-often question; the next six follow."""
    return 19 + 7 * g


def dont_know_refused(g, kind):
    """The survey's Don't know and Refused codes of game g's (0 to 7) kind
    (1 how often ... 7 years playing)."""
    if kind == 1:
        return (8, 9)
    if kind == 7:
        return (9, 9) if g < 4 else (8, 9)  # games 1 to 4: one "Don't know/Refused"
    if kind in (5, 6) or (kind == 4 and g == 6):
        return (998, 999)
    return (98, 99)


class Draw:
    """Random draws built on random.Random.random() alone."""

    def __init__(self, seed):
        self.rng = random.Random(seed)

    def uniform(self):
        return self.rng.random()

    def chance(self, p):
        return self.rng.random() < p

    def integer(self, lo, hi):
        """An integer from lo to hi, both included."""
        return lo + min(hi - lo, int(self.rng.random() * (hi - lo + 1)))

    def pick(self, items):
        return items[self.integer(0, len(items) - 1)]

    def weighted(self, pairs):
        """One value of (value, weight) pairs, by weight."""
        total = sum(w for _, w in pairs)
        x = self.rng.random() * total
        for value, w in pairs:
            x -= w
            if x < 0:
                return value
        return pairs[-1][0]

    def normal(self):
        # Box-Muller on two uniform draws.
        u1 = max(self.rng.random(), 1e-12)
        u2 = self.rng.random()
        return math.sqrt(-2.0 * math.log(u1)) * math.cos(2.0 * math.pi * u2)

    def shuffle(self, items):
        for i in range(len(items) - 1, 0, -1):
            j = self.integer(0, i)
            items[i], items[j] = items[j], items[i]


def logistic(x):
    return 1.0 / (1.0 + math.exp(-x))


def logit(p):
    return math.log(p / (1.0 - p))


def read_counties(path):
    counties = []
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            code = int(row["row"])
            if 1 <= code <= 254:
                counties.append((code, row["name"], int(row["district"])))
    if len(counties) != 254:
        sys.exit(f"gen_survey: {path} holds {len(counties)} counties, expected 254 "
                 "(is the real county table built?)")
    return counties


def read_districts(path):
    names = {}
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            names[int(row["row"])] = row["name"]
    return names


def avoid(value, reserved):
    """A raw count or amount that would read as a Don't know or Refused code
    is given as the next number, as the survey's interviewers were told."""
    while value in reserved:
        value += 1
    return value


def nearest(value, choices):
    """The choice nearest to value: people give round numbers."""
    return min(choices, key=lambda c: (abs(c - value), c))


ROUND_DOLLARS_EACH = [0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 15, 20, 25, 30, 40, 50, 60, 75, 100,
                      150, 200]
ROUND_DOLLARS_MONTH = [0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 30, 35, 40, 45, 50, 60, 70, 75,
                       80, 90, 100, 120, 125, 150, 175, 200, 250, 300, 350, 400, 450, 500, 600,
                       700, 750, 800, 1000, 1200, 1500, 2000]
ROUND_TIMES_YEAR = [1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 24, 25, 30, 36, 40, 50, 52, 60, 75, 100,
                    104, 150, 156, 200, 250, 260, 300, 312, 350, 365, 400, 500, 600]


class Interview:
    """One respondent's line: cols[1] to cols[92] and an optional note."""

    def __init__(self):
        self.cols = [""] * 93
        self.note = None
        self.broken_off = False
        # (column, kind) of each question in the order it was asked, for
        # the break-off and the statistics.
        self.asked = []


class Recorder:
    """Writes the answers of one interview, with the item non-response."""

    def __init__(self, d, interview):
        self.d = d
        self.iv = interview

    def answer(self, column, kind, value, dk=None, ref=None, codes=None):
        """Records `value` as asked in column `column` and returns what the
        respondent said, as the interview's path goes on from it: the value,
        or the Don't know or Refused code, or None when the question was not
        asked. A "VOID" or a keying slip loses only what was written down.
        dk and ref are the column's Don't know and Refused codes (None: the
        question has none); codes, when given, the code set a slip misses."""
        d = self.d
        self.iv.asked.append((column, kind))
        p_dk, p_ref = NONRESPONSE[kind]
        said = value
        x = d.uniform()
        if x < P_VOID:
            text = "VOID"
        elif x < P_VOID + P_BLANK:
            text, said = "", None
        elif dk is not None and x < P_VOID + P_BLANK + p_dk:
            text, said = str(dk), dk
        elif ref is not None and x < P_VOID + P_BLANK + p_dk + p_ref:
            text, said = str(ref), ref
        elif codes is not None and x < P_VOID + P_BLANK + p_dk + p_ref + P_SLIP:
            text = str(d.pick([s for s in SLIPS if s not in codes]))
        else:
            text = str(value)
        self.iv.cols[column] = text
        return said


class Person:
    """Who the respondent is: the model's hidden facts behind the answers."""


def draw_person(d, county_name):
    p = Person()
    # Adults of a landline sample in 2005: older than the population.
    p.age = int(d.weighted([(18, 9), (25, 15), (35, 19), (45, 20), (55, 16), (65, 12), (75, 9)])
                + 10 * d.uniform())
    p.age = min(p.age, 94)
    p.birth_year = SURVEY_YEAR - p.age - d.integer(0, 1)
    p.male = d.chance(0.43)  # women answer the telephone more often
    p.hispanic = d.chance(HISPANIC_SHARE.get(county_name, DEFAULT_HISPANIC) * 0.85)
    black_share = BLACK_SHARE.get(county_name, DEFAULT_BLACK)
    if p.hispanic:
        p.race = d.weighted([(1, 58), (5, 38), (2, 2), (4, 2)])
        p.language = d.weighted([(2, 33), (1, 67)])
    else:
        p.race = d.weighted([(1, 1.0 - black_share - 0.06), (2, black_share), (3, 0.035),
                             (4, 0.008), (5, 0.017)])
        p.language = 1 if d.chance(0.97) else 3
    age = p.age
    # Education, lower among the old and among Hispanic respondents.
    edu_shift = (0.6 if age >= 65 else 0.0) + (0.8 if p.hispanic else 0.0)
    p.edu = d.weighted([(1, 14 + 10 * edu_shift), (2, 30), (3, 27), (4, 20 - 5 * edu_shift),
                        (5, 9 - 3 * edu_shift)])
    if age < 22 and p.edu > 3:
        p.edu = 3
    # Student: mostly the young.
    if age < 25 and d.chance(0.45):
        p.student = d.weighted([(1, 15), (2, 40), (3, 45)]) if age < 19 else d.weighted(
            [(2, 55), (3, 45)])
    elif age < 45 and d.chance(0.06):
        p.student = d.weighted([(2, 60), (3, 40)])
    else:
        p.student = 4
    # Employment, by age.
    if age >= 65:
        p.status = d.weighted([(5, 78), (2, 12), (1, 6), (4, 4)])
    elif p.student in (1, 2, 3):
        p.status = d.weighted([(2, 45), (4, 35), (1, 12), (3, 8)])
    elif age >= 58:
        p.status = d.weighted([(1, 50), (2, 10), (3, 4), (4, 12), (5, 24)])
    else:
        p.status = d.weighted([(1, 66), (2, 11), (3, 6), (4, 15), (5, 2)])
    if p.status in (1, 2):
        by_edu = {1: [(8, 20), (12, 16), (11, 12), (9, 14), (6, 3), (13, 5), (10, 10), (4, 8)],
                  2: [(5, 18), (4, 15), (8, 14), (9, 12), (10, 9), (11, 8), (12, 6), (7, 3),
                      (1, 5), (3, 4), (14, 1)],
                  3: [(5, 18), (4, 14), (1, 12), (3, 10), (2, 12), (8, 8), (7, 3), (9, 6),
                      (14, 2)],
                  4: [(2, 34), (1, 28), (4, 12), (3, 8), (5, 8), (14, 1)],
                  5: [(2, 55), (1, 30), (3, 5), (4, 4)]}
        p.occupation = d.weighted(by_edu[p.edu])
    else:
        p.occupation = None
    # Marital status, by age.
    if age < 25:
        p.marital = d.weighted([(5, 72), (1, 24), (3, 3), (4, 1)])
    elif age >= 70:
        p.marital = d.weighted([(1, 48), (2, 36 if not p.male else 14), (3, 10), (5, 4)])
    else:
        p.marital = d.weighted([(1, 60), (3, 14), (4, 4), (5, 18), (2, 4)])
    # Minor children at home, by age.
    if 25 <= age < 50:
        p.children = d.weighted([(0, 34), (1, 22), (2, 24), (3, 12), (4, 5), (5, 2), (6, 0.6),
                                 (7, 0.3), (8, 0.1)])
    elif age < 25:
        p.children = d.weighted([(0, 70), (1, 18), (2, 9), (3, 3)])
    elif age < 65:
        p.children = d.weighted([(0, 80), (1, 12), (2, 6), (3, 2)])
    else:
        p.children = d.weighted([(0, 97), (1, 2), (2, 1)])
    # Years in the county, in classes.
    p.residency = d.weighted([(1, 22), (2, 18), (3, 12), (4, 18), (5, 30)])
    if age < 30 and p.residency > 3:
        p.residency = d.weighted([(1, 50), (2, 30), (3, 20)])
    # Income, by education and work.
    adjust = {1: 1.0, 2: 0.0, 3: -1.5, 4: -1.5, 5: -0.5}[p.status]
    p.income = max(1, min(9, int(round(1.3 + 1.3 * p.edu + adjust + 1.9 * d.normal()))))
    # Homeownership, by age and income.
    own_p = min(0.9, 0.25 + 0.01 * (age - 18) + 0.04 * p.income)
    p.home = 1 if d.chance(own_p) else d.weighted([(2, 90), (3, 10)])
    # How keen on the lottery: shared by every game, so a keen player plays
    # more games, more often, for more money. Men and the less schooled are
    # a little keener, as lottery studies find.
    p.keen = d.normal() + (0.15 if p.male else 0.0) + (0.15 if p.edu <= 2 else 0.0)
    return p


def play_logit(p):
    """Logit of having played any game in the past year."""
    x = -0.02
    x += 0.30 if p.male else 0.0
    age = p.age
    x += -0.40 if age < 25 else (0.0 if age < 35 else (0.20 if age < 65 else (
        -0.10 if age < 75 else -0.60)))
    x += -0.15 if p.income <= 2 or p.income == 9 else 0.0
    x += -0.30 if p.edu == 5 else 0.0
    x += 0.15 if p.race == 2 else 0.0
    x += 0.10 if p.hispanic else 0.0
    return x + 0.35 * p.keen


def play_general(d, rec, p):
    """Q1 and Q2; returns whether the per-game questions are asked."""
    played = d.chance(logistic(play_logit(p)))
    # Q1: most players say Yes; a few forget the scratch-off tickets until
    # Q2 names them.
    if played:
        q1 = 1 if d.chance(0.93) else 2
    else:
        q1 = 2
    q1 = rec.answer(17, "played", q1, 8, 9, YES_NO)
    if q1 == 1:
        return True  # Q2 is asked only of those who did not say Yes
    q2 = rec.answer(18, "played", 1 if played else 2, 8, 9, YES_NO)
    return q2 == 1


def game_logit(p, g, shared_offset):
    """Logit of a past-year player's having played game g (0 to 7)."""
    _, share, _, _, _, shifts = GAMES[g]
    x = logit(share) + 1.1 * p.keen + shared_offset
    x += shifts["female"] * (0 if p.male else 1) + shifts["young"] * (p.age < 35)
    x += shifts["old"] * (p.age >= 65) + shifts["black"] * (p.race == 2)
    x += shifts["hispanic"] * p.hispanic + shifts["low"] * (p.income <= 2)
    return x


def games_played(d, p):
    """Which of the eight games a past-year player played. One who drew none
    mostly played the game most likely for them; the rest played only games
    the survey does not ask about."""
    # A shared pull on every game, so that playing one makes the next likelier.
    offset = 0.3 * d.normal()
    logits = [game_logit(p, g, offset) for g in range(8)]
    plays = [d.chance(logistic(x)) for x in logits]
    if not any(plays) and d.chance(P_ONE_GAME_AT_LEAST):
        plays[d.weighted([(g, logistic(x)) for g, x in enumerate(logits)])] = True
    return plays


def play_game(d, rec, p, g, plays):
    """Game g's seven questions for a past-year player."""
    _, _, began, dollars, daily, _ = GAMES[g]
    col = game_first_column(g)
    dk = [dont_know_refused(g, k) for k in range(1, 8)]
    if not plays:
        # Not played in the past year: how often and how much are not asked.
        rec.answer(col, "how often", 4, 8, 9, HOW_OFTEN)
        return

    # How often: keener players, the daily games and older regulars more often.
    w = 0.9 * p.keen + (0.3 if daily else 0.0) + (0.25 if p.age >= 55 else 0.0)
    w += {3: 0.2, 6: -0.3}.get(g, 0.0) + 0.8 * d.normal()
    often = 1 if w > 1.0 else (2 if w > -0.2 else 3)
    said = rec.answer(col, "how often", often, 8, 9, HOW_OFTEN)
    if said in (8, 9):
        # Not sure how often: the follow-ups mostly get the same answer.
        code = 0 if said == 8 else 1
        for k, kind in enumerate(KINDS[1:6], start=1):
            rec.answer(col + k, kind, dk[k][code] if d.chance(0.7) else 0, dk[k][0], dk[k][1])
        rec.answer(col + 6, "years playing", dk[6][code])
        return

    reserved_week = set(dk[1])
    reserved_year = set(dk[3])
    if often == 1:
        per_week = 1 + int(abs(d.normal()) * (2.2 if daily else 0.7))
        if daily and p.keen > 1.3 and d.chance(0.3):
            per_week += d.integer(4, 10)
        per_month = max(per_week * 4 + d.integer(-1, 2), 4)
        per_year = per_week * 52 + d.integer(-15, 15)
        if d.chance(0.6):
            per_year = nearest(per_year, ROUND_TIMES_YEAR)
    elif often == 2:
        per_week = 0
        per_month = d.weighted([(1, 50), (2, 30), (3, 20)])
        per_year = per_month * 12 + d.integer(-3, 2)
        if d.chance(0.5):
            per_year = nearest(per_year, ROUND_TIMES_YEAR)
    else:
        per_week = 0
        per_month = 0
        per_year = d.weighted([(1, 22), (2, 25), (3, 16), (4, 12), (5, 8), (6, 10), (8, 4),
                               (10, 3)])
    per_week = avoid(per_week, reserved_week)
    per_month = avoid(per_month, set(dk[2]))
    per_year = avoid(max(per_year, 1), reserved_year)

    # Dollars each time: the game's usual stake, more for keen and frequent
    # players and for men, a little more with a high income.
    base = d.pick(dollars)
    factor = math.exp(0.25 * p.keen + (0.25 if often == 1 else 0.0) + (0.12 if p.male else 0.0)
                      + (0.15 if p.income >= 7 else 0.0) + 0.3 * d.normal())
    each = 0 if d.chance(0.006) else nearest(base * factor, ROUND_DOLLARS_EACH[1:])
    each = avoid(each, set(dk[4]))
    # Dollars a month: what the respondent reckons, near each time times the
    # times a month, in round numbers.
    if often == 3:
        month = each * per_year / 12.0
    else:
        month = each * per_month
    month *= math.exp(0.2 * d.normal())
    month_dollars = avoid(nearest(month, ROUND_DOLLARS_MONTH) if month >= 0.75 else 0, set(dk[5]))

    rec.answer(col + 1, "times a week", per_week, dk[1][0], dk[1][1])
    rec.answer(col + 2, "times a month", per_month, dk[2][0], dk[2][1])
    rec.answer(col + 3, "times a year", per_year, dk[3][0], dk[3][1])
    rec.answer(col + 4, "dollars each time", each, dk[4][0], dk[4][1])
    rec.answer(col + 5, "dollars a month", month_dollars, dk[5][0], dk[5][1])

    # Years playing: bounded by the game's age and the respondent's, longer
    # for the old.
    most = min(p.age - 17, SURVEY_YEAR - began + 1)
    years = min(most, 0.3 + most * d.uniform() ** (0.6 if p.age >= 40 else 1.2))
    code = 1 if years < 1 else (2 if years < 2 else (3 if years < 3 else (4 if years < 5 else 5)))
    rec.answer(col + 6, "years playing", code, dk[6][0], dk[6][1], YEARS_A if g < 4 else YEARS_B)


def demographics(d, rec, p, district_name):
    c = rec.iv.cols
    # Enrollment is asked of students, occupation of those at work.
    if rec.answer(75, "student", p.student, 8, 9, {1, 2, 3, 4, 8, 9}) in (1, 2, 3):
        rec.answer(76, "enrollment", d.weighted([(1, 62), (2, 38)]), 3, 4, {1, 2, 3, 4})
    rec.answer(77, "education", p.edu, 8, 9, {1, 2, 3, 4, 5, 8, 9})
    if rec.answer(78, "employment", p.status, 8, 9, {1, 2, 3, 4, 5, 8, 9}) in (1, 2):
        rec.answer(79, "occupation", p.occupation, 15, None, set(range(1, 16)))
    rec.answer(80, "marital", p.marital, 8, 9, {1, 2, 3, 4, 5, 8, 9})
    rec.answer(81, "residency", p.residency, 9, None, {1, 2, 3, 4, 5, 9})
    rec.answer(82, "homeownership", p.home, 8, 9, {1, 2, 3, 8, 9})
    lo, hi = d.pick(DISTRICT_ZIPS.get(district_name, [(75001, 79999)]))
    rec.answer(84, "zip", d.integer(lo, hi), None, "")
    rec.answer(85, "children", p.children, None, 99)
    rec.answer(86, "race", p.race, 8, 9, {1, 2, 3, 4, 5, 8, 9})
    rec.answer(87, "hispanic", 1 if p.hispanic else 2, 8, 9, YES_NO)
    if d.chance(P_BLANK_BIRTH_YEAR):
        rec.iv.asked.append((88, "birth year"))
        c[88] = ""
    else:
        year = p.birth_year
        if d.chance(P_SLIP * 2):
            # Two digits keyed, or the interview's year.
            year = d.pick([year % 100, SURVEY_YEAR])
        rec.answer(88, "birth year", year, None, 1999)
    rec.answer(89, "language", p.language, None, 9, {1, 2, 3, 9})
    rec.answer(90, "income", p.income, 89, 99, set(range(1, 10)) | {89, 99})


NOTES = [
    "callback requested", "hard of hearing, repeated Qs", "resp. asked about jackpot",
    "spanish, translated", "TV on, distracted", "resp wanted to know who pays",
    "asked to be removed, list", "lots of hesitation, Q7",
    "resp plays with coworkers, pool", "elderly, son helped", "line noisy",
]


def main(argv):
    stats = "--stats" in argv
    args = [a for a in argv[1:] if a != "--stats"]
    if len(args) != 3:
        sys.exit("usage: gen_survey.py [--stats] COUNTIES.csv DISTRICTS.csv OUT.csv")
    counties = read_counties(args[0])
    districts = read_districts(args[1])
    names = {name for _, name, _ in counties}
    for table in (POPULATION, HISPANIC_SHARE, BLACK_SHARE, COUNTY_AREA_CODES, MISSPELLINGS):
        for name in table:
            if name not in names:
                sys.exit(f"gen_survey: county {name!r} is not in the county table")
    for slips in MISSPELLINGS.values():
        for slip in slips:
            if slip in names or slip == "UNKNOWN":
                sys.exit(f"gen_survey: the misspelling {slip!r} is a county's name")

    d = Draw(SEED)
    populations = {}
    for code, name, district in counties:
        pop = POPULATION.get(name)
        if pop is None:
            pop = max(1.5, min(45.0, math.exp(math.log(11.0) + 0.75 * d.normal())))
        populations[name] = pop
    state_population = sum(populations.values())

    # The sample: one interview in every county (the sponsor wanted every
    # county on the map), the rest by population.
    places = [(code, name, district, True) for code, name, district in counties]
    pairs = [((code, name, district, False), populations[name])
             for code, name, district in counties]
    while len(places) < RESPONDENTS:
        places.append(d.weighted(pairs))
    d.shuffle(places)
    sampled = {}
    for code, name, _, _ in places:
        sampled[name] = sampled.get(name, 0) + 1

    # The few interviews whose county is "UNKNOWN" or misspelt, never the
    # one interview that puts a county on the map.
    unknown = set()
    while len(unknown) < UNKNOWN_LINES:
        i = d.integer(0, RESPONDENTS - 1)
        if not places[i][3]:
            unknown.add(i)
    misspelt = set()
    while len(misspelt) < MISSPELT_LINES:
        i = d.integer(0, RESPONDENTS - 1)
        if not places[i][3] and places[i][1] in MISSPELLINGS and i not in unknown:
            misspelt.add(i)

    interviews = []
    days = []
    for i, (code, name, district, floor) in enumerate(places):
        iv = Interview()
        rec = Recorder(d, iv)
        c = iv.cols
        district_name = districts.get(district, "")
        if i in unknown:
            county_text = "UNKNOWN"
        elif i in misspelt:
            county_text = d.pick(MISSPELLINGS[name])
        else:
            county_text = name

        # Ignored columns: respondent number, interview date and time,
        # interviewer, area code, weights and call-centre bookkeeping.
        day = FIRST_DAY + i * (LAST_DAY - FIRST_DAY + 1) // RESPONDENTS
        days.append(day)
        month, dom = (3, day - 58) if day < 90 else ((4, day - 89) if day < 120 else (5, day - 119))
        c[1] = str(10001 + i)
        c[2] = county_text
        c[3] = f"{month:02d}/{dom:02d}/{SURVEY_YEAR}"
        c[4] = str(100 + d.integer(1, 38) + (100 if day >= SECOND_BATCH_DAY else 0))
        codes = COUNTY_AREA_CODES.get(name) or DISTRICT_AREA_CODES.get(district_name) or ["512"]
        c[5] = d.pick(codes)
        c[6] = f"{d.integer(10, 20):02d}:{d.integer(0, 59):02d}"
        c[9] = str(d.weighted([(1, 45), (2, 22), (3, 13), (4, 8), (5, 5), (6, 4), (7, 3)]))
        share_pop = populations[name] / state_population
        share_sample = sampled[name] / RESPONDENTS
        design = share_pop / share_sample
        c[12] = "RDD"
        c[13] = str(district)
        c[83] = str(48000 + 2 * code - 1) if county_text != "UNKNOWN" else ""

        p = draw_person(d, name)
        player = play_general(d, rec, p)
        if player:
            for g, plays in enumerate(games_played(d, p)):
                play_game(d, rec, p, g, plays)
        demographics(d, rec, p, district_name)
        # Gender is coded by the interviewer, not asked; now and then the
        # code was not entered.
        c[92] = "VOID" if d.chance(0.001) else ("1" if p.male else "2")

        # A break-off: the respondent hung up, mostly late in the interview;
        # the survey writes "VOID" for every answer from there on, whether
        # or not the path would have led to it.
        if d.chance(P_BREAK_OFF):
            back = min(len(iv.asked) - 3, int(len(iv.asked) * d.uniform() ** 2.5))
            first = iv.asked[len(iv.asked) - 1 - back][0]
            for column in range(first, 91):
                if column != 83:
                    c[column] = "VOID"
            iv.broken_off = True
        c[14] = "2" if iv.broken_off else "1"
        c[7] = str(d.integer(6, 12) if iv.broken_off else d.integer(9, 26))
        c[8] = "S" if p.language == 2 and d.chance(0.8) else "E"
        c[10] = f"{design:.4f}"
        c[11] = f"{design * (0.85 + 0.3 * d.uniform()):.4f}"
        adults = d.weighted([(1, 28), (2, 55), (3, 12), (4, 5)])
        c[15] = str(adults + p.children)
        c[16] = str(adults)
        c[91] = str(d.weighted([(1, 80), (2, 17), (3, 3)]))
        if d.chance(P_NOTE) or (iv.broken_off and d.chance(0.1)):
            iv.note = "partial, hung up" if iv.broken_off else d.pick(NOTES)
        interviews.append(iv)

    # Every county of the table is in the file under its own name.
    present = {iv.cols[2] for iv in interviews}
    missing = sorted(names - present)
    if missing:
        sys.exit(f"gen_survey: no interview under the names {missing}")

    header = ["RESPID", "COUNTY", "IDATE", "INTVWR", "AREACODE", "STIME", "ILENGTH", "ILANG",
              "ATTEMPTS", "WEIGHT", "PSWEIGHT", "SAMPTYPE", "REGION", "DISPO", "HHSIZE", "ADULTS"]
    header += [f"Q{n}" for n in range(1, 67)]
    header += ["CNTYFIPS", "ZIP", "Q69", "Q70", "Q71", "Q72", "Q73", "Q74", "PHONES", "GENDER"]
    assert len(header) == 92
    with open(args[2], "w", newline="") as f:
        f.write(",".join(header) + "\r\n")
        for iv, day in zip(interviews, days):
            line = ",".join(iv.cols[1:])
            assert line.count(",") == 91
            for field in iv.cols[1:]:
                assert len(field) <= 31 and not field.startswith('"')
            if iv.note is not None:
                line += "," + iv.note
            f.write(line + ("\n" if day >= SECOND_BATCH_DAY else "\r\n"))
    if stats:
        print_stats(interviews, days, sampled)


def print_stats(interviews, days, sampled):
    """What the drawn file holds, for tools/sample/README.md."""
    out = sys.stderr
    n = len(interviews)
    cols = [iv.cols for iv in interviews]

    def share(k, of):
        return f"{k} ({100.0 * k / of:.1f} %)" if of else f"{k}"

    print(f"respondents: {n}", file=out)
    sizes = sorted(sampled.values(), reverse=True)
    print(f"counties: {len(sizes)}; the 5 largest hold {share(sum(sizes[:5]), n)}; "
          f"with 1 to 3 respondents: {sum(1 for s in sizes if s <= 3)}; "
          f"largest {sizes[:5]}", file=out)
    print(f"UNKNOWN county: {sum(1 for c in cols if c[2] == 'UNKNOWN')}; other names the table "
          f"lacks: {sorted(set(c[2] for c in cols if c[2] != 'UNKNOWN' and c[2] not in sampled))}"
          f" on {sum(1 for c in cols if c[2] != 'UNKNOWN' and c[2] not in sampled)} lines",
          file=out)
    q1 = [c[17] for c in cols]
    print("Q1: " + ", ".join(f"{v or 'blank'} {share(q1.count(v), n)}"
                            for v in sorted(set(q1))), file=out)
    q2 = [c[18] for c in cols if c[17] != "1"]
    print("Q2 (asked when Q1 is not Yes): " + ", ".join(
        f"{v or 'blank'} {share(q2.count(v), len(q2))}" for v in sorted(set(q2))), file=out)
    asked_games = sum(1 for c in cols if c[19] != "")
    print(f"asked the per-game questions: {share(asked_games, n)}", file=out)
    print(f"no per-game answers (skipped): {share(n - asked_games, n)}", file=out)
    for g in range(8):
        col = game_first_column(g)
        often = [c[col] for c in cols if c[col] != ""]
        played = sum(1 for v in often if v in ("1", "2", "3"))
        print(f"game {g + 1} {GAMES[g][0]}: played {share(played, len(often))} of those asked; "
              f"weekly {share(often.count('1'), max(played, 1))}", file=out)
    kinds = {}
    for iv in interviews:
        for column, kind in iv.asked:
            value = iv.cols[column]
            k = kinds.setdefault(kind, {"asked": 0, "VOID": 0, "blank": 0, "dk": 0, "ref": 0})
            k["asked"] += 1
            if value == "VOID":
                k["VOID"] += 1
            elif value == "":
                k["blank"] += 1
    print("per kind: asked, VOID, blank", file=out)
    for kind, k in kinds.items():
        print(f"  {kind}: {k['asked']}, {k['VOID']}, {k['blank']}", file=out)
    dk_ref = [(90, "89", "99", "income"), (88, None, "1999", "birth year"),
              (86, "8", "9", "race"), (85, None, "99", "children")]
    for column, dk, ref, what in dk_ref:
        asked = sum(1 for c in cols if c[column] != "")
        print(f"{what}: DK {share(sum(1 for c in cols if c[column] == dk), asked)}, refused "
              f"{share(sum(1 for c in cols if c[column] == ref), asked)}", file=out)
    print(f"blank birth years: {sum(1 for c in cols if c[88] == '')}", file=out)
    print(f"break-offs: {sum(1 for iv in interviews if iv.broken_off)}", file=out)
    print(f"lines with more than 92 fields: {sum(1 for iv in interviews if iv.note)}", file=out)
    print(f"LF lines: {sum(1 for d in days if d >= SECOND_BATCH_DAY)}, CR LF lines: "
          f"{sum(1 for d in days if d < SECOND_BATCH_DAY) + 1} (the header included)", file=out)
    none = sum(1 for c in cols if c[19] != "" and all(
        c[game_first_column(g)] == "4" for g in range(8)))
    print(f"asked but no game played in the past year: {none}", file=out)
    for g in (0, 3, 4):
        col = game_first_column(g)
        for often in ("1", "2", "3"):
            month = sorted(int(c[col + 5]) for c in cols
                           if c[col] == often and c[col + 5].isdigit() and int(c[col + 5]) < 998)
            each = sorted(int(c[col + 4]) for c in cols
                          if c[col] == often and c[col + 4].isdigit() and int(c[col + 4]) < 998)
            if month:
                print(f"game {g + 1} how often {often}: median dollars each time "
                      f"{each[len(each) // 2]}, a month {month[len(month) // 2]} "
                      f"({len(month)} answers)", file=out)
    women = [c for c in cols if c[92] == "2"]
    men = [c for c in cols if c[92] == "1"]
    print(f"Q1 Yes: men {share(sum(1 for c in men if c[17] == '1'), len(men))}, women "
          f"{share(sum(1 for c in women if c[17] == '1'), len(women))}", file=out)


if __name__ == "__main__":
    main(sys.argv)
