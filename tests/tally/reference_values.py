#!/usr/bin/python3
"""Reference values for the statistics tests (tests/tally/stats_test.cpp),
worked out by a second method: exact integer and fraction arithmetic for
Fisher's exact test, 60-digit decimals for the Wilson interval.

Run once; its output is pasted into the tables of stats_test.cpp:

    /usr/bin/python3 tests/tally/reference_values.py
"""
from decimal import Decimal, getcontext
from math import comb

getcontext().prec = 60

# Fisher's exact test, two-sided, as R's fisher.test defines it: the sum of
# the probabilities of every table with the observed margins whose
# probability is at most the observed one's times (1 + 1e-7).
FISHER_TABLES = [
    (120, 354, 880, 1646),
    (300, 200, 1200, 1300),
    (21, 14, 579, 1386),
    (1000, 1000, 1000, 2000),
    (250, 250, 2250, 2250),
    (7, 3, 1493, 3497),
    (4999, 0, 0, 1),
    (1, 0, 0, 4999),
    (60, 40, 2440, 2460),
    (0, 2500, 2500, 0),
    (2000, 0, 0, 3000),
]


def fisher(a, b, c, d):
    m, n, k = a + c, b + d, a + b  # column totals and the first row's
    lo, hi = max(0, k - n), min(k, m)
    weight = {x: comb(m, x) * comb(n, k - x) for x in range(lo, hi + 1)}
    observed = weight[a]
    # w <= observed * (1 + 1e-7), in integers.
    tail = sum(w for w in weight.values() if w * 10**7 <= observed * (10**7 + 1))
    return Decimal(tail) / Decimal(comb(m + n, k))


def decimal_text(p):
    """The p-value with twelve significant digits, however small."""
    if p == 0:
        return "0"
    return format(p, ".11E")


print("// a, b, c, d, p (12 significant digits)")
for t in FISHER_TABLES:
    print("{%d, %d, %d, %d, \"%s\"}," % (*t, decimal_text(fisher(*t))))

# The Wilson score interval at z = the 0.975 quantile of the standard
# normal (to 16 digits, as the program has it): the two roots p of
# (n + z^2) p^2 - (2 x + z^2) p + x^2 / n = 0.
Z = Decimal("1.959963984540054")
WILSON = [(0, 1), (1, 1), (0, 10), (3, 10), (10, 10), (15, 30), (29, 30),
          (0, 5000), (2500, 5000), (5000, 5000), (81, 263), (15, 148), (0, 20), (1, 29)]


def wilson(x, n):
    x, n = Decimal(x), Decimal(n)
    z2 = Z * Z
    a = n + z2
    b = 2 * x + z2
    c = x * x / n
    root = (b * b - 4 * a * c).sqrt()
    low, high = (b - root) / (2 * a), (b + root) / (2 * a)
    # At x = 0 the lower root is 0; the square root leaves a trace below it.
    return max(low, Decimal(0)), high


print("// count, base, low, high (percent, 10 decimals)")
for x, n in WILSON:
    lo, hi = wilson(x, n)
    print("{%d, %d, %s, %s}," % (x, n, format(lo * 100, ".10f"), format(hi * 100, ".10f")))
