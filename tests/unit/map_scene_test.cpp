// What the map takes from the records the console's readers build, and how
// it writes the text the files carry.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "config/conf_record.h"
#include "config_fixture.h"
#include "map/map_text.h"
#include "map/scene.h"
#include "rules/rules_state.h"
#include "rules_fixture.h"

namespace zuv {
namespace {

using testing::console_fixture;
using testing::load_text;
using testing::read_rules_text;

constexpr const char* sample_rules =
    "implicit drop\n"
    "drop destin APZ*\n"
    "pass circle 25 39d 45m, -105d\n"
    "# a comment line\n"
    "drop compass NW 39.75d, -105d\n"
    "pass rectangle 40d, -106d, 39.5d, -104.5d   # the Front Range\n"
    "pass sector 270d, 360d, 5 50\n"
    "drop sector 0d, 90d, 2\n"
    "implicit circle 1 10d, 10d\n"
    "pass digi * RELAY\n";

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions that
// return void. Without a configuration, scene_from gets a null pointer, and the sector rules then
// have no station.
map_scene scene_of(console_fixture& con, bool with_config) {
    if (with_config) {
        // The degrees:minutes:seconds position 39:44:30 is 39 + 44/60 + 30/3600 = 39.741667, and
        // -104:59:30 is -104.991667; call and ssid combine to N0CALL-7.
        EXPECT_EQ(load_text(con, "call n0call\nssid 7\nposition 39:44:30 -104:59:30\n"), 0);
    }
    EXPECT_EQ(read_rules_text(con, sample_rules), 0) << con.out.text;
    return scene_from(con.st().rules, with_config ? &con.st().config.conf : nullptr);
}

TEST(MapScene, EveryRuleWithItsNumberLineTextActionAndShape) {
    console_fixture con;
    const map_scene scene = scene_of(con, true);
    ASSERT_TRUE(scene.station);
    EXPECT_EQ(scene.station->call, "N0CALL-7");
    EXPECT_NEAR(scene.station->position.lat, 39.741667, 1e-5);
    EXPECT_NEAR(scene.station->position.lon, -104.991667, 1e-5);
    EXPECT_EQ(scene.implicit_action, map_action::drop);

    struct expected {
        int line;
        const char* type;
        const char* action;
        // Index 0 is std::monostate, which rules without a drawable place get, along with an
        // off_map reason. Indices 1 to 4 are circle, compass, rectangle and sector.
        std::size_t shape;  // the index of the alternative in rule_shape
        const char* off_map;
    };
    const expected want[] = {
        {2, "destin", "drop", 0, "no position"}, {3, "circle", "pass", 1, nullptr},
        {5, "compass", "drop", 2, nullptr},      {6, "rectangle", "pass", 3, nullptr},
        {7, "sector", "pass", 4, nullptr},       {8, "sector", "drop", 4, nullptr},
        {9, "circle", "?", 1, nullptr},          {10, "digi", "pass", 0, "no position"},
    };
    ASSERT_EQ(scene.rules.size(), std::size(want));
    for (std::size_t i = 0; i < scene.rules.size(); ++i) {
        const map_rule& r = scene.rules[i];
        SCOPED_TRACE("rule " + std::to_string(i + 1));
        EXPECT_EQ(r.number, static_cast<int>(i) + 1);
        EXPECT_EQ(r.line, want[i].line);
        EXPECT_STREQ(type_name(r.command), want[i].type);
        EXPECT_STREQ(action_name(r.action), want[i].action);
        EXPECT_EQ(r.shape.index(), want[i].shape);
        EXPECT_STREQ(r.off_map, want[i].off_map);
    }
    // The text is the whole source line as written, trailing comment and spaces included, without
    // its newline.
    EXPECT_EQ(scene.rules[3].text, "pass rectangle 40d, -106d, 39.5d, -104.5d   # the Front Range");

    const auto& circle = std::get<circle_shape>(scene.rules[1].shape);
    EXPECT_EQ(circle.radius_mi, 25);
    EXPECT_EQ(circle.centre.lat, 39.75);
    EXPECT_EQ(circle.centre.lon, -105);
    const auto& compass = std::get<compass_shape>(scene.rules[2].shape);
    EXPECT_STREQ(direction_name(compass.direction), "NW");
    EXPECT_EQ(direction_bearing(compass.direction), 315);
    const auto& rect = std::get<rectangle_shape>(scene.rules[3].shape);
    EXPECT_EQ(rect.corner1.lat, 40);
    EXPECT_EQ(rect.corner1.lon, -106);
    EXPECT_EQ(rect.corner2.lat, 39.5);
    EXPECT_EQ(rect.corner2.lon, -104.5);
    // "drop sector 0d, 90d, 2" has inner range 2 and no outer range, so it is drawn 100 mi past
    // the inner one: 2 + 100 = 102. Its sweep from 0 to 90 is 90.
    const auto& open = std::get<sector_shape>(scene.rules[5].shape);
    EXPECT_EQ(open.station.lat, scene.station->position.lat);
    EXPECT_EQ(open.outer_mi, 0);
    EXPECT_EQ(sector_drawn_outer_mi(open), 102);
    EXPECT_EQ(sector_sweep(open), 90);
}

// Sectors are centred on the configured station, so without --config they fall back to monostate
// with this reason, while the other shapes keep theirs.
TEST(MapScene, WithoutAConfigurationSectorsHaveNoStation) {
    console_fixture con;
    const map_scene scene = scene_of(con, false);
    EXPECT_FALSE(scene.station);
    for (const map_rule& r : scene.rules) {
        if (std::string_view(type_name(r.command)) != "sector") continue;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(r.shape));
        EXPECT_STREQ(r.off_map, "no station position: give --config");
    }
}

TEST(MapScene, ARuleBeyondLine32767KeepsItsTrueLineAndText) {
    console_fixture con;
    std::string text(40000, '\n');
    text += "pass circle 5 10d, 20d\n";
    ASSERT_EQ(read_rules_text(con, text), 0);
    EXPECT_EQ(con.st().rules.rule_table[0].get(rule_field::line), 32767);  // what the device gets
    const map_scene scene = scene_from(con.st().rules, nullptr);
    ASSERT_EQ(scene.rules.size(), 1u);
    EXPECT_EQ(scene.rules[0].line, 40001);
    EXPECT_EQ(scene.rules[0].text, "pass circle 5 10d, 20d");
}

TEST(MapScene, ARereadForgetsTheLinesOfTheLastRead) {
    console_fixture con;
    ASSERT_EQ(read_rules_text(con, "\n\npass circle 5 10d, 20d\n"), 0);
    ASSERT_EQ(read_rules_text(con, "pass circle 5 10d, 20d\n"), 0);
    EXPECT_EQ(con.st().rules.rule_lines[0], 1);
    EXPECT_EQ(con.st().rules.rule_texts[0], "pass circle 5 10d, 20d");
    ASSERT_NE(read_rules_text(con, "pass circle 5 10d, 20d\nbogus\n"), 0);
    ASSERT_EQ(read_rules_text(con, "# none\n"), 0);
    EXPECT_EQ(con.st().rules.rule_lines[0], 0);
    EXPECT_EQ(con.st().rules.rule_texts[0], "");
}

// Sector fields run station, angle 1, angle 2, inner, outer. With no outer range, inner + 100 is
// drawn, and either way it is capped at the antipode. Huge ranges make the area the whole sphere.
TEST(MapScene, RangesPastHalfTheWorldAreDrawnToTheAntipode) {
    const sector_shape far{{0, 0}, 0, 90, 1e30, 0};
    EXPECT_EQ(sector_drawn_outer_mi(far), half_circumference_mi);
    const sector_shape huge{{0, 0}, 0, 90, 0, 1e30};
    EXPECT_EQ(sector_drawn_outer_mi(huge), half_circumference_mi);
    EXPECT_TRUE(area_of(circle_shape{{0, 0}, 1e30}).whole_sphere);
    EXPECT_TRUE(area_of(sector_shape{{0, 0}, 0, 360, 0, 1e30}).whole_sphere);
}

// Valid UTF-8 passes unchanged. Each byte that cannot start or continue a valid sequence becomes
// its own U+FFFD: two for the overlong pair, three for the surrogate, two for the cut sequence,
// four beyond U+10FFFF.
TEST(MapText, FileTextBecomesValidUtf8) {
    struct text_case {
        std::string in;
        std::string out;
    };
    const text_case cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA1", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA1"},
        {"latin-1 caf\xE9!", "latin-1 caf\xEF\xBF\xBD!"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"beyond \xF4\x90\x80\x80", "beyond \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const text_case& c : cases) EXPECT_EQ(utf8_text(c.in), c.out) << c.in;
}

TEST(MapText, EscapedForJsonAndXml) {
    struct escape_case {
        std::string in;
        std::string json;
        std::string xml;
    };
    const escape_case cases[] = {
        {"pass circle 25 39d 45m, -105d", "\"pass circle 25 39d 45m, -105d\"", "pass circle 25 39d 45m, -105d"},
        {"say \"hi\" \\ <b>&'", "\"say \\\"hi\\\" \\\\ <b>&'\"", "say &quot;hi&quot; \\ &lt;b&gt;&amp;&apos;"},
        {"bell\a esc\x1b[2J tab\t del\x7f", "\"bell\\u0007 esc\\u001b[2J tab\\u0009 del\x7f\"",
         "bell^G esc^[[2J tab\t del^?"},
        {"caf\xE9", "\"caf\xEF\xBF\xBD\"", "caf\xEF\xBF\xBD"},
    };
    for (const escape_case& c : cases) {
        EXPECT_EQ(json_string(c.in), c.json) << c.in;
        EXPECT_EQ(xml_text(c.in), c.xml) << c.in;
    }
}

// number_text rounds to the given decimals, drops trailing zeros and never prints a negative zero.
// float_text prints few enough digits to read back as the same float, as the stof check shows.
TEST(MapText, Numbers) {
    EXPECT_EQ(number_text(39.75, 6), "39.75");
    EXPECT_EQ(number_text(-105.0, 6), "-105");
    EXPECT_EQ(number_text(-0.0000001, 6), "0");
    EXPECT_EQ(number_text(179.9999999, 6), "180");
    EXPECT_EQ(float_text(39.404415f), "39.404415");
    EXPECT_EQ(float_text(-105.25f), "-105.25");
    EXPECT_EQ(float_text(0.1f), "0.1");
    EXPECT_EQ(std::stof(float_text(45.377335f)), 45.377335f);
}

}  // namespace
}  // namespace zuv
