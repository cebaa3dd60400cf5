// The line both text readers read through: its tokens, its comment, its
// messages and what --check learns from what the cursor left unread.

#include "core/reader_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/output.h"
#include "core/text_lines.h"

namespace zuv {
namespace {

// The cursor skips the leading ",, " at 0..2 and takes "host" from 3 to 6; each call brings its
// own separator set.
TEST(ArgCursor, TakesATokenAndContinuesAfterItsSeparator) {
    arg_cursor cursor(",, host\t19200;x");
    auto tok = cursor.next(" \t,");
    ASSERT_TRUE(tok);
    EXPECT_EQ(*tok, "host");
    EXPECT_EQ(cursor.last_end(), 7u) << "the token ends where its separator stands";
    // This set holds the tab left after "host", so the tab is skipped and "19200" runs from 8
    // until the ';' at 13.
    tok = cursor.next("#/; \t,");
    ASSERT_TRUE(tok);
    EXPECT_EQ(*tok, "19200");
    // The ';' is not in this call's set, yet "x" comes back alone, because the previous call used
    // up its separator.
    tok = cursor.next(" ");
    ASSERT_TRUE(tok);
    EXPECT_EQ(*tok, "x") << "the ';' that ended 19200 was consumed with it";
    EXPECT_FALSE(cursor.next(" ")) << "a token at the end leaves nothing";
}

// When no token is found, last_end stays at 0 rather than moving to the end of the separators.
TEST(ArgCursor, NoTokenInAnEmptyLineOrOneOfSeparatorsOnly) {
    for (const char* text : {"", " ,\t", ",,,"}) {
        arg_cursor cursor(text);
        EXPECT_FALSE(cursor.next(" ,\t")) << '"' << text << '"';
        EXPECT_EQ(cursor.last_end(), 0u);
    }
}

// comment_at is the index of the first of '#', '/' or ';', whichever comes first, or npos when
// there is none: in "a/b#c" the '/' at 1 wins over the '#' at 3.
TEST(ReaderLine, FindsTheFirstCommentCharacterAndWhatLiesAfterIt) {
    struct comment_case {
        std::string text;
        std::size_t comment_at;
    } cases[] = {{"host 19200", std::string::npos}, {"host 19200 ; fast", 11}, {"a/b#c", 1}, {"#", 0},
                 {"", std::string::npos}};
    string_output out;
    for (const comment_case& c : cases) {
        const reader_line ln(out, "t.cfg", 3, c.text);
        EXPECT_EQ(ln.comment_at, c.comment_at) << c.text;
        EXPECT_EQ(ln.text, c.text);
    }
    // In "a #b c", "#b" starts at the comment index 2 and "c" at 5; only a token that starts past
    // comment_at counts as commented.
    reader_line ln(out, "t.cfg", 1, "a #b c");
    const auto a = ln.cursor.next(" ");
    const auto b = ln.cursor.next(" ");
    const auto c = ln.cursor.next(" ");
    EXPECT_FALSE(ln.after_comment(*a));
    EXPECT_FALSE(ln.after_comment(*b)) << "a token that begins at the comment character is no comment";
    EXPECT_TRUE(ln.after_comment(*c));
}

// unread() runs from where the last token ended to the comment character, with the blanks at both
// ends trimmed and commas kept: after "36m" it still starts with ", ".
TEST(ReaderLine, WhatTheCursorLeftStopsAtTheCommentWithoutItsBlanks) {
    struct unread_case {
        const char* text;
        int tokens;  // taken with " \t,"
        const char* unread;
    } cases[] = {
        {"position 47d 36m, -122d 18m", 3, ", -122d 18m"},
        {"ssid 3   ", 2, ""},
        {"ssid 3  x y  ; a comment", 2, "x y"},
        {"ssid 3 ;x", 2, ""},
        {"uitrace on", 1, "on"},
        {"", 0, ""},
    };
    string_output out;
    for (const unread_case& c : cases) {
        reader_line ln(out, "t.cfg", 1, c.text);
        for (int i = 0; i < c.tokens; ++i) ln.cursor.next(" \t,");
        EXPECT_EQ(ln.unread(), c.unread) << c.text;
    }
}

// The code passed in, -11, comes back unchanged. Every form starts "Error: file[line]: message"
// with two bells, and the tail decides where, or whether, the line is repeated.
TEST(LineError, EachReaderRepeatsTheLineItsOwnWay) {
    struct tail_case {
        line_tail tail;
        std::string out;
    } cases[] = {
        {line_tail::same_line, "\a\aError: my.cfg[12]: bad 7: ssid 7\n"},
        {line_tail::next_line, "\a\aError: my.cfg[12]: bad 7:\nssid 7\n"},
        {line_tail::own_line, "\a\aError: my.cfg[12]: bad 7\nssid 7\n"},
        {line_tail::none, "\a\aError: my.cfg[12]: bad 7\n"},
    };
    for (const tail_case& c : cases) {
        string_output out;
        const reader_line ln(out, "my.cfg", 12, "ssid 7");
        EXPECT_EQ(line_error(ln, c.tail, -11, "bad %d", 7), -11);
        EXPECT_EQ(out.text, c.out);
    }
}

// Without a findings list, warnings go nowhere. With one, each is kept with its line number and
// formatted text. warn_ignored adds "; ignored:" and the quoted unread text "on".
TEST(LineWarning, OnlyCheckCollectsThemAndTheConsoleSeesNothing) {
    string_output out;
    reader_line console_line(out, "t.cfg", 4, "uitrace on");
    console_line.cursor.next(" ");
    line_warning(console_line, "x %d", 1);
    warn_ignored(console_line, "read");
    EXPECT_EQ(out.text, "");

    reader_findings found("t.cfg");
    reader_line checked(out, "t.cfg", 4, "uitrace on", &found);
    checked.cursor.next(" ");
    line_warning(checked, "x %d", 1);
    warn_ignored(checked, "uitrace read");
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(found.items, (std::vector<finding>{{4, finding_kind::warning, "x 1"},
                                                 {4, finding_kind::warning, "uitrace read; ignored: \"on\""}}));
}

// A line longer than 255 characters is read as two; --check says so on the first.
TEST(WarnCutLine, NamesTheLineTheRestBecomes) {
    // 255 characters, ended by LF, by CR LF or by the end of the input, make one line; only the
    // 256th character starts a second line.
    struct cut_case {
        std::string text;
        std::vector<finding> found;
    } cases[] = {
        {std::string(255, 'a') + "\nnext\n", {}},
        {std::string(255, 'a') + "\r\nnext\n", {}},
        {std::string(255, 'a'), {}},
        {std::string(256, 'a') + "\n",
         {{1, finding_kind::warning,
           "the line is longer than 255 characters: its first 255 are read as this line, and the rest as line 2"}}},
    };
    for (cut_case& c : cases) {
        // fmemopen reads the string's own bytes as a stream, so the real line reader is exercised
        // without a file.
        std::FILE* fp = fmemopen(c.text.data(), c.text.size(), "r");
        text_line_source src{fp};
        reader_findings found;
        std::string_view text;
        // Lines are counted from 1, and warn_cut_line looks at the source after each read to tell
        // whether that line was cut.
        for (int line = 1; read_text_line(src, text) == line_read::line; ++line) warn_cut_line(&found, src, line);
        std::fclose(fp);
        EXPECT_EQ(found.items, c.found) << c.text.size();
    }
}

}  // namespace
}  // namespace zuv
