// Map > Compare through the panels on the headless window system: group A
// is the selection, group B what the Demographics panel chooses while
// comparing; the columns, the read-out, the legend and Export Table.. show
// the two against each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scene/legend.h"
#include "shell/menu.h"
#include "survey/catalogue.h"
#include "tally/compare.h"
#include "tally/table.h"
#include "tests/panels/panels_support.h"
#include "view/readout.h"

namespace quorbel {
namespace {

using namespace test;

// Group sizes by the base rule, recounted: who meets the gender criterion
// and answered Q3, and of them who played weekly or monthly.
struct Group {
    std::uint32_t count = 0, base = 0;
};
Group recount_group(std::uint32_t gender) {
    Group g;
    for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
        const RespondentRecord& r = record_store.records[i];
        if (read_field(r, Field::GEND) != gender) continue;
        const std::uint32_t q3 = read_field(r, Field::Q3);
        bool answered = false;
        for (std::size_t s = 0; s < question_table[2].answer_count; ++s)
            answered |= question_table[2].answers[s].code == q3;
        if (!answered) continue;
        ++g.base;
        g.count += q3 == 1 || q3 == 2 ? 1 : 0;
    }
    return g;
}

TEST(CompareMode, ThePanelChoosesGroupBWhileTheColumnsShowTheDifference) {
    start_viewer(64, 48);
    ASSERT_TRUE(load_sample());
    current_question = 2;
    show_question(question_panel);
    choose(question_panel, IDC_ANSWER, "At least monthly (weekly or monthly)");
    choose(demographics_panel, 1020, "Male");

    headless::menu_command(CMD_COMPARE);
    ASSERT_TRUE(compare_state.on);
    EXPECT_EQ(height_mode, HeightMode::difference);
    ASSERT_TRUE(headless::open_menu("Map"));
    EXPECT_TRUE(ws_is_menu_item_checked(headless::menu_popup("Map"), CMD_COMPARE));
    EXPECT_EQ(combo_selection(demographics_panel, 1020),
              item_index(demographics_panel, 1020, "Male"))
        << "B starts as A";
    choose(demographics_panel, 1020, "Female");
    EXPECT_EQ(read_field(selection_filter, Field::GEND), 1u) << "A keeps its criterion";
    EXPECT_EQ(read_field(compare_state.b_filter, Field::GEND), 2u);
    EXPECT_TRUE(counts_agree()) << "the map's own counts are A's";

    const Group men = recount_group(1), women = recount_group(2);
    ASSERT_GT(men.base, 0u);
    ASSERT_GT(women.base, 0u);
    EXPECT_EQ(comparison.state.a.count, men.count);
    EXPECT_EQ(comparison.state.a.base, men.base);
    EXPECT_EQ(comparison.state.b.count, women.count);
    EXPECT_EQ(comparison.state.b.base, women.base);

    // What the user reads: the selection line, a county's line and the
    // legend.
    const std::string selection = ws_get_status_text(STATUS_SELECTION_FIELD);
    EXPECT_EQ(selection.rfind("Comparing Q3 = At least monthly (weekly or monthly) of A: Gender = "
                              "Male with B: Gender = Female | ",
                              0),
              0u)
        << selection;
    EXPECT_NE(selection.find("Heights: difference of shares, A - B; statewide "), std::string::npos)
        << selection;
    unsigned harris = 0;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
        if (std::string(county_table[row].name) == "Harris") harris = row;
    ASSERT_NE(harris, 0u);
    const std::string county = county_readout(harris);
    EXPECT_EQ(county.rfind("Harris, Houston district: A ", 0), 0u) << county;
    EXPECT_NE(county.find(" points, 95 % range "), std::string::npos) << county;
    EXPECT_EQ(legend_text(height_legend).title,
              "Column height: difference of shares, A - B (points)");

    // Export Table.. writes the comparison's table.
    const std::string path = temp_folder() + "/compared.csv";
    headless::script_file_choice(path);
    headless::menu_command(CMD_EXPORT_TABLE);
    EXPECT_EQ(read_file(path), comparison_table_csv(comparison));

    // Default Demographics while comparing takes B's criteria, not A's.
    headless::menu_command(CMD_DEFAULT_DEMOGRAPHICS);
    EXPECT_EQ(read_field(compare_state.b_filter, Field::GEND), 0u);
    EXPECT_EQ(read_field(selection_filter, Field::GEND), 1u);
    EXPECT_EQ(combo_selection(demographics_panel, 1020), 0);

    // Compare off: the panel is A's again and the heights what they were.
    headless::menu_command(CMD_COMPARE);
    EXPECT_FALSE(compare_state.on);
    EXPECT_EQ(height_mode, HeightMode::count);
    EXPECT_EQ(combo_selection(demographics_panel, 1020),
              item_index(demographics_panel, 1020, "Male"));
    // A column height of one group's own ends a comparison too.
    headless::menu_command(CMD_COMPARE);
    headless::menu_command(CMD_HEIGHT_BY_SHARE);
    EXPECT_FALSE(compare_state.on);
    EXPECT_EQ(height_mode, HeightMode::share_of_base);
    EXPECT_TRUE(counts_agree());
}

} // namespace
} // namespace quorbel
