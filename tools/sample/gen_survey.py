#!/usr/bin/python3
"""Writes a deterministic sample of the survey's own CSV export.

The file has the layout the viewer's CSV import reads: a header line, then one
line of 92 comma-separated columns per respondent, column 2 the county name as
the county table spells it, columns 17 to 92 the raw answers as the survey
records them (raw counts, dollars, years and codes), "VOID" for a missing
answer, CR LF line ends as the survey's Windows export writes them.

The respondents are made up but shaped like a real telephone survey: the
counties are drawn by population, so the metropolitan counties get most
interviews; each respondent's answers hang together (no spending on a game
not played, times a week, month and year agreeing with how often); and the
file carries a little "VOID", "Don't know", "Refused", a few "UNKNOWN"
counties and a few misspelt county names, as a real export does.

The county and district names come from the program itself:

    quorbel-cli counties  > counties.csv
    quorbel-cli districts > districts.csv
    gen_survey.py counties.csv districts.csv survey.csv

Only the standard library is used, and every random draw goes through
random.Random.random() with a fixed seed, so the same tables give the same
file byte for byte.
"""

import csv
import math
import random
import sys

SEED = 20050412
RESPONDENTS = 3000
SURVEY_YEAR = 2005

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
DEFAULT_HISPANIC = 0.25

# Share of Black residents among the non-Hispanic where it is high.
BLACK_SHARE = {
    "Harris": 0.27, "Dallas": 0.29, "Jefferson": 0.40, "Fort Bend": 0.27, "Tarrant": 0.15,
    "Marion": 0.33, "Harrison": 0.28, "Gregg": 0.24, "Smith": 0.22, "Bowie": 0.26,
    "Travis": 0.13, "Bell": 0.25, "Waller": 0.34, "Walker": 0.30, "McLennan": 0.18,
}
DEFAULT_BLACK = 0.10

# Telephone area codes of the districts, and of counties that differ.
DISTRICT_AREA_CODES = {
    "Abilene": ["325"], "Amarillo": ["806"], "Austin": ["512", "254"], "Dallas": ["214", "972", "903"],
    "El Paso": ["915", "432"], "Fort Worth": ["817", "940"], "Houston": ["713", "281", "832"],
    "Lubbock": ["806", "432"], "San Antonio": ["210", "830", "956", "361"], "Tyler": ["903", "936"],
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

# ZIP code ranges of the state: every value is below 131072 and so fits the
# record's 17-bit number.
ZIP_RANGES = [(75001, 75999), (76001, 76999), (77001, 77999), (78001, 78999), (79001, 79999)]

# The eight games: share of past-year players who play each, typical dollars
# per purchase, and whether purchases can come several times a week (the
# daily number games).
GAMES = [
    # name            play  dollars               daily
    ("Kelvo Day",     0.24, [1, 1, 1, 2, 2, 3, 5], True),
    ("Kelvo Night",   0.20, [1, 1, 1, 2, 2, 3, 5], True),
    ("Dasko",         0.30, [1, 1, 2, 2, 3, 4, 5], True),
    ("Marrowin",      0.55, [1, 2, 2, 3, 5, 5, 10, 20], False),
    ("Scratch off",   0.62, [1, 2, 2, 3, 5, 5, 10, 10, 20, 30], False),
    ("Fennick",       0.22, [1, 1, 2, 2, 3, 5], False),
    ("Zoltaire",      0.14, [1, 1, 2, 5], True),
    ("Quandex",       0.28, [1, 2, 2, 3, 5, 10], False),
]

# Columns of each game's seven questions, and the survey's own "Don't know"
# and "Refused" numbers for each kind: counts of times use 98 and 99, dollar
# amounts 998 and 999, and so does game 7's times a year.
def game_columns(g):
    first = 19 + 7 * g
    return list(range(first, first + 7))


def dont_know_refused(g, kind):
    if kind in (1, 7):
        return (9, 9) if (kind == 7 and g < 4) else (8, 9)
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
    """A raw count or amount that happens to equal a reserved code moves off it."""
    while value in reserved:
        value += 1
    return value


class Respondent:
    def __init__(self):
        self.cols = [""] * 93  # 1-based: cols[1] to cols[92]


def demographics(d, r, hispanic_share, black_share):
    age = int(18 + 67 * (d.uniform() ** 1.7))  # more young and middle-aged adults
    birth_year = SURVEY_YEAR - age - d.integer(0, 1)
    male = d.chance(0.47)
    hispanic = d.chance(hispanic_share)

    def sprinkle(value, dk=None, ref=None, p_dk=0.01, p_ref=0.01, p_void=0.004):
        x = d.uniform()
        if x < p_void:
            return "VOID"
        if dk is not None and x < p_void + p_dk:
            return str(dk)
        if ref is not None and x < p_void + p_dk + p_ref:
            return str(ref)
        return str(value)

    # Education, by age a little.
    edu = d.weighted([(1, 18), (2, 30), (3, 26), (4, 18), (5, 8)])
    if age < 22 and edu > 3:
        edu = 3
    # Student: mostly the young.
    if age < 25 and d.chance(0.45):
        student = d.weighted([(1, 20), (2, 35), (3, 45)]) if age >= 18 else 1
        if age >= 19 and student == 1:
            student = 2
    elif age < 45 and d.chance(0.06):
        student = d.weighted([(2, 60), (3, 40)])
    else:
        student = 4
    enrollment = ""
    if student in (1, 2, 3):
        enrollment = sprinkle(d.weighted([(1, 62), (2, 38)]), 3, 4)
    # Employment, by age.
    if age >= 65:
        status = d.weighted([(5, 78), (2, 12), (1, 6), (4, 4)])
    elif student in (1, 2, 3):
        status = d.weighted([(2, 45), (4, 35), (1, 12), (3, 8)])
    else:
        status = d.weighted([(1, 64), (2, 11), (3, 6), (4, 14), (5, 5)])
    occupation = ""
    if status in (1, 2):
        occupation = sprinkle(d.weighted([
            (1, 12), (2, 15), (3, 4), (4, 12), (5, 14), (6, 1), (7, 2), (8, 13),
            (9, 9), (10, 6), (11, 5), (12, 4), (13, 2), (14, 1)]), 15, None, 0.02, 0.0)
    # Marital status, by age.
    if age < 25:
        marital = d.weighted([(5, 72), (1, 24), (3, 3), (4, 1)])
    elif age >= 70:
        marital = d.weighted([(1, 50), (2, 36), (3, 10), (5, 4)])
    else:
        marital = d.weighted([(1, 60), (3, 14), (4, 4), (5, 18), (2, 4)])
    # Minor children, by age.
    if 25 <= age < 50:
        children = d.weighted([(0, 34), (1, 22), (2, 24), (3, 12), (4, 5), (5, 2), (6, 0.6), (7, 0.3), (8, 0.1)])
    elif age < 25:
        children = d.weighted([(0, 70), (1, 18), (2, 9), (3, 3)])
    elif age < 65:
        children = d.weighted([(0, 80), (1, 12), (2, 6), (3, 2)])
    else:
        children = d.weighted([(0, 97), (1, 2), (2, 1)])
    # Residency in the county, in classes of years.
    residency = d.weighted([(1, 22), (2, 18), (3, 12), (4, 18), (5, 30)])
    if age < 30 and residency > 3:
        residency = d.weighted([(1, 50), (2, 30), (3, 20)])
    # Income, by education and work.
    adjust = {1: 1.0, 2: 0.0, 3: -1.5, 4: -1.5, 5: -0.5}[status]
    income = int(round(1.0 + 1.1 * edu + adjust + 1.4 * d.normal()))
    income = max(1, min(9, income))
    # Homeownership, by age and income.
    own_p = min(0.9, 0.25 + 0.01 * (age - 18) + 0.04 * income)
    home = 1 if d.chance(own_p) else d.weighted([(2, 90), (3, 10)])
    # Race and language.
    if hispanic:
        race = d.weighted([(1, 58), (5, 38), (2, 2), (4, 2)])
        language = d.weighted([(2, 36), (1, 64)])
    else:
        race = d.weighted([(1, 1.0 - black_share - 0.06), (2, black_share), (3, 0.035),
                           (4, 0.008), (5, 0.017)])
        language = 1 if d.chance(0.97) else 3

    c = r.cols
    c[75] = sprinkle(student, 8, 9, 0.003, 0.005)
    c[76] = enrollment
    c[77] = sprinkle(edu, 8, 9, 0.004, 0.01)
    c[78] = sprinkle(status, 8, 9, 0.002, 0.01)
    c[79] = occupation
    c[80] = sprinkle(marital, 8, 9, 0.002, 0.015)
    c[81] = sprinkle(residency, 9, None, 0.01, 0.0)
    c[82] = sprinkle(home, 8, 9, 0.005, 0.01)
    c[85] = sprinkle(children, None, 99, 0.0, 0.015)
    c[86] = sprinkle(race, 8, 9, 0.005, 0.02)
    c[87] = sprinkle(1 if hispanic else 2, 8, 9, 0.002, 0.01)
    c[88] = sprinkle(birth_year, None, 1999, 0.0, 0.012)
    c[89] = sprinkle(language, None, 9, 0.0, 0.003)
    c[90] = sprinkle(income, 89, 99, 0.05, 0.08)
    c[92] = sprinkle(1 if male else 2, None, None, 0.0, 0.0, 0.002)
    return age, income, children, male


def games(d, r, age, income, male):
    c = r.cols
    # Q1: played any game in the past year; more among the middle-aged.
    p_yes = 0.60 + (0.06 if 30 <= age < 65 else -0.04) + (0.02 if male else 0.0)
    q1 = d.weighted([(1, p_yes), (2, 0.98 - p_yes), (8, 0.01), (9, 0.01)])
    if q1 == 1:
        q2 = 1 if d.chance(0.99) else 8
    elif q1 == 2:
        q2 = 2 if d.chance(0.99) else 8
    else:
        q2 = d.weighted([(1, 40), (2, 45), (8, 8), (9, 7)])
    c[17] = str(q1)
    c[18] = str(q2)
    player = q1 == 1 or (q1 in (8, 9) and q2 == 1)

    # A player's keenness, shared by all games: a keen player plays more
    # games and plays each more often.
    keen = d.normal()
    played = []
    if player:
        for g, game in enumerate(GAMES):
            logit = math.log(game[1] / (1 - game[1])) + 1.1 * keen
            if d.chance(1 / (1 + math.exp(-logit))):
                played.append(g)
        if not played:
            played.append(d.weighted([(g, game[1]) for g, game in enumerate(GAMES)]))

    for g, (name, _, dollars, daily) in enumerate(GAMES):
        cols = game_columns(g)
        dk = [dont_know_refused(g, k) for k in range(1, 8)]
        if g not in played:
            # Has not played: the follow-ups are skipped, or asked and answered 0.
            c[cols[0]] = "4"
            if d.chance(0.3):
                for k in (1, 2, 3, 4, 5):
                    c[cols[k]] = "0"
            continue
        x = d.uniform()
        if x < 0.008:
            # Don't know or refused how often: the follow-ups say the same.
            code = 8 if d.chance(0.6) else 9
            c[cols[0]] = str(code)
            for k in (1, 2, 3, 4, 5):
                c[cols[k]] = "VOID" if d.chance(0.5) else str(dk[k][0 if code == 8 else 1])
            c[cols[6]] = str(dk[6][0] if code == 8 else dk[6][1])
            continue
        # How often, keener players more often.
        w = 0.9 * keen + (0.6 if daily else 0.0) + d.normal() * 0.8
        often = 1 if w > 0.55 else (2 if w > -0.45 else 3)
        reserved_count = set(dk[1]) | set(dk[3])
        if often == 1:
            per_week = 1 + int(abs(d.normal()) * (2.5 if daily else 0.8))
            if daily and keen > 1.2 and d.chance(0.3):
                per_week += d.integer(5, 12)
            per_month = avoid(max(per_week * 4 + d.integer(-1, 1), 4), reserved_count)
            per_year = avoid(per_week * 52 + d.integer(-10, 10), reserved_count)
        elif often == 2:
            per_week = 0
            per_month = d.weighted([(1, 50), (2, 30), (3, 20)])
            per_year = per_month * 12 + d.integer(-2, 2)
        else:
            per_week = 0
            per_month = 0
            per_year = d.weighted([(1, 25), (2, 25), (3, 15), (4, 12), (5, 8), (6, 10), (8, 5)])
        per_week = avoid(per_week, set(dk[1]))
        each = d.pick(dollars)
        if income >= 7 and d.chance(0.2):
            each *= 2
        reserved_dollars = set(dk[4])
        each = avoid(each, reserved_dollars)
        if often == 3:
            per_month_dollars = int(round(each * per_year / 12.0))
        else:
            per_month_dollars = each * per_month
        per_month_dollars = avoid(per_month_dollars, set(dk[5]))
        answers = [often, per_week, per_month, per_year, each, per_month_dollars]
        for k, value in enumerate(answers):
            text = str(value)
            if k == 0:
                pass
            elif d.chance(0.004):
                text = "VOID"
            elif d.chance(0.012):
                text = str(dk[k][0])
            elif d.chance(0.006):
                text = str(dk[k][1])
            c[cols[k]] = text
        # Years playing, the longer the older.
        years = d.weighted([(1, 10), (2, 10), (3, 10), (4, 15), (5, 40 if age >= 30 else 8)])
        x = d.uniform()
        if x < 0.015:
            years = dk[6][0]
        elif x < 0.02:
            years = dk[6][1]
        c[cols[6]] = str(years)


def main(argv):
    if len(argv) != 4:
        sys.exit("usage: gen_survey.py COUNTIES.csv DISTRICTS.csv OUT.csv")
    counties = read_counties(argv[1])
    districts = read_districts(argv[2])
    names = {name for _, name, _ in counties}
    for table in (POPULATION, HISPANIC_SHARE, BLACK_SHARE, COUNTY_AREA_CODES):
        for name in table:
            if name not in names:
                sys.exit(f"gen_survey: county {name!r} is not in the county table")

    d = Draw(SEED)
    # Interviews per county follow population, a little flattened (small
    # counties are sampled a little more, as telephone samples are).
    weights = []
    populations = {}
    for code, name, district in counties:
        pop = POPULATION.get(name)
        if pop is None:
            pop = math.exp(math.log(12.0) + 0.7 * d.normal())
            pop = max(2.0, min(45.0, pop))
        populations[name] = pop
        weights.append(((code, name, district), pop ** 0.9))
    state_population = sum(populations.values())
    total_weight = sum(w for _, w in weights)

    # A few records with an unknown or misspelt county, as a real export has.
    unknown_rows = {37, 411, 902, 1480, 1903, 2251, 2764}
    misspelt = {1200: ("Tarrent", "Tarrant"), 2077: ("el Paso", "El Paso"),
                2650: ("Harris ", "Harris")}
    aborted = {1777}  # an interview abandoned after the county question

    rows = []
    day = [(SURVEY_YEAR, 3, 1)]
    for i in range(RESPONDENTS):
        r = Respondent()
        c = r.cols
        code, name, district = d.weighted(weights)
        if i in misspelt:
            county_text, name = misspelt[i]
            code, _, district = next(x for x in counties if x[1] == name)
        elif i in unknown_rows:
            county_text = "UNKNOWN"
        else:
            county_text = name
        district_name = districts.get(district, "")

        # Ignored columns: respondent number, interview date and time,
        # interviewer, area code, weights and call-centre bookkeeping.
        month_day = i * 76 // RESPONDENTS  # interviews spread over March to mid-May
        month = 3 + (month_day // 31)
        dom = 1 + month_day % 31
        if month == 4 and dom == 31:
            dom = 30
        c[1] = str(10001 + i)
        c[2] = county_text
        c[3] = f"{month:02d}/{dom:02d}/{SURVEY_YEAR}"
        c[4] = str(100 + d.integer(1, 38))
        codes = COUNTY_AREA_CODES.get(name) or DISTRICT_AREA_CODES.get(district_name) or ["512"]
        c[5] = d.pick(codes)
        c[6] = f"{d.integer(10, 20):02d}:{d.integer(0, 59):02d}"
        c[7] = str(d.integer(9, 26))
        c[9] = str(d.weighted([(1, 45), (2, 22), (3, 13), (4, 8), (5, 5), (6, 4), (7, 3)]))
        share_pop = populations[name] / state_population
        share_sample = (populations[name] ** 0.9) / total_weight
        design = share_pop / share_sample
        c[10] = f"{design:.4f}"
        c[11] = f"{design * (0.85 + 0.3 * d.uniform()):.4f}"
        c[12] = "RDD"
        c[13] = str(district)
        c[14] = "1"
        c[83] = str(48000 + 2 * code - 1) if county_text != "UNKNOWN" else ""
        lo, hi = d.pick(ZIP_RANGES)
        c[84] = str(d.integer(lo, hi))

        hispanic_share = HISPANIC_SHARE.get(name, DEFAULT_HISPANIC)
        black_share = BLACK_SHARE.get(name, DEFAULT_BLACK)
        age, income, children, male = demographics(d, r, hispanic_share, black_share)
        c[8] = "S" if c[89] == "2" else "E"
        adults = d.weighted([(1, 28), (2, 55), (3, 12), (4, 5)])
        c[15] = str(adults + (children if c[85] not in ("99", "VOID") else 0))
        c[16] = str(adults)
        games(d, r, age, income, male)
        c[91] = str(d.weighted([(1, 80), (2, 17), (3, 3)]))
        if i in aborted:
            for col in range(17, 93):
                if col not in (83, 84, 91):
                    c[col] = "VOID"
        rows.append(",".join(c[1:]))

    header = ["RESPID", "COUNTY", "IDATE", "INTVWR", "AREACODE", "STIME", "ILENGTH", "ILANG",
              "ATTEMPTS", "WEIGHT", "PSWEIGHT", "SAMPTYPE", "REGION", "DISPO", "HHSIZE", "ADULTS"]
    header += [f"Q{n}" for n in range(1, 67)]
    header += ["CNTYFIPS", "ZIP", "Q69", "Q70", "Q71", "Q72", "Q73", "Q74", "PHONES", "GENDER"]
    assert len(header) == 92
    with open(argv[3], "w", newline="") as f:
        f.write(",".join(header) + "\r\n")
        for line in rows:
            assert line.count(",") == 91
            f.write(line + "\r\n")


if __name__ == "__main__":
    main(sys.argv)
