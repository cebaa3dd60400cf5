/*
 * These tests check how the rules reader fills the rule table, the rule count and the implicit
 * action from rules text, files and streams. Each test builds a fresh console_fixture, whose
 * output text collects every message so it can be compared exactly. read_rules_text feeds text in
 * under the name t.rules, while rules_process and rules_read take a path or an open stream. The
 * tests cover the state left after success and after failure: the 30-entry limit, duplicate rules,
 * lines cut at 255 characters, CR LF and NUL endings, line numbers past 32767, files that cannot
 * be opened or read, and the rules console command.
 */
#include "rules/rules_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/args.h"
#include "failing_stream.h"
#include "rules_fixture.h"

namespace zuv {
namespace {

using testing::console_fixture;
using testing::read_rules_text;
using testing::record_bytes;

// These helpers read the config fields the reader writes once a read ends.
std::uint16_t implicit_action(console_fixture& con) { return con.st().config.conf.get(conf_field::implicit_action); }
std::uint16_t rule_count(console_fixture& con) { return con.st().config.conf.get(conf_field::rule_count); }

// n distinct rule lines.
std::string rule_lines(int n) {
    // Each line names its own destination, "C0", "C1" and so on, so no two rules are ever
    // duplicates.
    std::string text;
    for (int i = 0; i < n; ++i) text += "drop destin C" + std::to_string(i) + "\n";
    return text;
}

// Blank lines, lines of spaces, tabs or commas, and lines that start with '#', '/' or ';' are all
// skipped. rules_processed becomes 1 even with no rules, and the implicit action stays 112 when no
// implicit line appears.
TEST(RulesRead, CommentAndBlankLinesOnlyGiveNoRulesAndPass) {
    console_fixture con;
    EXPECT_EQ(read_rules_text(con, "# one\n\n   \n/ two\n;three\n\t,\n"), 0);
    EXPECT_EQ(con.out.text, "Rules processed 0, implicit 0\n");
    EXPECT_EQ(rule_count(con), 0);
    EXPECT_EQ(con.st().rules.rules_processed, 1);
    EXPECT_EQ(implicit_action(con), 112);
}

TEST(RulesRead, AnEmptyFileReadsLikeAFileOfComments) {
    console_fixture con;
    EXPECT_EQ(read_rules_text(con, ""), 0);
    EXPECT_EQ(con.out.text, "Rules processed 0, implicit 0\n");
    EXPECT_EQ(con.st().rules.rules_processed, 1);
}

// An implicit line may name its action before or after "implicit", and abbreviations such as "i
// dr" work. In "drop pass" and "pass drop" the second word decides. When several implicit lines
// appear, the last one wins, and none of them stores a rule.
TEST(RulesRead, ImplicitLinesSetTheImplicitActionAndTheLastOneDecides) {
    struct implicit_case {
        const char* text;
        std::uint16_t action;
    } cases[] = {
        {"implicit drop\n", 100},    {"drop implicit\n", 100},  {"implicit pass\n", 112},
        {"pass implicit\n", 112},    {"implicit implicit\n", 112}, {"drop pass\n", 112},
        {"pass drop\n", 100},        {"i dr # anything after the keyword is ignored\n", 100},
        {"implicit drop\nimplicit pass\n", 112}, {"implicit pass\ndrop implicit\n", 100},
    };
    for (const implicit_case& c : cases) {
        console_fixture con;
        ASSERT_EQ(read_rules_text(con, c.text), 0) << c.text;
        EXPECT_EQ(implicit_action(con), c.action) << c.text;
        EXPECT_EQ(rule_count(con), 0) << c.text;
    }
}

// The line field holds the file line, 2 and 3 here, not the rule's index. Entries after the last
// rule stay as 28 zero bytes.
TEST(RulesRead, StoresRulesInLineOrderAndCountsImplicitLinesApart) {
    console_fixture con;
    EXPECT_EQ(read_rules_text(con, "implicit drop\ndrop destin APRS\npass source APRS\n"), 0);
    EXPECT_EQ(con.out.text, "Rules processed 2, implicit 1\n");
    EXPECT_EQ(rule_count(con), 2);
    EXPECT_EQ(implicit_action(con), 100);
    EXPECT_EQ(con.st().rules.rule_table[0].get(rule_field::command), 53);
    EXPECT_EQ(con.st().rules.rule_table[0].get(rule_field::line), 2);
    EXPECT_EQ(con.st().rules.rule_table[1].get(rule_field::command), 54);
    EXPECT_EQ(con.st().rules.rule_table[1].get(rule_field::line), 3);
    for (std::size_t i = 2; i < max_rules; ++i)
        EXPECT_EQ(record_bytes(con.st().rules.rule_table[i]), std::vector<std::uint8_t>(28, 0)) << i;
}

// Actions and keywords match without regard to case. "ds" and "sr" are accepted too, so a match
// need not be a prefix. The flags byte follows the action: 0x04 for drop, 0x08 for pass and 0x10
// for "i". Commas and tabs separate tokens just as spaces do.
TEST(RulesRead, ActionsAndRuleKeywordsMayBeAbbreviatedWhenUnique) {
    struct keyword_case {
        const char* line;
        std::uint8_t command;
        std::uint8_t flags;
    } cases[] = {
        {"d destin APRS", 53, 0x04},          {"P DeS APRS", 53, 0x08},
        {"i ds APRS", 53, 0x10},               {"drop so APRS", 54, 0x04},
        {"drop sr APRS", 54, 0x04},            {"drop se 10d, 20d, 5", 58, 0x04},
        {"drop ci 10 39d, 105d", 55, 0x04},    {"drop co n 39d, 105d", 56, 0x04},
        {"drop r 39d, 105d, 40d, 106d", 57, 0x04}, {"drop recta 39d, 105d, 40d, 106d", 57, 0x04},
        {"drop di 1 RELAY", 59, 0x04},         {"drop,destin\tAPRS", 53, 0x04},
    };
    for (const keyword_case& c : cases) {
        console_fixture con;
        ASSERT_EQ(read_rules_text(con, std::string(c.line) + "\n"), 0) << c.line << con.out.text;
        EXPECT_EQ(con.st().rules.rule_table[0].get(rule_field::command), c.command) << c.line;
        EXPECT_EQ(con.st().rules.rule_table[0].get(rule_field::flags), c.flags) << c.line;
    }
}

// Anything after the last argument is ignored, whether it is a comment, more words or a trailing
// comma.
TEST(RulesRead, CommentsAndBlanksMayFollowTheArgumentsOfEveryKind) {
    const char* lines[] = {
        "drop destin APRS # note",
        "drop destin APRS#note",
        "drop circle 10 39.5d, -105.25d # note",
        "drop circle 10 39.5d, -105.25d;note",
        "drop compass nw 39d , 105d / note",
        "drop rectangle 39d, -105d, 40d, -104d # note",
        "drop sector 10d, 20d, 5 10 # note",
        "drop digi 2 RELAY ; note",
        "drop destin APRS and more words that are ignored",
        "drop circle 10 39.5d, -105.25d, ignored",
        // Blanks after an angle belong to no angle, at the end of a line too.
        "drop rectangle 39d , -105d  ,40d, -104d   ",
    };
    for (const char* line : lines) {
        console_fixture con;
        EXPECT_EQ(read_rules_text(con, std::string(line) + "\n"), 0) << line << con.out.text;
        EXPECT_EQ(rule_count(con), 1) << line;
    }
}

// A letter before an angle gives its sign, and minutes are fractions of a degree: "W 105d 15m" is
// -105.25. The end values -90 and 180 are accepted.
TEST(RulesRead, AnglesAllowBlanksAndTheirWholeRange) {
    console_fixture con;
    ASSERT_EQ(read_rules_text(con, "pass rectangle N 39d 30m, W 105d 15m,  -90d ,180d\n"), 0) << con.out.text;
    const rule_record& r = con.st().rules.rule_table[0];
    EXPECT_EQ(r.get(rule_field::float_1), 39.5f);
    EXPECT_EQ(r.get(rule_field::float_2), -105.25f);
    EXPECT_EQ(r.get(rule_field::float_3), -90.0f);
    EXPECT_EQ(r.get(rule_field::float_4), 180.0f);
}

TEST(RulesRead, ThirtyRuleAndImplicitLinesAreTheLimit) {
    struct limit_case {
        std::string text;
        int rc;
        int failing_line;
    } cases[] = {
        {rule_lines(30), 0, 0},
        {rule_lines(31), rules_limit_exceeded, 31},
        {rule_lines(30) + "implicit drop\n", rules_limit_exceeded, 31},
        {"implicit drop\n" + rule_lines(30), rules_limit_exceeded, 31},
        {"implicit drop\n" + rule_lines(29), 0, 0},
        // The limit is tested before the keyword, so even a bad one gets it.
        {rule_lines(30) + "drop bogus\n", rules_limit_exceeded, 31},
    };
    for (const limit_case& c : cases) {
        console_fixture con;
        EXPECT_EQ(read_rules_text(con, c.text), c.rc);
        if (c.rc == 0) continue;
        const std::string head = "\a\aError: t.rules[" + std::to_string(c.failing_line) + "]: rule limit (30) exceeded:\n";
        EXPECT_EQ(con.out.text.substr(0, head.size()), head);
        EXPECT_EQ(rule_count(con), 0);
    }
    console_fixture con;
    ASSERT_EQ(read_rules_text(con, rule_lines(30)), 0);
    EXPECT_EQ(con.out.text, "Rules processed 30, implicit 0\n");
    EXPECT_EQ(rule_count(con), 30);
    EXPECT_EQ(con.st().rules.rule_table[29].callsign(), "C29");
}

// Two rules are equal when their stored records match, so keyword spelling does not matter. Digi
// callsigns are upper-cased ("relay" equals "RELAY"), but destinations are not. "*ABC" and "*", a
// sector with and without a comment, and digi "*" and 0 each store the same record. The message
// names the earlier line by file line and does not repeat the text.
TEST(RulesRead, RejectsARuleEqualToAnEarlierOne) {
    struct dupe_case {
        const char* text;
        const char* message;  // nullptr: both rules are accepted
    } cases[] = {
        {"drop destin APRS\ndrop dst APRS\n", "\a\aError: t.rules[2]: Duplicate Rule on line 1\n"},
        {"# c\ndrop destin APRS\n\ndrop source APRS\ndrop destin APRS\n",
         "\a\aError: t.rules[5]: Duplicate Rule on line 2\n"},
        {"drop digi 1 relay\ndrop digi 1 RELAY\n", "\a\aError: t.rules[2]: Duplicate Rule on line 1\n"},
        {"drop destin *ABC\ndrop destin *\n", "\a\aError: t.rules[2]: Duplicate Rule on line 1\n"},
        {"drop sector 10d, 20d, 5\ndrop sector 10d, 20d, 5 # no outer\n",
         "\a\aError: t.rules[2]: Duplicate Rule on line 1\n"},
        {"drop digi * RELAY\ndrop digi 0 RELAY\n", "\a\aError: t.rules[2]: Duplicate Rule on line 1\n"},
        {"drop destin APRS\npass destin APRS\n", nullptr},
        {"drop destin aprs\ndrop destin APRS\n", nullptr},
        {"drop destin APRS\ndrop source APRS\n", nullptr},
        {"drop destin APRS\ndrop destin APRS-0\n", nullptr},
        {"drop destin AP*\ndrop destin AP\n", nullptr},
        {"drop sector 10d, 20d, 5\ndrop sector 10d, 20d, 5 6\n", nullptr},
    };
    for (const dupe_case& c : cases) {
        console_fixture con;
        const int rc = read_rules_text(con, c.text);
        if (c.message == nullptr) {
            EXPECT_EQ(rc, 0) << c.text << con.out.text;
            EXPECT_EQ(rule_count(con), 2) << c.text;
        } else {
            EXPECT_EQ(rc, rules_duplicate) << c.text;
            EXPECT_EQ(con.out.text, c.message);
            EXPECT_EQ(rule_count(con), 0) << c.text;
        }
    }
}

TEST(CheckRuleDupe, ComparesEverythingButTheLine) {
    console_fixture con;
    rule_array& table = con.st().rules.rule_table;
    for (std::size_t i = 0; i < 3; ++i) {
        table[i].set(rule_field::command, std::uint8_t{53});
        table[i].set(rule_field::flags, std::uint8_t{4});
        table[i].bytes[0] = static_cast<std::uint8_t>(i == 1 ? 'A' : 'B');
        table[i].set(rule_field::line, static_cast<std::int16_t>(10 + i));
    }
    rule_record rep = table[2];
    rep.set(rule_field::line, std::int16_t{99});
    EXPECT_EQ(check_rule_dupe(con.st().rules, 3, &rep), 10);  // the first equal one
    EXPECT_EQ(check_rule_dupe(con.st().rules, 0, &rep), 0);
    rep.bytes[23] = 1;
    EXPECT_EQ(check_rule_dupe(con.st().rules, 3, &rep), 0);
    rep.bytes[23] = 0;
    rep.set(rule_field::flags, std::uint8_t{8});
    EXPECT_EQ(check_rule_dupe(con.st().rules, 3, &rep), 0);
    EXPECT_EQ(con.out.text, "");
    EXPECT_EQ(check_rule_dupe(con.st().rules, 31, &table[1]), 11);  // a count past the table stops at its end
    EXPECT_EQ(check_rule_dupe(con.st().rules, 3, nullptr), rules_dupe_no_record);
    EXPECT_EQ(con.out.text, "check_rule_dupe: Error: param rep is invalid\n");
}

// The table is cleared when a read starts, so the old third rule is gone. The implicit action set
// before the failure stays in place, and so do the entries written so far.
TEST(RulesRead, AFailureLeavesNoValidRuleButKeepsWhatWasBuilt) {
    console_fixture con;
    ASSERT_EQ(read_rules_text(con, "drop destin OLD1\ndrop destin OLD2\ndrop destin OLD3\n"), 0);
    EXPECT_EQ(read_rules_text(con, "implicit drop\ndrop destin NEW\npass circle 10 95d, 105d\n"),
              rules_circle_latitude_out_of_range);
    EXPECT_EQ(rule_count(con), 0);
    EXPECT_EQ(con.st().rules.rules_processed, 0);
    EXPECT_EQ(implicit_action(con), 100);  // set by the line before the failure
    EXPECT_EQ(con.st().rules.rule_table[0].callsign(), "NEW");
    // The partly built circle: its radius is stored, its latitude was refused.
    EXPECT_EQ(con.st().rules.rule_table[1].get(rule_field::command), 55);
    EXPECT_EQ(con.st().rules.rule_table[1].get(rule_field::float_1), 10.0f);
    EXPECT_EQ(con.st().rules.rule_table[1].get(rule_field::float_2), 0.0f);
    // Nothing is left of the earlier read.
    EXPECT_EQ(record_bytes(con.st().rules.rule_table[2]), std::vector<std::uint8_t>(28, 0));
}

// The implicit action is reset to 112 when a read starts, so a failure on the first line leaves
// 112 and not the earlier 100.
TEST(RulesRead, AFailureBeforeAnyImplicitLineLeavesPass) {
    console_fixture con;
    ASSERT_EQ(read_rules_text(con, "implicit drop\n"), 0);
    EXPECT_EQ(read_rules_text(con, "bogus\n"), rules_bad_action);
    EXPECT_EQ(implicit_action(con), 112);
}

TEST(RulesRead, ALineLongerThan255CharactersIsReadInPieces) {
    console_fixture con;
    // 255 characters of comment, then the rest of that line is a line of its own.
    const std::string comment = "#" + std::string(254, 'x');
    EXPECT_EQ(read_rules_text(con, comment + "drop destin APRS\nbogus\n"), rules_bad_action);
    EXPECT_EQ(con.out.text, "\a\aError: t.rules[3]: action bogus invalid:\nbogus\n");
    EXPECT_EQ(con.st().rules.rule_table[0].get(rule_field::line), 2);

    // A line of exactly 255 characters is one line: its line feed is not a
    // second, empty one, so the lines after it keep their editor numbers.
    for (const char* ending : {"\n", "\r\n"}) {
        console_fixture exact;
        EXPECT_EQ(read_rules_text(exact, comment + ending + "drop destin APRS\nbogus\n"), rules_bad_action) << ending;
        EXPECT_EQ(exact.st().rules.rule_table[0].get(rule_field::line), 2);
        EXPECT_EQ(exact.out.text, "\a\aError: t.rules[3]: action bogus invalid:\nbogus\n");
    }

    console_fixture huge;
    EXPECT_EQ(read_rules_text(huge, "drop destin " + std::string(5000, 'A') + "\n"), rules_destin_too_long);
    EXPECT_EQ(huge.out.text, "\a\aError: t.rules[1]: Destination is too long: " + std::string(243, 'A') +
                                 ":\ndrop destin " + std::string(243, 'A') + "\n");
}

TEST(RulesRead, CarriageReturnsOfCrLfEndingsNeverReachAToken) {
    console_fixture con;
    ASSERT_EQ(read_rules_text(con, "# filters\r\n\r\nimplicit drop\r\npass circle 10 39.5d, -105.25d\r\n"
                                   "drop destin APRS\r\ndrop digi 2 RELAY-3\r\ndrop sector 10d, 20d, 5\r\n"),
              0)
        << con.out.text;
    EXPECT_EQ(con.out.text, "Rules processed 4, implicit 1\n");
    EXPECT_EQ(implicit_action(con), 100);
    EXPECT_EQ(con.st().rules.rule_table[0].get(rule_field::float_3), -105.25f);
    EXPECT_EQ(con.st().rules.rule_table[1].callsign(), "APRS");
    EXPECT_EQ(con.st().rules.rule_table[1].get(rule_field::line), 5);
    EXPECT_EQ(con.st().rules.rule_table[2].get(rule_field::byte_2), 3);

    console_fixture msg;
    EXPECT_EQ(read_rules_text(msg, "drop destin\r\n"), rules_destin_missing);
    EXPECT_EQ(msg.out.text, "\a\aError: t.rules[1]: missing Destination:\ndrop destin\n");

    // A CR LF pair is one line ending even where a read of 255 characters
    // would have split it, and a last line needs no line end.
    console_fixture edge;
    // The comment is 254 characters long, so the CR falls on character 255. The LF after it still
    // closes that same line, and the last line is read without a line end.
    EXPECT_EQ(read_rules_text(edge, "#" + std::string(253, 'x') + "\r\ndrop destin APRS"), 0) << edge.out.text;
    EXPECT_EQ(edge.st().rules.rule_table[0].get(rule_field::line), 2);
    EXPECT_EQ(edge.st().rules.rule_table[0].callsign(), "APRS");
}

TEST(RulesRead, ANulByteEndsItsLine) {
    using namespace std::string_literals;
    console_fixture con;
    EXPECT_EQ(read_rules_text(con, "drop destin AP\0RS\n\0drop destin X\ndorp\0 destin\n"s), rules_bad_action);
    EXPECT_EQ(con.st().rules.rule_table[0].callsign(), "AP");
    EXPECT_EQ(con.out.text, "\a\aError: t.rules[3]: action dorp invalid:\ndorp\n");
}

// Destinations keep their bytes as given, while a digi callsign upper-cases only 't', leaving the
// bytes above 0x7F as they are. Bytes that are refused appear raw in the message.
TEST(RulesRead, BytesAbove0x7FAreKeptAndOnlyAsciiLettersAreUpperCased) {
    console_fixture con;
    ASSERT_EQ(read_rules_text(con, "drop destin \xC4\xD6x\ndrop digi 1 \xE9t\xE9\n"), 0) << con.out.text;
    EXPECT_EQ(con.st().rules.rule_table[0].callsign(), "\xC4\xD6x");
    EXPECT_EQ(con.st().rules.rule_table[1].callsign(), "\xE9T\xE9");

    console_fixture bad;
    EXPECT_EQ(read_rules_text(bad, "drop digi \xE9 RELAY\n"), rules_match_index_invalid);
    EXPECT_EQ(bad.out.text, "\a\aError: t.rules[1]: invalid Match Index, range [0..8]: \xE9:\ndrop digi \xE9 RELAY\n");

    console_fixture action;
    EXPECT_EQ(read_rules_text(action, "\xFF\xFE destin X\n"), rules_bad_action);
    EXPECT_EQ(action.out.text, "\a\aError: t.rules[1]: action \xFF\xFE invalid:\n\xFF\xFE destin X\n");
}

// Line numbers beyond 32767 do not fit the record's line field: the record
// keeps 32767, while the messages go on naming the true line.
TEST(RulesRead, RulesBeyondLine32767StoreLine32767AndReportTheTrueLine) {
    const std::string filler(32767, '\n');
    console_fixture ok;
    ASSERT_EQ(read_rules_text(ok, filler + "drop destin APRS\n" + std::string(10000, '\n') + "drop destin WIDE\n"), 0);
    EXPECT_EQ(ok.st().rules.rule_table[0].get(rule_field::line), 32767);
    EXPECT_EQ(ok.st().rules.rule_table[1].get(rule_field::line), 32767);

    console_fixture dupe;
    EXPECT_EQ(read_rules_text(dupe, filler + "drop destin APRS\ndrop destin APRS\n"), rules_duplicate);
    EXPECT_EQ(dupe.out.text, "\a\aError: t.rules[32769]: Duplicate Rule on line 32768\n");

    console_fixture bad;
    EXPECT_EQ(read_rules_text(bad, filler + filler + "bogus\n"), rules_bad_action);
    EXPECT_EQ(bad.out.text, "\a\aError: t.rules[65535]: action bogus invalid:\nbogus\n");
}

// SetUp writes a two-line rules file under a name built from the process id, and TearDown deletes
// it.
class RulesFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::snprintf(path_, sizeof path_, "/tmp/zuv_rules_test_%d.rules", static_cast<int>(::getpid()));
        std::FILE* fp = std::fopen(path_, "w");
        ASSERT_NE(fp, nullptr);
        std::fputs("implicit drop\ndrop destin APRS\n", fp);
        std::fclose(fp);
    }
    void TearDown() override { std::remove(path_); }
    char path_[64]{};
};

TEST_F(RulesFile, ReadsANamedFile) {
    console_fixture con;
    EXPECT_EQ(rules_process(con.st().rules, path_), 0);
    EXPECT_EQ(con.out.text, "Rules processed 1, implicit 1\n");
    EXPECT_EQ(rule_count(con), 1);
}

// A directory opens on some systems but gives no text: it is refused like a
// name that cannot be opened, before the table is reset.
TEST_F(RulesFile, AFileThatCannotBeOpenedChangesNothing) {
    // Each case first reads the good file, then tries a bad name. The rule count, implicit action,
    // rules_processed and the first record must stay as that first read left them.
    for (const std::string name : {"/nonexistent/dir/x.rules", "/"}) {
        console_fixture con;
        ASSERT_EQ(rules_process(con.st().rules, path_), 0);
        const rule_array before = con.st().rules.rule_table;
        con.out.text.clear();
        EXPECT_EQ(rules_process(con.st().rules, name.c_str()), rules_cannot_open) << name;
        EXPECT_EQ(con.out.text, "\a\aError: cannot open " + name + "\n");
        EXPECT_EQ(rule_count(con), 1) << name;
        EXPECT_EQ(implicit_action(con), 100) << name;
        EXPECT_EQ(con.st().rules.rules_processed, 1) << name;
        EXPECT_EQ(record_bytes(con.st().rules.rule_table[0]), record_bytes(before[0])) << name;
    }
}

// A null name is refused with its own code and a message before anything else is done.
TEST(RulesProcess, RefusesANullName) {
    console_fixture con;
    EXPECT_EQ(rules_process(con.st().rules, nullptr), rules_no_file_name);
    EXPECT_EQ(con.out.text, "rules_process: Error: param rfp is invalid\n");
}

// failing_stream gives the text and then a read error. The reader reports that it cannot read,
// even when every line came through whole, and leaves the counts at 0.
TEST(RulesRead, AFileThatBreaksOffIsNeverTakenForAWholeOne) {
    // Whole lines before the error, and a last line cut off by it.
    for (const char* text : {"implicit drop\ndrop destin APRS\n", "implicit drop\ndrop destin APRS"}) {
        console_fixture con;
        std::FILE* fp = testing::failing_stream(text);
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(rules_read(con.st().rules, fp, "t.rules"), rules_cannot_read) << text;
        std::fclose(fp);
        EXPECT_EQ(con.out.text, "\a\aError: cannot read t.rules\n") << text;
        EXPECT_EQ(con.st().rules.rules_processed, 0);
        EXPECT_EQ(rule_count(con), 0);
    }
}

// The command word is taken off the cursor first, so rules_command sees only the rest of the line.
// The file name is that whole rest, space included. A failed read adds "Rule processing failed"
// after the reader's own message.
TEST(RulesCommand, NeedsAFileNameAndReportsAFailedRead) {
    struct command_case {
        const char* line;
        const char* output;
    } cases[] = {
        {"rules", "\a\aError: missing argument: file_name\n"},
        {"rules ,\t", "\a\aError: missing argument: file_name\n"},
        {"rules no such.rules", "\a\aError: cannot open no such.rules\n\a\aError: Rule processing failed\n"},
    };
    for (const command_case& c : cases) {
        console_fixture con;
        arg_cursor args(c.line);
        ASSERT_TRUE(args.next_number());
        rules_command(con.st().rules, args);
        EXPECT_EQ(con.out.text, c.output) << c.line;
    }
}

}  // namespace
}  // namespace zuv
