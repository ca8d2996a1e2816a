#include "scene/picture/chart_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>

#include "survey/answer_groups.h"
#include "survey/catalogue.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/figures.h"
#include "tally/groups.h"

namespace quorbel {

namespace {

// ---- Look

constexpr Rgb BACKGROUND{247, 247, 242};
constexpr Rgb INK{31, 31, 31};
constexpr Rgb MUTED{90, 90, 90};
constexpr Rgb GRID{217, 217, 210};
constexpr Rgb AXIS{90, 90, 90};
constexpr Rgb ANSWER_BLUE{58, 110, 165};
constexpr Rgb WHITE{255, 255, 255};

constexpr int TITLE_MAX_LINES = 3;
constexpr int CRITERIA_MAX_LINES = 3;

// The sizes of a picture, in pixels of the full-width chart on an ordinary
// screen (CHART_WIDTH wide); a picture laid out narrower or at another
// drawing scale takes them times its scale.
struct Look {
    TextStyle title, text, text_bold, small, empty_heading;
    float spacing; // the scale of margins, gaps and fixed columns
    int px(float pixels) const { return static_cast<int>(std::lround(pixels * spacing)); }
    int margin() const { return px(12); }
    // Room under the bars for the axis ticks' labels (18 pixels of the
    // full chart), never less than the labels take.
    int axis_space() const {
        const LineMetrics m = line_metrics(small);
        return std::max(px(18), px(3) + m.ascent + m.descent);
    }
};

// Text shrinks with the width down to CHART_LEAST_TEXT of its full size,
// where its smallest size, 12 pixels, is 11: still readable; below that
// width the text keeps its size and the bars take less room.
constexpr float CHART_LEAST_TEXT = 0.9f;

Look look_for(const ChartFrame& frame) {
    const float full = static_cast<float>(CHART_WIDTH) * frame.scale;
    const float t =
        frame.scale * std::clamp(static_cast<float>(frame.width) / full, CHART_LEAST_TEXT, 1.0f);
    const auto size = [t](int pixels) { return static_cast<int>(std::lround(pixels * t)); };
    return Look{{Face::bold, size(15)},    {Face::regular, size(13)}, {Face::bold, size(13)},
                {Face::regular, size(12)}, {Face::bold, size(20)},    t};
}

// Answers that say nothing about playing: drawn grey and set apart.
struct NonAnswer {
    std::string_view label;
    Rgb colour;
};
constexpr NonAnswer NON_ANSWERS[] = {
    {"Don't know", {184, 184, 184}},
    {"Refused", {143, 143, 143}},
    {"Don't know/Refused", {163, 163, 163}},
};

const NonAnswer* non_answer(std::string_view label) {
    for (const NonAnswer& n : NON_ANSWERS) {
        if (n.label == label) return &n;
    }
    return nullptr;
}

// The stacked bars' colours: the substantive answers in catalogue order
// along the viridis scale (their codes run in order, or yes before no).
constexpr float PALETTE_FIRST = 0.12f;
constexpr float PALETTE_LAST = 0.88f;

std::array<Rgb, MAX_ANSWERS> answer_colours(const QuestionEntry& q) {
    std::array<Rgb, MAX_ANSWERS> colours{};
    std::size_t substantive = 0;
    for (std::size_t s = 0; s < q.answer_count; ++s)
        substantive += non_answer(q.answers[s].label) == nullptr;
    std::size_t k = 0;
    for (std::size_t s = 0; s < q.answer_count; ++s) {
        if (const NonAnswer* n = non_answer(q.answers[s].label)) {
            colours[s] = n->colour;
            continue;
        }
        const float t = substantive < 2 ? 0.35f
                                        : PALETTE_FIRST + (PALETTE_LAST - PALETTE_FIRST) *
                                                              static_cast<float>(k) /
                                                              static_cast<float>(substantive - 1);
        colours[s] = viridis(t);
        ++k;
    }
    return colours;
}

// Dark text on light colours, white on dark ones.
Rgb ink_on(Rgb c) {
    const float luminance = (0.299f * c.r + 0.587f * c.g + 0.114f * c.b) / 255.0f;
    return luminance < 0.55f ? WHITE : INK;
}

// ---- Texts

// Shares through the program's one rounding rule (tally/stats.h): one
// decimal in chart 1, whole percents inside the stacked bars.
std::string share_one_decimal(std::uint32_t count, std::uint32_t total) {
    return share_text(count, total, READOUT_DECIMALS) + "%";
}

std::string share_whole(std::uint32_t count, std::uint32_t total) {
    return share_text(count, total, 0) + "%";
}

// The marks of a row's base, as on the map: a diamond for a small base, a
// cross for one too small for shares.
constexpr std::string_view SMALL_MARK = "\u25c7";
constexpr std::string_view TOO_SMALL_MARK = "\u2715";
constexpr Rgb TOO_SMALL_INK{140, 0, 25};

std::string respondents(std::uint32_t n) {
    return format_count(n) + (n == 1 ? " respondent" : " respondents");
}

// "Gender: Female · Birth year: 1940 - 1959", in the panel's order; a
// group by its label.
std::vector<std::string> criteria_items(const SelectionFilter& filter, const AnswerGroups& groups) {
    std::vector<std::string> items;
    for (const DemographicAnswers& a : DEMOGRAPHIC_ANSWERS) {
        const std::vector<std::uint16_t> codes = criterion_codes(filter, groups, a.field);
        if (!codes.empty())
            items.push_back(std::string(a.name) + ": " + criterion_text(a.field, codes));
    }
    return items;
}

// The criteria as lines of whole items ("Criteria: A · B · C"), at most
// CRITERIA_MAX_LINES; when they do not all fit, the last line says how
// many are left out ("+ 3 more").
std::vector<std::string> criteria_lines(const std::vector<std::string>& items, TextStyle style,
                                        int max_width);

// ---- Placing texts

class Placer {
  public:
    explicit Placer(ChartLayout& layout) : layout_(layout) {}

    // Adds a text with its pen at x and its top at `top`; returns its box width.
    int add(ChartPart part, ChartGroup group, int key, int slot, std::string text, TextStyle style,
            Rgb colour, int x, int top) {
        const LineMetrics m = line_metrics(style);
        const int w = text_width(style, text);
        layout_.texts.push_back(ChartText{part, group, key, slot, std::move(text), style, colour, x,
                                          top + m.ascent, x, top, w, m.ascent + m.descent});
        return w;
    }
    // The same, right-aligned to `right` or centred on `centre`.
    void add_right(ChartPart part, ChartGroup group, int key, int slot, std::string text,
                   TextStyle style, Rgb colour, int right, int top) {
        const int w = text_width(style, text);
        add(part, group, key, slot, std::move(text), style, colour, right - w, top);
    }
    void add_centred(ChartPart part, ChartGroup group, int key, int slot, std::string text,
                     TextStyle style, Rgb colour, int centre, int top) {
        const int w = text_width(style, text);
        add(part, group, key, slot, std::move(text), style, colour, centre - w / 2, top);
    }
    void rect(ChartPart part, ChartGroup group, int key, int slot, int x, int y, int w, int h,
              Rgb colour) {
        layout_.rects.push_back(ChartRect{part, group, key, slot, x, y, w, h, colour});
    }

  private:
    ChartLayout& layout_;
};

// Greedy word wrap to lines no wider than `max_width`; a word wider than
// that is broken between characters. At most `max_lines` lines: the last
// one kept ends in an ellipsis when text is left over.
std::vector<std::string> wrap(std::string_view text, TextStyle style, int max_width,
                              int max_lines = 1000) {
    std::vector<std::string> lines;
    std::string line;
    const auto fits = [&](const std::string& s) { return text_width(style, s) <= max_width; };
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        if (at >= end) break;
        std::string word(text.substr(at, end - at));
        at = end;
        std::string trial = line.empty() ? word : line + " " + word;
        if (fits(trial)) {
            line = std::move(trial);
            continue;
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
            line.clear();
        }
        // The word alone: broken while it is too wide.
        while (!fits(word)) {
            std::size_t keep = 0, next = 0;
            while (next < word.size()) {
                std::size_t after = next;
                next_code_point(word, after);
                if (!fits(word.substr(0, after))) break;
                keep = next = after;
            }
            if (keep == 0) {
                next_code_point(word, keep); // at least one character a line
            }
            lines.push_back(word.substr(0, keep));
            word.erase(0, keep);
        }
        line = std::move(word);
    }
    if (!line.empty()) lines.push_back(std::move(line));
    if (lines.empty()) lines.emplace_back();
    if (static_cast<int>(lines.size()) > max_lines) {
        lines.resize(static_cast<std::size_t>(max_lines));
        std::string& last = lines.back();
        const std::string ellipsis = "\u2026";
        while (!last.empty() && !fits(last + ellipsis)) {
            // Drop whole characters from the end.
            std::size_t back = last.size() - 1;
            while (back > 0 && (static_cast<unsigned char>(last[back]) & 0xC0) == 0x80) --back;
            last.erase(back);
        }
        while (!last.empty() && last.back() == ' ') last.pop_back();
        last += ellipsis;
    }
    return lines;
}

// Lines of one style, top-aligned, from `top`; returns the y below them.
int add_lines(Placer& placer, ChartPart part, const std::vector<std::string>& lines,
              TextStyle style, Rgb colour, int x, int top) {
    const int step = line_metrics(style).line_height;
    for (const std::string& line : lines) {
        placer.add(part, ChartGroup::none, 0, -1, line, style, colour, x, top);
        top += step;
    }
    return top;
}

// Where the body of the picture starts and ends, after the header.
struct Body {
    int top;
    int bottom;
};

constexpr std::string_view KIND_NAMES[CHART_KINDS] = {
    "Statewide",
    "By lottery district",
    "By gender and birth year",
};

std::uint32_t base_of(const QuestionCounts& counts) {
    return answered(counts);
}

Body add_header(Placer& placer, const Look& k, ChartKind kind, const QuestionCounts& counts,
                const SelectionFilter& filter, const AnswerGroups& groups, int width, int height) {
    const QuestionEntry& q = question_table[counts.question];
    const int margin = k.margin();
    const int text_width_max = width - 2 * margin;
    int y = margin;
    y = add_lines(placer, ChartPart::title, wrap(q.text, k.title, text_width_max, TITLE_MAX_LINES),
                  k.title, INK, margin, y);
    y += k.px(3);

    const std::uint32_t base = base_of(counts);
    std::string summary(KIND_NAMES[static_cast<std::size_t>(kind) - 1]);
    summary += " \u2014 ";
    if (base == counts.meeting_criteria) {
        summary += respondents(base) + " answered";
    } else {
        summary += format_count(base) + " of " + respondents(counts.meeting_criteria) +
                   " answered, " + format_count(counts.meeting_criteria - base) + " did not";
    }
    // Chart 1 is one row: its base's mark goes with the summary.
    if (kind == ChartKind::statewide && base > 0) {
        switch (base_flag(base, base_thresholds)) {
        case BaseFlag::small:
            summary += " \u00b7 small base, read with care";
            break;
        case BaseFlag::too_small:
            summary += " \u00b7 too few for shares (under " +
                       std::to_string(base_thresholds.min_base) + ")";
            break;
        case BaseFlag::none:
            break;
        }
    }
    y = add_lines(placer, ChartPart::summary, wrap(summary, k.text, text_width_max, 2), k.text,
                  MUTED, margin, y);

    y = add_lines(placer, ChartPart::criteria,
                  criteria_lines(criteria_items(filter, groups), k.small, text_width_max), k.small,
                  MUTED, margin, y);
    return Body{y + k.px(8), height - margin - k.axis_space()};
}

// The empty selection: a plain heading and why nothing is counted.
void add_no_respondents(Placer& placer, const Look& k, const QuestionCounts& counts,
                        std::uint32_t stored, Body body, int width) {
    std::string reason;
    if (stored == 0) {
        reason = "No records are loaded.";
    } else if (counts.meeting_criteria == 0) {
        reason = "None of the " + respondents(stored) + " loaded meets the criteria.";
    } else {
        reason = "None of the " + respondents(counts.meeting_criteria) +
                 " meeting the criteria answered this question.";
    }
    const LineMetrics h = line_metrics(k.empty_heading);
    const int top = body.top + 3 * k.margin();
    placer.add_centred(ChartPart::no_respondents, ChartGroup::none, 0, -1, "No respondents",
                       k.empty_heading, INK, width / 2, top);
    int y = top + h.line_height + k.px(6);
    for (const std::string& line : wrap(reason, k.text, width - 4 * k.margin())) {
        placer.add_centred(ChartPart::no_respondents_reason, ChartGroup::none, 0, -1, line, k.text,
                           MUTED, width / 2, y);
        y += line_metrics(k.text).line_height;
    }
}

std::vector<std::string> criteria_lines(const std::vector<std::string>& items, TextStyle style,
                                        int max_width) {
    if (items.empty()) return {"Criteria: none (all respondents)"};
    const std::string separator = " \u00b7 ";
    const auto more = [](std::size_t n) { return " \u00b7 + " + std::to_string(n) + " more"; };
    std::vector<std::string> lines{"Criteria:"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string& line = lines.back();
        const bool first = lines.size() == 1 && line == "Criteria:";
        const std::string joined = line + (first ? " " : separator) + items[i];
        // On the last line allowed, room is kept for "+ N more" unless this
        // is the last item.
        const bool last_line = static_cast<int>(lines.size()) == CRITERIA_MAX_LINES;
        const std::string tail =
            last_line && i + 1 < items.size() ? more(items.size() - i - 1) : "";
        if (text_width(style, joined + tail) <= max_width) {
            line = joined;
            continue;
        }
        if (last_line) {
            line += more(items.size() - i);
            return lines;
        }
        // A new line; an item too wide even alone is wrapped onto lines of
        // its own.
        for (std::string& part : wrap(items[i], style, max_width)) {
            if (static_cast<int>(lines.size()) == CRITERIA_MAX_LINES) {
                lines.back() += more(items.size() - i);
                return lines;
            }
            lines.push_back(std::move(part));
        }
    }
    return lines;
}

// A vertical grid line and its tick label under the bars.
void add_tick(Placer& placer, const Look& k, int x, int top, int bottom, std::string label,
              bool grid_line) {
    if (grid_line)
        placer.rect(ChartPart::grid, ChartGroup::none, 0, -1, x, top, std::max(1, k.px(1)),
                    bottom - top, GRID);
    placer.add_centred(ChartPart::axis_tick, ChartGroup::none, 0, -1, std::move(label), k.small,
                       MUTED, x, bottom + k.px(4));
}

// How many share ticks ("100%" the widest) fit side by side along bars
// `bar_width` pixels wide, at least the two ends.
int ticks_that_fit(const Look& k, int bar_width) {
    const int label = text_width(k.small, "100%") + k.px(8);
    return std::max(2, bar_width / std::max(1, label) + 1);
}

// ---- Chart 1: the answers statewide

void layout_statewide(Placer& placer, const Look& k, const QuestionCounts& counts,
                      const SelectionFilter& filter, const AnswerGroups& groups, Body body,
                      int width) {
    const QuestionEntry& q = question_table[counts.question];
    const std::uint32_t base = base_of(counts);
    // The answer the map shows, or every answer of its group.
    const std::vector<std::uint16_t> selected =
        criterion_codes(filter, groups, question_field(counts.question));
    const auto on_map = [&selected](std::uint16_t code) {
        return std::find(selected.begin(), selected.end(), code) != selected.end();
    };

    // The labels take a third of the width (200 pixels of the full chart),
    // their lines wrapped to it; the values a column of their own.
    const int label_width = std::clamp(width * 200 / CHART_WIDTH, k.px(90), k.px(200));
    const int value_space = k.px(104); // "5,000 (100.0%)" and a gap
    const int margin = k.margin();
    const int left = margin + label_width + k.px(10);
    const int right = width - margin - value_space;
    const int bar_width = right - left;

    // Every label wrapped to the label column, in bold for the answer the
    // map shows; rows as tall as their label needs and at least a plain
    // row; the non-answers set apart by a gap. Labels go a size smaller
    // when the rows would not fit; where labels wrapped to several lines
    // take room, the plain rows give it up, down to one line each.
    constexpr float NON_ANSWER_GAP = 0.6f;
    const auto starts_gap = [&q](std::size_t s) {
        return s > 0 && non_answer(q.answers[s].label) != nullptr &&
               non_answer(q.answers[s - 1].label) == nullptr;
    };
    int gaps = 0;
    for (std::size_t s = 0; s < q.answer_count; ++s) gaps += starts_gap(s);
    const int available = body.bottom - body.top;
    // The plain row: up to 34 pixels, as far as the space allows.
    const float widest_plain =
        std::min(34.0f * k.spacing,
                 static_cast<float>(available) / (static_cast<float>(q.answer_count) +
                                                  NON_ANSWER_GAP * static_cast<float>(gaps)));

    std::vector<TextStyle> label_styles;
    std::vector<std::vector<std::string>> labels;
    std::vector<int> needs;
    float plain = widest_plain;
    int line = 0;
    const auto rows_height = [&](float p) {
        int h = gaps * static_cast<int>(p * NON_ANSWER_GAP);
        for (const int n : needs) h += std::max(static_cast<int>(p), n);
        return h;
    };
    for (const TextStyle style : {k.text, k.small}) {
        label_styles.clear();
        labels.clear();
        needs.clear();
        line = line_metrics(style).line_height;
        for (std::size_t s = 0; s < q.answer_count; ++s) {
            const bool bold = on_map(q.answers[s].code);
            label_styles.push_back(bold ? TextStyle{Face::bold, style.size} : style);
            labels.push_back(wrap(q.answers[s].label, label_styles.back(), label_width));
            needs.push_back(static_cast<int>(labels.back().size()) * line + k.px(4));
        }
        const float least = static_cast<float>(line + k.px(4));
        plain = widest_plain;
        while (rows_height(plain) > available && plain - 1.0f >= least) plain -= 1.0f;
        if (rows_height(plain) <= available) break;
    }
    const int bar_height = std::clamp(static_cast<int>(plain * 0.62f), k.px(8), k.px(20));
    const int gap = static_cast<int>(plain * NON_ANSWER_GAP);
    std::vector<int> row_height;
    for (const int n : needs) row_height.push_back(std::max(static_cast<int>(plain), n));
    const int rows_bottom = body.top + rows_height(plain);

    // The axis: a step of 5, 10, 20, 25 or 50 points, at most about five
    // ticks, and no more than their labels leave room for side by side.
    double peak = 0;
    for (std::size_t s = 0; s < q.answer_count; ++s) {
        peak = std::max(peak, 100.0 * counts.answers[s].state / base);
    }
    const int most_ticks = ticks_that_fit(k, bar_width);
    const auto ticks = [peak](int step) {
        return std::max(1, static_cast<int>(std::ceil(peak / step - 1e-9))) + 1;
    };
    int step = 50;
    for (const int s : {5, 10, 20, 25}) {
        if (peak <= s * 4.5 && ticks(s) <= most_ticks) {
            step = s;
            break;
        }
    }
    const int limit = step * (ticks(step) - 1);

    // The axis under the rows; rows that did not fit push it down, so that
    // the picture is made taller rather than the ticks drawn over them.
    const int bars_bottom = std::max(std::min(body.bottom, rows_bottom + k.px(4)), rows_bottom);
    // A base too small for shares gets its counts alone: no bars, no axis.
    const bool shares = base_flag(base, base_thresholds) != BaseFlag::too_small;
    if (shares) {
        for (int t = 0; t <= limit; t += step) {
            add_tick(placer, k,
                     left +
                         static_cast<int>(std::lround(static_cast<double>(bar_width) * t / limit)),
                     body.top, bars_bottom, std::to_string(t) + "%", true);
        }
        placer.rect(ChartPart::axis, ChartGroup::none, 0, -1, left, bars_bottom, bar_width + 1,
                    std::max(1, k.px(1)), AXIS);
    }

    int top = body.top;
    for (std::size_t s = 0; s < q.answer_count; ++s) {
        const AnswerEntry& a = q.answers[s];
        const NonAnswer* grey = non_answer(a.label);
        if (starts_gap(s)) top += gap;
        const int mid = top + row_height[s] / 2;
        const int slot = static_cast<int>(s);
        const std::uint32_t n = counts.answers[s].state;

        const int w = shares ? static_cast<int>(std::lround(static_cast<double>(bar_width) * n /
                                                            base * 100.0 / limit))
                             : 0;
        if (w > 0) {
            placer.rect(ChartPart::bar, ChartGroup::state, 0, slot, left, mid - bar_height / 2, w,
                        bar_height, grey != nullptr ? grey->colour : ANSWER_BLUE);
        }
        const LineMetrics vm = line_metrics(k.text);
        placer.add(ChartPart::answer_value, ChartGroup::state, 0, slot,
                   shares ? format_count(n) + " (" + share_one_decimal(n, base) + ")"
                          : format_count(n),
                   k.text, grey != nullptr ? MUTED : INK, left + k.px(6) + w,
                   mid - (vm.ascent + vm.descent) / 2);

        // The label right-aligned against the bars, its lines centred on
        // the bar.
        const LineMetrics lm = line_metrics(label_styles[s]);
        int label_top = mid - (static_cast<int>(labels[s].size()) * line) / 2 +
                        (line - lm.ascent - lm.descent) / 2;
        for (const std::string& text : labels[s]) {
            placer.add_right(ChartPart::answer_label, ChartGroup::state, 0, slot, text,
                             label_styles[s], grey != nullptr ? MUTED : INK, left - k.px(10),
                             label_top);
            label_top += line;
        }
        top += row_height[s];
    }
    // On the line of the axis ticks, under the labels.
    if (!selected.empty()) {
        placer.add(ChartPart::note, ChartGroup::none, 0, -1,
                   selected.size() == 1 ? "In bold: the answer on the map"
                                        : "In bold: the answers on the map, together",
                   k.small, MUTED, margin, bars_bottom + k.px(4));
    }
}

// ---- Charts 2 and 3: 100% bars per row, with a legend

struct StackRow {
    ChartGroup group;
    int key;
    std::string label;
    bool heading; // a group heading: no bar
    bool bold;
    std::array<std::uint32_t, MAX_ANSWERS> counts;
    float gap_before; // in rows
};

// The widest word of the question's answer labels in `style`.
int widest_word(const QuestionEntry& q, TextStyle style) {
    int widest = 0;
    for (std::size_t s = 0; s < q.answer_count; ++s) {
        const std::string_view label = q.answers[s].label;
        for (std::size_t at = 0; at < label.size();) {
            const std::size_t end = std::min(label.find(' ', at), label.size());
            widest = std::max(widest, text_width(style, label.substr(at, end - at)));
            at = end + 1;
        }
    }
    return widest;
}

// The legend in the larger text when it fits the height and breaks no
// word, else in the smaller.
void layout_legend(Placer& placer, const Look& k, const QuestionEntry& q,
                   const std::array<Rgb, MAX_ANSWERS>& colours, int left, int top, int right,
                   int bottom) {
    for (const TextStyle style : {k.text, k.small}) {
        const LineMetrics m = line_metrics(style);
        const int box = m.ascent - 1;
        const int line = m.line_height;
        const int text_width_max = right - left - box - k.px(6);
        std::vector<std::vector<std::string>> entries;
        int needed = 0;
        for (std::size_t s = 0; s < q.answer_count; ++s) {
            entries.push_back(wrap(q.answers[s].label, style, text_width_max));
            needed += static_cast<int>(entries.back().size()) * line + k.px(5);
        }
        const bool fits = top + needed <= bottom && widest_word(q, style) <= text_width_max;
        if (!fits && style.size != k.small.size) continue;
        int y = top;
        for (std::size_t s = 0; s < q.answer_count; ++s) {
            const int slot = static_cast<int>(s);
            placer.rect(ChartPart::legend_swatch, ChartGroup::none, 0, slot, left, y + k.px(2), box,
                        box, colours[s]);
            int ly = y;
            const Rgb ink = non_answer(q.answers[s].label) != nullptr ? MUTED : INK;
            for (const std::string& text : entries[s]) {
                placer.add(ChartPart::legend_label, ChartGroup::none, 0, slot, text, style, ink,
                           left + box + k.px(6), ly);
                ly += line;
            }
            y = ly + k.px(5);
        }
        return;
    }
}

void layout_stacked(Placer& placer, const Look& k, const QuestionCounts& counts,
                    const std::vector<StackRow>& rows, Body body, int width) {
    const QuestionEntry& q = question_table[counts.question];
    const std::array<Rgb, MAX_ANSWERS> colours = answer_colours(q);

    // The legend takes 140 pixels of the full chart, less of a narrower
    // one, its labels wrapped to it; never so little that a word of a label
    // has to be broken, where the full chart's 140 hold it.
    const int label_width = k.px(100);
    const int swatch = line_metrics(k.small).ascent - 1 + k.px(6);
    const int legend_width =
        std::clamp(std::max(width * 140 / CHART_WIDTH, widest_word(q, k.small) + swatch), k.px(100),
                   k.px(140));
    const int count_space = k.px(80); // "n=5,000", its mark and a gap on each side
    const int margin = k.margin();
    const int left = margin + label_width + k.px(8);
    const int legend_left = width - margin - legend_width;
    const int right = legend_left - count_space;
    const int bar_width = right - left;

    // The rows' bases and marks; a line under the axis explains the marks
    // that occur.
    std::vector<std::uint32_t> row_n;
    bool any_small = false, any_too_small = false;
    for (const StackRow& r : rows) {
        std::uint32_t n = 0;
        for (std::size_t s = 0; s < q.answer_count; ++s) n += r.counts[s];
        row_n.push_back(n);
        if (r.heading || n == 0) continue;
        const BaseFlag f = base_flag(n, base_thresholds);
        any_small |= f == BaseFlag::small;
        any_too_small |= f == BaseFlag::too_small;
    }
    const LineMetrics sm = line_metrics(k.small);
    if (any_small || any_too_small) body.bottom -= sm.line_height;

    float slots = 0;
    for (const StackRow& r : rows) slots += 1.0f + r.gap_before;
    // Never so tight that a row's label runs into the next: rows that do
    // not fit at a line each run past the body, and the picture is made
    // taller for them (layout_chart).
    const float least_slot = static_cast<float>(line_metrics(k.text_bold).line_height);
    const float slot =
        std::max(least_slot,
                 std::min(28.0f * k.spacing, static_cast<float>(body.bottom - body.top) / slots));
    const int bar_height = std::clamp(static_cast<int>(slot * 0.72f), k.px(8), k.px(20));

    float y = static_cast<float>(body.top);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const StackRow& r = rows[i];
        y += r.gap_before * slot;
        const int mid = static_cast<int>(y + slot / 2);
        y += slot;
        const TextStyle label_style = r.bold || r.heading ? k.text_bold : k.text;
        const LineMetrics lm = line_metrics(label_style);
        const int text_top = mid - (lm.ascent + lm.descent) / 2;
        if (r.heading) {
            placer.add(ChartPart::group_heading, r.group, 0, -1, r.label, label_style, INK, margin,
                       text_top);
            continue;
        }
        placer.add_right(ChartPart::row_label, r.group, r.key, -1, r.label, label_style, INK,
                         left - k.px(8), text_top);
        const std::uint32_t n = row_n[i];
        const int small_top = mid - (sm.ascent + sm.descent) / 2;
        const int count_width =
            placer.add(ChartPart::row_count, r.group, r.key, -1, "n=" + format_count(n), k.small,
                       MUTED, right + k.px(6), small_top);
        if (n == 0) {
            placer.add(ChartPart::row_empty, r.group, r.key, -1, "no respondents", k.small, MUTED,
                       left + k.px(4), small_top);
            continue;
        }
        const BaseFlag flag = base_flag(n, base_thresholds);
        if (flag != BaseFlag::none) {
            const bool too_small = flag == BaseFlag::too_small;
            placer.add(ChartPart::row_mark, r.group, r.key, -1,
                       std::string(too_small ? TOO_SMALL_MARK : SMALL_MARK), k.small,
                       too_small ? TOO_SMALL_INK : INK, right + k.px(6 + 4) + count_width,
                       small_top);
        }
        if (flag == BaseFlag::too_small) {
            placer.add(ChartPart::row_too_small, r.group, r.key, -1, "too few for shares", k.small,
                       MUTED, left + k.px(4), small_top);
            continue;
        }
        // Segment edges from the running total, so the parts always fill
        // the bar exactly.
        std::uint32_t before = 0;
        for (std::size_t s = 0; s < q.answer_count; ++s) {
            const std::uint32_t c = r.counts[s];
            if (c == 0) continue;
            const int x0 =
                left + static_cast<int>(std::lround(static_cast<double>(bar_width) * before / n));
            before += c;
            const int x1 =
                left + static_cast<int>(std::lround(static_cast<double>(bar_width) * before / n));
            const int slot_index = static_cast<int>(s);
            placer.rect(ChartPart::segment, r.group, r.key, slot_index, x0, mid - bar_height / 2,
                        x1 - x0, bar_height, colours[s]);
            std::string share = share_whole(c, n);
            if (x1 - x0 >= text_width(k.small, share) + k.px(6)) {
                placer.add_centred(ChartPart::segment_share, r.group, r.key, slot_index,
                                   std::move(share), k.small, ink_on(colours[s]), (x0 + x1) / 2,
                                   small_top);
            }
        }
    }
    const int bars_bottom = static_cast<int>(y) + k.px(2);
    const int step = ticks_that_fit(k, bar_width) >= 5 ? 25 : 50;
    for (int t = 0; t <= 100; t += step) {
        add_tick(placer, k, left + bar_width * t / 100, body.top, bars_bottom,
                 std::to_string(t) + "%", false);
    }
    placer.rect(ChartPart::axis, ChartGroup::none, 0, -1, left, bars_bottom, bar_width + 1,
                std::max(1, k.px(1)), AXIS);
    if (any_small || any_too_small) {
        const int note_top = bars_bottom + k.axis_space() + k.px(2);
        int x = margin;
        const auto explain = [&](std::string_view mark, Rgb ink, const std::string& text) {
            x += placer.add(ChartPart::mark_note, ChartGroup::none, 0, -1, std::string(mark),
                            k.small, ink, x, note_top);
            x += placer.add(ChartPart::mark_note, ChartGroup::none, 0, -1, text, k.small, MUTED,
                            x + k.px(4), note_top) +
                 k.px(4 + 14);
        };
        if (any_small) {
            explain(SMALL_MARK, INK,
                    "n under " + std::to_string(base_thresholds.small_base) +
                        ": small base, read with care");
        }
        if (any_too_small) {
            explain(TOO_SMALL_MARK, TOO_SMALL_INK,
                    "n under " + std::to_string(base_thresholds.min_base) + ": too few for shares");
        }
    }
    layout_legend(placer, k, q, colours, legend_left, body.top, width - margin,
                  body.bottom + k.axis_space());
}

StackRow row_of(const QuestionCounts& counts, ChartGroup group, int key, std::string label,
                std::uint32_t (*count)(const AnswerCounts&, int), float gap_before = 0,
                bool bold = false) {
    StackRow r{group, key, std::move(label), false, bold, {}, gap_before};
    for (std::size_t s = 0; s < counts.answer_count; ++s)
        r.counts[s] = count(counts.answers[s], key);
    return r;
}

// A row of respondents the other rows leave out (no district, gender or
// birth year not stated), kept only when there are any, so the rows add up
// to the state.
void add_if_any(std::vector<StackRow>& rows, StackRow row) {
    std::uint32_t n = 0;
    for (std::uint32_t c : row.counts) n += c;
    if (n > 0) rows.push_back(std::move(row));
}

std::vector<StackRow> district_rows(const QuestionCounts& counts) {
    std::vector<StackRow> rows;
    rows.push_back(row_of(
        counts, ChartGroup::state, 0, "Statewide",
        [](const AnswerCounts& a, int) { return a.state; }, 0, true));
    const auto in_district = [](const AnswerCounts& a, int d) { return a.district[d]; };
    for (int d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
        rows.push_back(row_of(counts, ChartGroup::district, d, district_table[d].name, in_district,
                              d == FIRST_DISTRICT ? 0.5f : 0.0f));
    }
    // Respondents of an unknown county count statewide but in no district.
    add_if_any(rows, row_of(counts, ChartGroup::district, 0, NO_DISTRICT, in_district));
    return rows;
}

std::vector<StackRow> demographic_rows(const QuestionCounts& counts) {
    std::vector<StackRow> rows;
    const auto gender = [](const AnswerCounts& a, int k) { return a.gender[k]; };
    rows.push_back(StackRow{ChartGroup::gender, 0, "Gender", true, true, {}, 0});
    for (std::size_t g = 0; g < std::size(GENDER_ITEMS); ++g) {
        rows.push_back(
            row_of(counts, ChartGroup::gender, static_cast<int>(g), GENDER_ITEMS[g].label, gender));
    }
    add_if_any(rows, row_of(counts, ChartGroup::gender, static_cast<int>(GENDER_CLASSES - 1),
                            NOT_STATED, gender));
    const auto year = [](const AnswerCounts& a, int k) { return a.birth_year[k]; };
    rows.push_back(StackRow{ChartGroup::birth_year, 0, "Birth year", true, true, {}, 0.4f});
    for (std::size_t b = 0; b < BIRTH_YEAR_CLASSES.size(); ++b) {
        rows.push_back(row_of(counts, ChartGroup::birth_year, static_cast<int>(b),
                              BIRTH_YEAR_CLASSES[b].label, year));
    }
    add_if_any(rows, row_of(counts, ChartGroup::birth_year, static_cast<int>(BIRTH_YEAR_ROWS - 1),
                            NOT_STATED, year));
    return rows;
}

// Where the content of a layout ends.
int content_bottom(const ChartLayout& layout) {
    int bottom = 0;
    for (const ChartText& t : layout.texts) bottom = std::max(bottom, t.top + t.height);
    for (const ChartRect& r : layout.rects) bottom = std::max(bottom, r.y + r.h);
    return bottom;
}

// A picture whose content ends early (few answers, the empty picture) is
// cut below it, so it covers no more of the map than it needs to.
void fit_height(ChartLayout& layout, const Look& k) {
    layout.height = std::min(layout.height, content_bottom(layout) + k.margin());
}

ChartLayout layout_at(ChartKind kind, const QuestionCounts& counts, const SelectionFilter& filter,
                      const AnswerGroups& groups, std::uint32_t stored_records, const Look& k,
                      int width, int height) {
    ChartLayout layout;
    layout.width = width;
    layout.height = height;
    layout.background = BACKGROUND;
    if (counts.question >= QUESTION_COUNT) return layout;
    Placer placer(layout);
    const Body body =
        add_header(placer, k, kind, counts, filter, groups, layout.width, layout.height);
    if (base_of(counts) == 0) {
        add_no_respondents(placer, k, counts, stored_records, body, layout.width);
        return layout;
    }
    switch (kind) {
    case ChartKind::statewide:
        layout_statewide(placer, k, counts, filter, groups, body, layout.width);
        break;
    case ChartKind::districts:
        layout_stacked(placer, k, counts, district_rows(counts), body, layout.width);
        break;
    case ChartKind::demographics:
        layout_stacked(placer, k, counts, demographic_rows(counts), body, layout.width);
        break;
    }
    return layout;
}

} // namespace

std::string format_count(std::uint32_t n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

ChartFrame chart_frame_for(int area_width, int area_height, float scale) {
    if (!(scale >= 1.0f)) scale = 1.0f;
    const auto at = [scale](float pixels) { return static_cast<int>(std::lround(pixels * scale)); };
    ChartFrame f{};
    f.scale = scale;
    f.width = std::clamp(static_cast<int>(std::lround(area_width * CHART_AREA_WIDTH)),
                         at(CHART_LEAST_WIDTH), at(CHART_WIDTH));
    f.height = std::clamp(static_cast<int>(std::lround(area_height * CHART_AREA_HEIGHT)),
                          at(CHART_LEAST_HEIGHT), at(CHART_HEIGHT));
    // Content needing more height gets it up to the full chart's, even in
    // an area lower than that: text that reads beats a chart that fits.
    f.max_height = std::max(f.height, at(CHART_HEIGHT));
    return f;
}

ChartLayout layout_chart(ChartKind kind, const QuestionCounts& counts,
                         const SelectionFilter& filter, const AnswerGroups& groups,
                         std::uint32_t stored_records, const ChartFrame& frame) {
    const Look k = look_for(frame);
    int height = frame.height;
    ChartLayout layout =
        layout_at(kind, counts, filter, groups, stored_records, k, frame.width, height);
    // Content that runs past the height asked for (long labels wrapped to a
    // narrow column) gets more, as far as allowed: the overrun and the axis
    // space under the rows, a few times, as rows given more room grow too.
    for (int tries = 0; tries < 4 && height < frame.max_height; ++tries) {
        const int overrun = content_bottom(layout) + k.margin() - height;
        if (overrun <= 0) break;
        height = std::min(frame.max_height, height + overrun + k.axis_space());
        layout = layout_at(kind, counts, filter, groups, stored_records, k, frame.width, height);
    }
    fit_height(layout, k);
    return layout;
}

bool paint_chart(const ChartLayout& layout, ImageBuffer& image) {
    image_alloc(layout.width, layout.height, 3, image);
    if (image.pixels == nullptr) return false;
    fill_rect(image, 0, 0, layout.width, layout.height, layout.background);
    for (const ChartRect& r : layout.rects) fill_rect(image, r.x, r.y, r.w, r.h, r.colour);
    for (const ChartText& t : layout.texts)
        draw_text(image, t.style, t.x, t.baseline, t.colour, t.text);
    return true;
}

bool draw_chart(std::size_t question, unsigned chart, const SelectionFilter& filter,
                const AnswerGroups& groups, ImageBuffer& image, std::string* error,
                const ChartFrame& frame) {
    image = {};
    if (question >= QUESTION_COUNT || chart < 1 || chart > CHART_KINDS) {
        if (error != nullptr) *error = "no such chart";
        return false;
    }
    if (!load_fonts(error)) return false;
    QuestionCounts counts{};
    count_question(question, filter, groups, counts);
    const ChartLayout layout = layout_chart(static_cast<ChartKind>(chart), counts, filter, groups,
                                            record_store.record_count, frame);
    if (!paint_chart(layout, image)) {
        if (error != nullptr) *error = "out of memory for the chart picture";
        return false;
    }
    return true;
}

} // namespace quorbel
