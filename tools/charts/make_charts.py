#!/usr/bin/python3
"""Draws the three chart pictures of every survey question from a record file.

    /usr/bin/python3 tools/charts/make_charts.py --cli build/bin/quorbel-cli \\
        --records data/samples/survey.lto --out data/charts [--sample] [--questions 1,7,13]

For question N (1 to 58) it writes OUT/qN/c1.bmp, c2.bmp and c3.bmp:

  c1  the answers statewide: counts and shares, one bar per answer;
  c2  the answer shares in each lottery district, one 100% bar per district
      (and one for the whole state above them);
  c3  the answer shares by gender and by birth-year class.

Every text and count comes from the program: `quorbel-cli chartdata` prints
the catalogue's questions and answers with their counts, made by the
viewer's own selection filter and tally. The only text this tool adds of its own is
what each chart shows.

The pictures are 600 x 400 pixel, uncompressed 24-bit BMP files (40-byte
info header, pixels at offset 54, rows bottom-up), the format the viewer's
chart overlay reads. The fonts are the DejaVu files shipped with matplotlib,
loaded by path, and matplotlib's own defaults are used whatever the user's
matplotlibrc says, so the same record file gives the same bytes every run.
"""

import argparse
import csv
import io
import multiprocessing
import os
import struct
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
matplotlib.rcdefaults()
# Labels such as "$1 - $4" are plain text, never mathematics.
matplotlib.rcParams["text.parse_math"] = False

import numpy as np  # noqa: E402
from matplotlib.backends.backend_agg import FigureCanvasAgg  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402
from matplotlib.font_manager import FontProperties  # noqa: E402
from matplotlib.patches import Rectangle  # noqa: E402

QUESTIONS = 58
CHARTS = 3
WIDTH, HEIGHT = 600, 400  # pixels; the width is a multiple of 4, so rows need no filler
DPI = 100

CHARTDATA_HEADER = ["row", "question", "slot", "label", "code", "group", "key", "name", "count"]

# Answers that say nothing about playing: drawn grey and set apart.
NON_ANSWERS = {"Don't know", "Refused", "Don't know/Refused"}

FONT_DIR = os.path.join(matplotlib.get_data_path(), "fonts", "ttf")
REGULAR = os.path.join(FONT_DIR, "DejaVuSans.ttf")
BOLD = os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")

# Sizes in points at 100 dpi: 1 pt is 1.39 px, so the smallest, 7 pt, is
# 9.7 px high.
TITLE_PT = 10
TEXT_PT = 8
SMALL_PT = 7

BACKGROUND = "#f7f7f2"
INK = "#1f1f1f"
MUTED = "#5a5a5a"
GRID = "#d9d9d2"
ANSWER_BLUE = "#3a6ea5"
SAMPLE_TAG = "#b34700"
GREYS = {"Don't know": "#b8b8b8", "Refused": "#8f8f8f", "Don't know/Refused": "#a3a3a3"}


class ChartError(Exception):
    pass


def font(size, bold=False):
    return FontProperties(fname=BOLD if bold else REGULAR, size=size)


# ---------------------------------------------------------------------------
# Data


class Answer:
    def __init__(self, label, code):
        self.label = label
        self.code = code
        self.state = 0
        self.districts = {}  # row -> count
        self.gender = {}  # code -> count
        self.birth_year = {}  # code -> count

    @property
    def non_answer(self):
        return self.label in NON_ANSWERS


class Question:
    def __init__(self, row, text):
        self.row = row
        self.text = text
        self.answers = []  # catalogue order

    @property
    def number(self):
        return self.row + 1

    @property
    def respondents(self):
        return sum(a.state for a in self.answers)


class Survey:
    """What chartdata printed: the questions by row, and the names of the
    districts, genders and birth-year classes by code, in the order printed."""

    def __init__(self):
        self.questions = {}
        self.names = {"district": {}, "gender": {}, "birth_year": {}}


def parse_chartdata(text):
    reader = csv.reader(io.StringIO(text, newline=""))
    header = next(reader, None)
    if header != CHARTDATA_HEADER:
        raise ChartError("chartdata printed an unexpected header: %r" % (header,))
    survey = Survey()
    for line_no, fields in enumerate(reader, start=2):
        if len(fields) != len(CHARTDATA_HEADER):
            raise ChartError("chartdata line %d has %d fields" % (line_no, len(fields)))
        row_s, text_s, slot_s, label, code_s, group, key_s, name, count_s = fields
        try:
            row, slot, code, key, count = (int(v) for v in (row_s, slot_s, code_s, key_s, count_s))
        except ValueError:
            raise ChartError("chartdata line %d holds a field that is not a number" % line_no)
        q = survey.questions.setdefault(row, Question(row, text_s))
        if slot == len(q.answers):
            q.answers.append(Answer(label, code))
        elif slot != len(q.answers) - 1 or q.answers[slot].code != code:
            raise ChartError("chartdata line %d: answers out of order" % line_no)
        a = q.answers[slot]
        if group == "state":
            a.state = count
            continue
        if group not in survey.names:
            raise ChartError("chartdata line %d: unknown group %r" % (line_no, group))
        if not name:
            raise ChartError("chartdata line %d: %s %d has no name" % (line_no, group, key))
        if survey.names[group].setdefault(key, name) != name:
            raise ChartError("chartdata line %d: %s %d has two names" % (line_no, group, key))
        {"district": a.districts, "gender": a.gender, "birth_year": a.birth_year}[group][key] = count
    if sorted(survey.questions) != list(range(QUESTIONS)):
        raise ChartError("chartdata did not list questions 1 to %d" % QUESTIONS)
    for q in survey.questions.values():
        for a in q.answers:
            for group, counts in (
                ("district", a.districts),
                ("gender", a.gender),
                ("birth_year", a.birth_year),
            ):
                if set(counts) != set(survey.names[group]):
                    raise ChartError("chartdata's %s counts of Q%d are incomplete" % (group, q.number))
    return survey


def run_chartdata(cli, records):
    try:
        done = subprocess.run(
            [cli, "chartdata", records], stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
    except OSError as e:
        raise ChartError("can't run %s: %s" % (cli, e.strerror))
    if done.returncode != 0:
        message = done.stderr.decode("utf-8", "replace").strip()
        raise ChartError(message or "%s chartdata failed (status %d)" % (cli, done.returncode))
    return done.stdout.decode("utf-8")


# ---------------------------------------------------------------------------
# Text layout in pixels


class Page:
    """A 600 x 400 figure addressed in pixels from the top-left corner."""

    def __init__(self):
        self.fig = Figure(figsize=(WIDTH / DPI, HEIGHT / DPI), dpi=DPI, facecolor=BACKGROUND)
        self.canvas = FigureCanvasAgg(self.fig)
        self.renderer = self.canvas.get_renderer()

    def text_width(self, s, prop):
        w, _, _ = self.renderer.get_text_width_height_descent(s, prop, ismath=False)
        return w

    def wrap(self, s, prop, max_px):
        """Greedy word wrap to lines no wider than max_px (a single word wider
        than that stands on a line of its own)."""
        lines = []
        line = ""
        for word in s.split():
            trial = word if not line else line + " " + word
            if line and self.text_width(trial, prop) > max_px:
                lines.append(line)
                line = word
            else:
                line = trial
        if line:
            lines.append(line)
        return lines or [""]

    def line_height(self, prop):
        return prop.get_size_in_points() * DPI / 72 * 1.25

    def text(self, x, y, s, prop, color=INK, ha="left", va="top"):
        self.fig.text(
            x / WIDTH, 1 - y / HEIGHT, s, fontproperties=prop, color=color, ha=ha, va=va
        )

    def axes(self, left, top, width, height):
        ax = self.fig.add_axes(
            [left / WIDTH, 1 - (top + height) / HEIGHT, width / WIDTH, height / HEIGHT]
        )
        ax.set_facecolor(BACKGROUND)
        for side in ("top", "right", "left"):
            ax.spines[side].set_visible(False)
        ax.spines["bottom"].set_color(MUTED)
        ax.tick_params(axis="x", colors=MUTED, labelsize=SMALL_PT, length=3)
        ax.tick_params(axis="y", length=0)
        for label in ax.get_xticklabels():
            label.set_fontproperties(font(SMALL_PT))
        return ax

    def pixels(self):
        self.canvas.draw()
        rgba = np.asarray(self.canvas.buffer_rgba())
        if rgba.shape[:2] != (HEIGHT, WIDTH):
            raise ChartError("the figure came out %dx%d" % (rgba.shape[1], rgba.shape[0]))
        return np.ascontiguousarray(rgba[:, :, :3])


def header(page, question, what, sample):
    """The wrapped question text, then what the chart shows and how many
    respondents answered; returns the y below the header."""
    title = font(TITLE_PT, bold=True)
    y = 8
    for line in page.wrap(question.text, title, WIDTH - 24):
        page.text(12, y, line, title)
        y += page.line_height(title)
    sub = font(TEXT_PT)
    n = question.respondents
    page.text(
        12,
        y + 2,
        "%s \u2014 %s respondent%s answered" % (what, "{:,}".format(n), "" if n == 1 else "s"),
        sub,
        color=MUTED,
    )
    if sample:
        page.text(WIDTH - 12, y + 2, "Sample data", font(TEXT_PT, bold=True), SAMPLE_TAG, "right")
    return y + 2 + page.line_height(sub) + 6


def share_text(count, total):
    return "%.1f%%" % (100.0 * count / total) if total else "\u2013"


# ---------------------------------------------------------------------------
# Colours of the answers in the stacked charts


def answer_colours(answers):
    """Substantive answers in catalogue order get a sequential palette (their
    codes are ranges in ascending order, or yes before no); the non-answers
    get greys."""
    substantive = [a for a in answers if not a.non_answer]
    cmap = matplotlib.colormaps["viridis"]
    if len(substantive) == 1:
        shades = [0.35]
    else:
        shades = np.linspace(0.12, 0.88, len(substantive))
    colours = {}
    for a, t in zip(substantive, shades):
        colours[a.code] = matplotlib.colors.to_hex(cmap(float(t)))
    for a in answers:
        if a.non_answer:
            colours[a.code] = GREYS[a.label]
    return colours


def ink_on(colour):
    r, g, b = matplotlib.colors.to_rgb(colour)
    return "white" if 0.299 * r + 0.587 * g + 0.114 * b < 0.55 else INK


# ---------------------------------------------------------------------------
# Chart 1: the statewide distribution


def chart_statewide(question, sample):
    page = Page()
    top = header(page, question, "Statewide", sample)
    answers = question.answers
    total = question.respondents

    # Slots from the top: the substantive answers, a gap, the non-answers.
    positions = []
    y = 0.0
    for i, a in enumerate(answers):
        if i > 0 and a.non_answer and not answers[i - 1].non_answer:
            y += 0.6
        positions.append(y)
        y += 1.0
    slots = y

    label_w = 190
    left, right = 12 + label_w + 8, WIDTH - 100
    bottom = HEIGHT - 26
    slot_px = min(34.0, (bottom - top) / slots)
    height = slot_px * slots
    ax = page.axes(left, top, right - left, height)
    ax.set_ylim(slots - 0.5 + 0.15, -0.5 - 0.15 + 0.3)

    shares = [100.0 * a.state / total if total else 0.0 for a in answers]
    peak = max(shares) if total else 100.0
    step = next(s for s in (5, 10, 20, 25) if peak <= s * 4.5)
    limit = step * max(1, int(np.ceil(peak / step)))
    ax.set_xlim(0, limit)
    ax.set_xticks(np.arange(0, limit + step / 2, step))
    ax.set_xticklabels(["%d%%" % t for t in np.arange(0, limit + step / 2, step)])
    for label in ax.get_xticklabels():
        label.set_fontproperties(font(SMALL_PT))
    ax.grid(axis="x", color=GRID, linewidth=0.8)
    ax.set_axisbelow(True)

    colours = [GREYS[a.label] if a.non_answer else ANSWER_BLUE for a in answers]
    ax.barh(positions, shares, height=0.68, color=colours)
    ax.set_yticks([])
    value_font = font(TEXT_PT)
    label_font = font(TEXT_PT)
    for a, pos, share in zip(answers, positions, shares):
        ax.text(
            share + limit * 0.012,
            pos,
            "%s (%s)" % ("{:,}".format(a.state), share_text(a.state, total)),
            fontproperties=value_font,
            color=MUTED if a.non_answer else INK,
            va="center",
            ha="left",
            clip_on=False,
        )
        # Answer labels right-aligned against the bars, wrapped to the
        # label column.
        lines = page.wrap(a.label, label_font, label_w)
        ax.annotate(
            "\n".join(lines),
            xy=(0, pos),
            xycoords=("axes fraction", "data"),
            xytext=(-8, 0),
            textcoords="offset pixels",
            ha="right",
            va="center",
            fontproperties=label_font,
            color=MUTED if a.non_answer else INK,
            linespacing=1.0,
            annotation_clip=False,
        )
    if total == 0:
        ax.text(
            0.5,
            0.5,
            "No respondent answered this question.",
            transform=ax.transAxes,
            ha="center",
            va="center",
            fontproperties=font(TEXT_PT, bold=True),
            color=MUTED,
        )
    return page.pixels()


# ---------------------------------------------------------------------------
# Charts 2 and 3: 100% stacked bars with a legend


def legend(page, answers, colours, left, top, width, bottom):
    """A legend drawn by hand so that long labels wrap inside its column;
    the font shrinks a step when the entries would not fit the height."""
    for size in (TEXT_PT, SMALL_PT):
        prop = font(size)
        box = size * DPI / 72 * 0.95
        entries = [page.wrap(a.label, prop, width - box - 6) for a in answers]
        line = page.line_height(prop) * 0.92
        needed = sum(len(e) * line + 5 for e in entries)
        if top + needed <= bottom:
            break
    y = top
    for a, lines in zip(answers, entries):
        page.fig.patches.append(
            Rectangle(
                (left / WIDTH, 1 - (y + box + 1) / HEIGHT),
                box / WIDTH,
                box / HEIGHT,
                transform=page.fig.transFigure,
                facecolor=colours[a.code],
                edgecolor="none",
            )
        )
        for i, text in enumerate(lines):
            page.text(left + box + 6, y + i * line, text, prop, MUTED if a.non_answer else INK)
        y += len(lines) * line + 5


def stacked_chart(question, what, rows, sample):
    """rows: (label, {code: count}, bold) from the top; a label of None is a
    gap and a row with counts None is a group heading."""
    page = Page()
    top = header(page, question, what, sample)
    answers = question.answers
    colours = answer_colours(answers)

    label_w = 100
    left = 12 + label_w + 8
    legend_left = WIDTH - 160
    right = legend_left - 60
    bottom = HEIGHT - 26

    positions = []
    y = 0.0
    for label, counts, _ in rows:
        if label is None:
            y += 0.5
            continue
        positions.append(y)
        y += 1.0
    slots = y
    slot_px = min(30.0, (bottom - top) / slots)
    ax = page.axes(left, top, right - left, slot_px * slots)
    ax.set_ylim(slots - 0.5 + 0.1, -0.5 - 0.1 + 0.2)
    ax.set_xlim(0, 100)
    ax.set_xticks([0, 25, 50, 75, 100])
    ax.set_xticklabels(["0%", "25%", "50%", "75%", "100%"])
    for label in ax.get_xticklabels():
        label.set_fontproperties(font(SMALL_PT))
    ax.set_yticks([])

    label_font = font(TEXT_PT)
    heading_font = font(TEXT_PT, bold=True)
    pct_font = font(SMALL_PT)
    bar_px = right - left
    drawn = [r for r in rows if r[0] is not None]
    for (label, counts, bold), pos in zip(drawn, positions):
        ax.annotate(
            label,
            xy=(0, pos),
            xycoords=("axes fraction", "data"),
            xytext=(-8 if counts is not None else -(label_w + 8), 0),
            textcoords="offset pixels",
            ha="right" if counts is not None else "left",
            va="center",
            fontproperties=heading_font if bold or counts is None else label_font,
            color=INK,
            annotation_clip=False,
        )
        if counts is None:
            continue
        n = sum(counts.get(a.code, 0) for a in answers)
        ax.text(
            101.5,
            pos,
            "n=%s" % "{:,}".format(n),
            fontproperties=pct_font,
            color=MUTED,
            va="center",
            ha="left",
            clip_on=False,
        )
        if n == 0:
            ax.text(1, pos, "no respondents", fontproperties=pct_font, color=MUTED, va="center")
            continue
        start = 0.0
        for a in answers:
            share = 100.0 * counts.get(a.code, 0) / n
            if share <= 0:
                continue
            ax.barh(pos, share, left=start, height=0.72, color=colours[a.code], linewidth=0)
            text = "%d%%" % round(share)
            if share / 100.0 * bar_px >= page.text_width(text, pct_font) + 6:
                ax.text(
                    start + share / 2,
                    pos,
                    text,
                    fontproperties=pct_font,
                    color=ink_on(colours[a.code]),
                    ha="center",
                    va="center",
                )
            start += share
    legend(page, answers, colours, legend_left, top, WIDTH - 8 - legend_left, bottom)
    return page.pixels()


def chart_districts(question, survey, sample):
    state = {a.code: a.state for a in question.answers}
    rows = [("Statewide", state, True), (None, None, False)]
    for d, name in survey.names["district"].items():
        rows.append((name, {a.code: a.districts[d] for a in question.answers}, False))
    return stacked_chart(question, "By lottery district", rows, sample)


def chart_demographics(question, survey, sample):
    rows = [("Gender", None, True)]
    for code, name in survey.names["gender"].items():
        rows.append((name, {a.code: a.gender[code] for a in question.answers}, False))
    rows.append((None, None, False))
    rows.append(("Birth year", None, True))
    for code, name in survey.names["birth_year"].items():
        rows.append((name, {a.code: a.birth_year[code] for a in question.answers}, False))
    return stacked_chart(question, "By gender and birth year", rows, sample)


# ---------------------------------------------------------------------------
# BMP output


def bmp_bytes(rgb):
    """An uncompressed 24-bit BMP of the top-row-first RGB array: 14-byte
    file header, 40-byte info header, pixels at offset 54, rows bottom-up in
    blue, green, red order, each padded to a multiple of 4 bytes."""
    height, width, _ = rgb.shape
    rows = rgb[::-1, :, ::-1].reshape(height, width * 3)
    pad = (-width * 3) % 4
    if pad:
        rows = np.hstack([rows, np.zeros((height, pad), dtype=np.uint8)])
    pixels = rows.astype(np.uint8).tobytes()
    file_header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info_header = struct.pack(
        "<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0
    )
    return file_header + info_header + pixels


def write_atomically(path, data):
    """Writes beside the target and renames over it, so a picture is either
    the old one or the whole new one."""
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    fd, temp = tempfile.mkstemp(prefix=".c", suffix=".tmp", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(temp, 0o644)
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


# ---------------------------------------------------------------------------


def draw_task(task):
    """The BMP bytes of one picture: (question, chart number, survey, sample
    flag)."""
    question, chart, survey, sample = task
    if chart == 1:
        rgb = chart_statewide(question, sample)
    elif chart == 2:
        rgb = chart_districts(question, survey, sample)
    else:
        rgb = chart_demographics(question, survey, sample)
    return bmp_bytes(rgb)


def parse_questions(text):
    """'1,7,13' or '1-5,40' into sorted question numbers 1 to 58."""
    numbers = set()
    for part in text.split(","):
        part = part.strip()
        try:
            if "-" in part:
                first, last = (int(v) for v in part.split("-", 1))
            else:
                first = last = int(part)
        except ValueError:
            raise ChartError("--questions: %r is not a number or range" % part)
        if not 1 <= first <= last <= QUESTIONS:
            raise ChartError("--questions: %r is outside 1 to %d" % (part, QUESTIONS))
        numbers.update(range(first, last + 1))
    return sorted(numbers)


def main(argv):
    parser = argparse.ArgumentParser(
        description="Draw the chart pictures data/charts/qN/cK.bmp from a record file."
    )
    parser.add_argument("--cli", required=True, help="the built quorbel-cli")
    parser.add_argument("--records", required=True, help="the record file (.lto) to count")
    parser.add_argument("--out", required=True, help="the charts folder to write qN/cK.bmp into")
    parser.add_argument(
        "--sample", action="store_true", help='mark every picture "Sample data"'
    )
    parser.add_argument(
        "--questions", default="1-%d" % QUESTIONS, help="question numbers, e.g. 1,7,13 or 1-5"
    )
    parser.add_argument(
        "--jobs",
        type=int,
        default=min(8, os.cpu_count() or 1),
        help="pictures drawn at once (default: the processors, at most 8)",
    )
    args = parser.parse_args(argv)
    try:
        if args.jobs < 1:
            raise ChartError("--jobs must be 1 or more")
        numbers = parse_questions(args.questions)
        survey = parse_chartdata(run_chartdata(args.cli, args.records))
        tasks = [
            (survey.questions[n - 1], chart, survey, args.sample)
            for n in numbers
            for chart in range(1, CHARTS + 1)
        ]
        # Every picture is drawn before the first is written, so a drawing
        # fault leaves the folder as it was. Each picture depends only on its
        # own task, so drawing them in parallel gives the same bytes.
        if args.jobs == 1 or len(tasks) == 1:
            pictures = [draw_task(t) for t in tasks]
        else:
            context = multiprocessing.get_context("fork")
            with context.Pool(min(args.jobs, len(tasks))) as pool:
                pictures = pool.map(draw_task, tasks, chunksize=1)
        for (q, chart, _, _), data in zip(tasks, pictures):
            path = os.path.join(args.out, "q%d" % q.number, "c%d.bmp" % chart)
            write_atomically(path, data)
    except ChartError as e:
        print("make_charts: %s" % e, file=sys.stderr)
        return 2
    except OSError as e:
        print("make_charts: %s: %s" % (e.filename or args.out, e.strerror), file=sys.stderr)
        return 2
    print("make_charts: wrote %d pictures to %s" % (len(tasks), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
