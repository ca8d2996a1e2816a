// The Demographics panel on the headless window system: its combos and
// codes, criteria combining and coming off again, the codes that differ from
// the usual 8 and 9, Default Demographics, hiding, and the notifications it
// ignores.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "panels/demographics_panel.h"
#include "shell/menu.h"
#include "survey/answer_groups.h"
#include "tests/panels/panels_support.h"

namespace quorbel {
namespace {

using namespace test;

// The values a field's records hold in the test store: every code an item
// offers, and what no item offers (0, birth-year code 1, the all-ones value
// of a missing answer).
std::vector<std::uint32_t> values_of(const DemographicCombo& combo) {
    std::vector<std::uint32_t> v{0, field_mask(combo.field)};
    if (combo.field == Field::Q72) v.push_back(1);
    for (const DemographicItem& item : combo.items) v.push_back(item.code);
    return v;
}

// A store in which every demographic value occurs, drawn independently per
// field and spread over the counties, so criteria of several combos meet;
// Q1 is 1 in about two records of three.
void fill_store(std::uint32_t n) {
    // The fixed seed gives the same records on every run, and so does taking remainders of rng()
    // directly: the standard fixes mt19937's sequence but not how its distributions turn it into
    // values. A count that comes out wrong can therefore be reproduced.
    std::mt19937 rng(7);
    record_store.record_count = n;
    for (std::uint32_t i = 0; i < n; ++i) {
        RespondentRecord& r = record_store.records[i];
        // Earlier tests in the same process may have left other values in this slot. Clearing it
        // first leaves every field not stored below at zero.
        r = {};
        // The remainder runs from 0 to LAST_COUNTY - 1, so adding 1 gives counties 1 to
        // LAST_COUNTY and never 0.
        store_field(r, Field::Q67, 1 + rng() % LAST_COUNTY);
        store_field(r, Field::Q1, rng() % 3 == 2 ? 2 : 1);
        for (const DemographicCombo& c : DEMOGRAPHIC_COMBOS) {
            const std::vector<std::uint32_t> v = values_of(c);
            // The list holds at least 0 and the field's mask, so the remainder is never taken by
            // zero.
            store_field(r, c.field, v[rng() % v.size()]);
        }
    }
}

// The filter words that hold the demographic criteria; words 0 to 15 are compared separately where
// the question's part matters. Three zeros mean that no field is held to a single code. A range
// does not show here, because it is kept in selection_groups, so tests with ranges look there as
// well.
std::vector<std::uint32_t> demographic_words() {
    return {selection_filter.words[16], selection_filter.words[17], selection_filter.words[18]};
}

// Each test starts from a fresh viewer with 3000 generated records, Q1's first answer as the
// question criterion and no demographic criterion. Tests that need other records overwrite the
// store themselves and must then cause a recount before they read state_total.
class Demographics : public ::testing::Test {
  protected:
    void SetUp() override {
        start_viewer(64, 48);
        fill_store(3000);
        // fill_store writes straight into the record store, which the counters do not notice.
        // Without this rebuild, state_total would still describe the records from before, and
        // tests that read it ahead of their first choice would compare against the wrong number.
        headless::menu_command(CMD_REBUILD_SCENE);
        panel = demographics_panel;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null panel.
        ASSERT_NE(panel, nullptr);
    }
    Window panel = nullptr;
};

TEST_F(Demographics, EveryComboStartsAtAllWithItsItemsAndBirthYearHasTheFocus) {
    EXPECT_TRUE(ws_is_window_visible(panel));
    EXPECT_EQ(headless::dialog_template(panel)->placement, DialogPlacement::dock_left);
    for (const DemographicCombo& c : DEMOGRAPHIC_COMBOS) {
        // "All", the field's answers, then the groups offered for it.
        const std::vector<std::string> items = combo_items(panel, c.combo_id);
        const std::span<const OfferedGroup> groups = demographic_groups(c.field);
        // This has to be an ASSERT, since the loops below index into items by these sizes. A field
        // with 6 answers and 2 groups has 9 items: "All" at 0, the answers at 1 to 6 and the
        // groups at 7 and 8.
        ASSERT_EQ(items.size(), c.items.size() + 1 + groups.size()) << c.caption;
        EXPECT_EQ(items[0], "All") << c.caption;
        for (std::size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(items[i + 1], c.items[i].label);
        for (std::size_t g = 0; g < groups.size(); ++g)
            EXPECT_EQ(items[1 + c.items.size() + g], groups[g].label) << c.caption;
        EXPECT_EQ(combo_selection(panel, c.combo_id), 0) << c.caption;
        EXPECT_EQ(headless::control(panel, c.caption_id)->text, c.caption);
    }
    // The Question panel, made after it, takes the focus at start-up; a
    // panel made on its own shows where fill_demographic_combos puts it.
    Window other =
        ws_create_dialog(DEMOGRAPHICS_PANEL_TEMPLATE, ws_main_window(), demographics_panel_proc, 0);
    EXPECT_EQ(ws_get_focus(), ws_get_dlg_item(other, 1019));
    ws_destroy_window(other);
    // Neither filling the combos at start-up nor making a second panel may set a criterion.
    EXPECT_EQ(demographic_words(), (std::vector<std::uint32_t>{0, 0, 0}));
}

#if defined(_WIN32)
// Dialog 101 on Windows as given: its size, the groups, and each caption and
// combo at its place (the layout GTK's taller combos need is Linux's alone).
TEST_F(Demographics, WindowsTemplateHasTheGivenNumbers) {
    const DialogTemplate* t = headless::dialog_template(panel);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rect.x, 10);
    EXPECT_EQ(t->rect.y, 10);
    EXPECT_EQ(t->rect.cx, 162);
    EXPECT_EQ(t->rect.cy, 302);
    // The boxes are listed from top to bottom, not by id, so 1000 comes third. Each starts 5 units
    // below the end of the one above: the first ends at 7 + 97 = 104 and the second begins at 109.
    const struct {
        int id;
        DialogRect rect;
    } groups[] = {{1001, {7, 7, 148, 97}},
                  {1002, {7, 109, 148, 58}},
                  {1000, {7, 172, 148, 58}},
                  {1003, {7, 235, 148, 60}}};
    for (const auto& g : groups) {
        const auto c = headless::control(panel, g.id);
        ASSERT_TRUE(c) << g.id;
        EXPECT_EQ(c->rect.x, g.rect.x) << g.id;
        EXPECT_EQ(c->rect.y, g.rect.y) << g.id;
        EXPECT_EQ(c->rect.cx, g.rect.cx) << g.id;
        EXPECT_EQ(c->rect.cy, g.rect.cy) << g.id;
    }
    // Caption y and drop height of each row, from Birth year to Income.
    const std::int16_t caption_y[] = {20,  33,  46,  59,  72,  85,  122, 135,
                                      148, 185, 198, 211, 248, 261, 274};
    const std::int16_t drop[] = {77, 45, 88, 88, 81, 68, 83, 56, 57, 76, 56, 84, 81, 156, 117};
    // Row n pairs caption 1004 + n with combo 1019 + n, so the last row, 14, is caption 1018 and
    // combo 1033. Rows are 13 units apart within a group box, and the first row of a box lies 13
    // units below the box's top, as in 7 + 13 = 20.
    for (int row = 0; row < 15; ++row) {
        const auto caption = headless::control(panel, 1004 + row);
        const auto combo = headless::control(panel, 1019 + row);
        ASSERT_TRUE(caption && combo) << row;
        EXPECT_EQ(caption->rect.x, 12) << row;
        EXPECT_EQ(caption->rect.y, caption_y[row]) << row;
        EXPECT_EQ(caption->rect.cx, 55) << row;
        EXPECT_EQ(caption->rect.cy, 8) << row;
        EXPECT_EQ(combo->rect.x, 67) << row;
        EXPECT_EQ(combo->rect.y, caption_y[row] + 1) << row << ": a unit below its caption";
        EXPECT_EQ(combo->rect.cx, 82) << row;
        EXPECT_EQ(combo->rect.cy, drop[row]) << row;
    }
}
#endif

TEST_F(Demographics, ItemsStoreTheirCodesIncludingTheOddOnes) {
    // One item to choose and the code it must store. The catches text names the mistake the row
    // would reveal and is printed when it fails.
    struct Case {
        int combo;
        const char* label;
        Field field;
        std::uint32_t code;
        const char* catches;
    };
    const Case cases[] = {
        {1019, "Refused", Field::Q72, 1999, "birth year's Refused cut or given 99"},
        {1019, "1900 - 1919", Field::Q72, 2, "birth-year items shifted onto code 1"},
        {1019, "1980 - present", Field::Q72, 6, "last birth-year band"},
        {1020, "Female", Field::GEND, 2, "Female stored as 1 or in the wrong field"},
        {1022, "0", Field::Q69, 1, "minor children not the import's codes 1 to 7"},
        {1022, "Refused", Field::Q69, 99, "minor children's Refused not 99"},
        {1023, "Don't know/Refused", Field::Q65, 9, "residency's joint answer"},
        {1029, "Don't know", Field::Q60, 3, "enrollment's Don't know given 8"},
        {1029, "Refused", Field::Q60, 4, "enrollment's Refused given 9"},
        {1032, "Don't know/Refused", Field::Q63, 15, "occupation's last item"},
        {1033, "Don't know", Field::Q74, 89, "income's Don't know given 98"},
        {1033, "Refused", Field::Q74, 99, "income's Refused"},
        {1028, "College (Community)", Field::Q59, 2, "student item in Q59"},
        {1024, "Occupied w/o payment", Field::Q66, 3, "homeownership item in Q66"},
    };
    for (const Case& c : cases) {
        choose(panel, c.combo, c.label);
        EXPECT_EQ(demographic_value(c.field), c.code) << c.catches;
        // A code that matches no record could pass the recount below with zero on both sides, so
        // somebody has to match.
        EXPECT_GT(state_total, 0u) << c.catches << ": nobody matched";
        EXPECT_TRUE(counts_agree()) << c.catches;
        // Index 0 is Q1: a demographic choice must leave the question's criterion alone and add
        // none to another question.
        EXPECT_EQ(question_criteria(), std::vector<std::size_t>{0}) << c.catches;
        // Taking the criterion off again lets the next case start from an empty filter; otherwise
        // the criteria would pile up and the matches dwindle.
        choose(panel, c.combo, "All");
        EXPECT_EQ(demographic_words(), (std::vector<std::uint32_t>{0, 0, 0})) << c.catches;
    }
}

TEST_F(Demographics, BirthYearCodeOneIsCountedOnlyUnderAll) {
    record_store.record_count = 0;
    const std::uint32_t years[] = {1, 1, 1, 2, 2, 6, 1999};
    for (std::uint32_t y : years) {
        // Takes the next free slot and counts it in one step. All seven records share a county and
        // Q1 = 1, so birth year alone decides which of them are counted.
        RespondentRecord& r = record_store.records[record_store.record_count++];
        r = {};
        store_field(r, Field::Q67, 10);
        store_field(r, Field::Q1, 1);
        store_field(r, Field::Q72, y);
    }
    // The combo already stands at "All", but choosing it again makes the panel recount, which is
    // how the seven new records reach state_total.
    choose(panel, 1019, "All");
    EXPECT_EQ(state_total, 7u);
    std::uint32_t offered = 0;
    for (const DemographicItem& item : BIRTH_YEAR_ITEMS) {
        choose(panel, 1019, item.label);
        offered += state_total;
        EXPECT_TRUE(counts_agree()) << item.label;
    }
    // Each item replaces the one before, so the totals add up without overlap: two records of code
    // 2, one of 6 and one of 1999 make 4. The three of code 1 belong to no item.
    EXPECT_EQ(offered, 4u) << "some item counts the records born up to 1900";
    // The ranges that reach back to the earliest classes take class 1 in:
    // born up to 1900 is born up to 1939.
    choose(panel, 1019, "Up to 1939");
    // Three records of code 1 and two of code 2.
    EXPECT_EQ(state_total, 5u);
    EXPECT_TRUE(counts_agree());
    choose(panel, 1019, "1940 - present");
    EXPECT_EQ(state_total, 1u) << "6 alone: Refused is no year";
}

TEST_F(Demographics, ARangeIsAGroupOfClassesThatCombinesWithTheOtherCriteria) {
    choose(panel, 1019, "1940 - 1979");
    choose(panel, 1020, "Female");
    choose(panel, 1033, "Under $30,000");
    // Code 4 is the single item "1940 - 1959" chosen further down, so the range is that class and
    // the next one.
    EXPECT_EQ(criterion_codes(selection_filter, selection_groups, Field::Q72),
              (std::vector<std::uint16_t>{4, 5}));
    EXPECT_EQ(criterion_codes(selection_filter, selection_groups, Field::Q74),
              (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(demographic_value(Field::Q72), 0u) << "a group leaves the filter's field free";
    EXPECT_GT(state_total, 0u);
    EXPECT_TRUE(counts_agree());
    // An answer of the field replaces its range; "All" takes it off.
    choose(panel, 1019, "1940 - 1959");
    EXPECT_EQ(demographic_value(Field::Q72), 4u);
    // There were two groups, birth year and income. The single answer went into the filter's own
    // field and its group had to go, or both would restrict birth year at once.
    EXPECT_EQ(selection_groups.size(), 1u) << "Income's range stays";
    EXPECT_TRUE(counts_agree());
    choose(panel, 1033, "All");
    EXPECT_TRUE(selection_groups.empty());
    EXPECT_TRUE(counts_agree());
    // Default Demographics takes ranges off too, and the panel shows "All".
    choose(panel, 1033, "$75,000 or more");
    headless::menu_command(CMD_DEFAULT_DEMOGRAPHICS);
    EXPECT_TRUE(selection_groups.empty());
    EXPECT_EQ(combo_selection(panel, 1033), 0);
    // Female and the birth-year answer were still set as single codes when the command ran, so it
    // has to clear the filter's words as well as the groups.
    EXPECT_EQ(demographic_words(), (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST_F(Demographics, CriteriaCombineAndAllTakesOneOff) {
    // Counts straight from the records, without the filter or the counters, so that it can serve
    // as an independent check. An argument of 0 means no criterion on that field, and Q1 == 1
    // stands for the question criterion in force from the start.
    const auto plain = [](int gender, int status) {
        std::uint32_t n = 0;
        for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
            const RespondentRecord& r = record_store.records[i];
            n += read_field(r, Field::Q1) == 1 &&
                 (gender == 0 || read_field(r, Field::GEND) == std::uint32_t(gender)) &&
                 (status == 0 || read_field(r, Field::Q62) == std::uint32_t(status));
        }
        return n;
    };
    const std::uint32_t q1_only = state_total;
    EXPECT_EQ(q1_only, plain(0, 0));
    choose(panel, 1020, "Female");
    EXPECT_EQ(state_total, plain(2, 0));
    choose(panel, 1031, "Retired");
    EXPECT_EQ(state_total, plain(2, 5)) << "Female and Retired must both hold";
    EXPECT_GT(state_total, 0u);
    // Strictly fewer than Female alone shows that the second criterion really narrowed the count.
    EXPECT_LT(state_total, plain(2, 0));
    EXPECT_TRUE(counts_agree());
    choose(panel, 1020, "All");
    EXPECT_EQ(state_total, plain(0, 5)) << "All in Gender must drop only that criterion";
    choose(panel, 1031, "All");
    EXPECT_EQ(state_total, q1_only) << "the earlier counts come back";
    EXPECT_TRUE(counts_agree());
}

TEST_F(Demographics, DefaultDemographicsResetsAHiddenPanelAndRecounts) {
    choose(panel, 1019, "Refused");
    choose(panel, 1027, "Spanish");
    choose(panel, 1033, "Don't know");
    // Moves the question off its starting answer, so that a reset reaching too far would show up
    // in the comparison of the question's words below.
    headless::choose_combo_item(question_panel, IDC_ANSWER, 1);
    const SelectionFilter before = selection_filter;
    headless::cancel_dialog(panel);
    ASSERT_FALSE(ws_is_window_visible(panel));

    // Cleared only after the choices above, which send notifications of their own; what is
    // recorded from here on comes from the command.
    headless::clear_messages();
    const int frames = headless::frames_presented();
    headless::menu_command(CMD_DEFAULT_DEMOGRAPHICS);
    EXPECT_FALSE(ws_is_window_visible(panel)) << "Default Demographics showed the panel";
    EXPECT_EQ(demographic_words(), (std::vector<std::uint32_t>{0, 0, 0}));
    // The first 16 words of 4 bytes each are the question's part. The words after them are left
    // out because the command is meant to change those.
    EXPECT_EQ(std::memcmp(selection_filter.words, before.words, 16 * 4), 0)
        << "the question criterion changed";
    for (const DemographicCombo& c : DEMOGRAPHIC_COMBOS)
        EXPECT_EQ(combo_selection(panel, c.combo_id), 0) << c.caption;
    // A notification would be handled like a user's choice, with a recount and a frame for each
    // combo.
    EXPECT_TRUE(headless::messages_to(panel, WM_COMMAND).empty())
        << "resetting the combos must not notify";
    EXPECT_EQ(headless::frames_presented(), frames + 1) << "the recount's frame, and no second";
    EXPECT_TRUE(counts_agree());

    headless::menu_command(CMD_SHOW_DEMOGRAPHICS_PANEL);
    EXPECT_TRUE(ws_is_window_visible(panel));
    for (const DemographicCombo& c : DEMOGRAPHIC_COMBOS)
        EXPECT_EQ(combo_selection(panel, c.combo_id), 0) << c.caption;
}

// With nothing to take off, the command could seem to have no work, yet it must still recount. The
// store is emptied and rebuilt to bring the total to 0, then refilled without a rebuild, so only
// the command's own recount can raise it.
TEST_F(Demographics, DefaultDemographicsWithNoCriteriaStillRecounts) {
    record_store.record_count = 0;
    headless::menu_command(CMD_REBUILD_SCENE);
    ASSERT_EQ(state_total, 0u);
    fill_store(300); // new records the counters have not seen yet
    headless::menu_command(CMD_DEFAULT_DEMOGRAPHICS);
    EXPECT_GT(state_total, 0u);
    EXPECT_TRUE(counts_agree());
}

TEST_F(Demographics, HidingKeepsTheCriteriaAndShowingBringsThePanelBackAsItWas) {
    choose(panel, 1021, "Widowed");
    choose(panel, 1030, "Some college");
    const SelectionFilter before = selection_filter;
    const std::uint32_t total = state_total;
    // The focus has to be inside the panel for the Esc key to be tried there.
    ws_set_focus(ws_get_dlg_item(panel, 1021));
    headless::key(VK_ESCAPE);
    EXPECT_TRUE(ws_is_window_visible(panel)) << "Esc in a combo's panel hides nothing";
    headless::cancel_dialog(panel); // its close box
    EXPECT_FALSE(ws_is_window_visible(panel));
    EXPECT_EQ(std::memcmp(&before, &selection_filter, sizeof before), 0);
    EXPECT_EQ(state_total, total);
    headless::menu_command(CMD_SHOW_DEMOGRAPHICS_PANEL);
    EXPECT_TRUE(ws_is_window_visible(panel));
    EXPECT_EQ(combo_selection(panel, 1021), item_index(panel, 1021, "Widowed"));
    EXPECT_EQ(combo_selection(panel, 1030), item_index(panel, 1030, "Some college"));
    headless::menu_command(CMD_SHOW_DEMOGRAPHICS_PANEL); // already shown: nothing changes
    EXPECT_TRUE(ws_is_window_visible(panel));
    EXPECT_EQ(std::memcmp(&before, &selection_filter, sizeof before), 0);
}

// The rows change one thing at a time: the first five send a real combo's id with a notification
// other than 1, the selection change, and the last two send 1 with ids just outside 1019 to 1033.
// The panel answers 1 for any notification from its combos, even one it does not act on, and 0 for
// other controls.
TEST_F(Demographics, NotificationsOtherThanSelectionChangeDoNothing) {
    struct Case {
        int id;
        unsigned notification;
        LResult handled;
        const char* catches;
    };
    const Case cases[] = {
        {1019, 7, 1, "acting when the list drops down"},
        {1020, 8, 1, "acting when the list closes up"},
        {1033, 3, 1, "acting when the combo takes the focus"},
        {1025, 9, 1, "acting on an end-of-selection notification"},
        {1029, 2, 1, "acting on a double click"},
        {1004, 0, 0, "a caption's id taken for a combo"},
        {1001, 0, 0, "a group box's id taken for a combo"},
        {1034, 1, 0, "an id past the last combo handled"},
        {1018, 1, 0, "an id before the first combo handled"},
    };
    for (const Case& c : cases) {
        // The shown selection differs from the filter, so acting on it would
        // change the criterion.
        if (find_demographic_combo(c.id) != nullptr) ws_combo_set_selection(panel, c.id, 1);
        const SelectionFilter before = selection_filter;
        EXPECT_EQ(ws_send_message(panel, WM_COMMAND, make_wparam(c.id, c.notification), 0),
                  c.handled)
            << c.catches;
        EXPECT_EQ(std::memcmp(&before, &selection_filter, sizeof before), 0) << c.catches;
        // Puts the combo back to "All", in step with the filter, which never changed.
        if (find_demographic_combo(c.id) != nullptr) ws_combo_set_selection(panel, c.id, 0);
    }
    EXPECT_EQ(ws_send_message(panel, WM_PAINT, 0, 0), 0);
}

TEST_F(Demographics, ShowingTheFilterSendsNothingAndDrawsNothing) {
    choose(panel, 1026, "No");
    // Writing to the filter directly leaves the combo showing "No" while the criterion is gone,
    // the mismatch that show_demographic_filter has to settle.
    store_field(selection_filter, Field::Q70, 0); // as Default Demographics leaves it
    store_field(selection_filter, Field::Q71, 0);
    headless::clear_messages();
    const int frames = headless::frames_presented();
    show_demographic_filter(panel);
    EXPECT_EQ(combo_selection(panel, 1026), 0);
    EXPECT_TRUE(headless::messages().empty());
    // Bringing the combos in line with the filter neither recounts nor draws; that is left to
    // whoever changed the filter.
    EXPECT_EQ(headless::frames_presented(), frames);
}

} // namespace
} // namespace quorbel
