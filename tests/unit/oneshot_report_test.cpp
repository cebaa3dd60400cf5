// What a one-shot job shows of the console's messages: one line a step, the
// line that decided a failure, no BEL, the progress drawn by the report, and
// with --json objects that parse, whatever bytes the messages held.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/output.h"
#include "firmware/firmware_state.h"
#include "oneshot/job_report.h"

namespace zuv {
namespace {

// One thing that happens during a job, played against a report.
using event = std::function<void(job_report&)>;

// Each factory captures its arguments by value, so an event list can be built once and played more
// than once, as the retry and progress tests do.
event print(std::string text) {
    return [text](job_report& r) { r.put(text); };
}
event start(job_step s) {
    return [s](job_report& r) { r.step_started(s); };
}
event end(job_step s, bool ok) {
    return [s, ok](job_report& r) { r.step_ended(s, ok); };
}
event finish(int status) {
    return [status](job_report& r) { r.finish(status); };
}

// Plays the events in order against a fresh report for port "COM3", writing to a string_output,
// and returns all the text written. terminal sets whether that output counts as a terminal, which
// changes how firmware progress is drawn.
std::string play(report_format format, const std::vector<event>& events, bool terminal = false) {
    string_output out;
    out.terminal = terminal;
    job_report report(out, format, "COM3");
    for (const event& e : events) e(report);
    return out.text;
}

// Console text of a failed connection: a progress line, a blank line, two BELs, the error, then an
// expected/got hex dump. The tests want the Error line, not the dump's last line, as the step's
// message.
const std::string no_product =
    "Connecting at 19200...\n\n\a\aError: did not receive the Zuvedidude prompt!\nExpected: Zuvedidude\n"
    "Got: length 3 (0x3):\n   0 0000| 41 42 43 | ABC\n";

TEST(JobReport, ShowsEachStepAsOneLine) {
    // what names the case in a failure message; shown is the whole text output expected, where
    // each step gives at most one line, ending in a line feed even when the console printed none,
    // with BEL and CR removed.
    struct report_case {
        const char* what;
        std::vector<event> events;
        std::string shown;
    } cases[] = {
        {"a step that succeeded shows its last line, without its BEL",
         {start(job_step::connect), print("Connecting at 19200...\n\aConnected at 19200\n"), end(job_step::connect, true),
          finish(0)},
         "Connected at 19200\n"},
        {"a failed step shows its last message, not the dump after it",
         {start(job_step::connect), print(no_product), end(job_step::connect, false), finish(3)},
         "Error: did not receive the Zuvedidude prompt!\n"},
        {"the outer message of nested failures is the step's verdict",
         {start(job_step::send_configuration),
          print("\a\aError: writing data pkt: -6\n\a\aError: writing Configuration file failed: -3\n"),
          end(job_step::send_configuration, false), finish(4)},
         "Error: writing Configuration file failed: -3\n"},
        {"a message printed after the serial test's dots starts at its BEL",
         {start(job_step::echo_test),
          print("..\a\aError: could not read on COM port COM1: Input/output error\nReturn code 26, system error code 5\n"),
          finish(5)},
         "Error: could not read on COM port COM1: Input/output error\n"},
        {"a Windows error text keeps no CR",
         {start(job_step::connect),
          print("\a\aError: cannot open COM port COM9: The system cannot find the file specified.\r\n"),
          end(job_step::connect, false), finish(3)},
         "Error: cannot open COM port COM9: The system cannot find the file specified.\n"},
        {"the console's progress line is dropped: the report draws its own",
         {start(job_step::records), print("\n\n\r  0s TTC   0s 50.0% ===\r  1s TTC   0s 100.0%======\n"),
          end(job_step::records, true), finish(0)},
         ""},
        {"a record sent again does not stand for the upload that then succeeded",
         {start(job_step::records),
          print("\r  0s TTC   0s 50.0% ===\n\a\aError: Firmware updating error: timed out on Line 28, resending.\n"
                "\r  1s TTC   0s 100.0%======\n"),
          end(job_step::records, true), finish(0)},
         ""},
        {"a step that printed nothing shows nothing",
         {start(job_step::finish), end(job_step::finish, true), finish(0)},
         ""},
        {"text after the last step is shown too",
         {start(job_step::finish), end(job_step::finish, true), print("Disconnected\n"), finish(0)},
         "Disconnected\n"},
        {"a step an exception cut short ends as failed with its last message",
         {start(job_step::send_rules),
          print("\n\a\aInterrupted during the download of the rules: connect and download again. Port COM3 closed.\n"),
          finish(130)},
         "Interrupted during the download of the rules: connect and download again. Port COM3 closed.\n"},
        {"a line without its line feed still counts",
         {start(job_step::read_rules), print("Rules processed 3, implicit 1"), end(job_step::read_rules, true),
          finish(0)},
         "Rules processed 3, implicit 1\n"},
    };
    // Only the text format is played here; the JSON format is checked by the tests below.
    for (const report_case& c : cases) EXPECT_EQ(play(report_format::text, c.events), c.shown) << c.what;
}

// Splits on line feeds with getline, which drops them. A last line without a line feed still
// becomes an entry, and text ending in a line feed gives no empty entry after it.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(JobReport, JsonGivesEveryEventAndTheResultWithTheMessageThatDecided) {
    const auto lines = lines_of(play(report_format::json,
                                     {start(job_step::connect), print(no_product), end(job_step::connect, false),
                                      print("\a\aError: a later message does not decide\n"), finish(3)}));
    // Four lines are expected: the start, the end, a message object for the text printed after the
    // step ended, and the result.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], R"({"kind":"start","port":"COM3","step":"connect"})");
    // The end object's message is the Error line even though the dump came after it. lines holds
    // what the step printed without the BELs and the blank line that followed "Connecting at
    // 19200...".
    EXPECT_EQ(lines[1], R"({"kind":"end","port":"COM3","step":"connect","ok":false,)"
                        R"("message":"Error: did not receive the Zuvedidude prompt!","lines":["Connecting at 19200...",)"
                        R"("Error: did not receive the Zuvedidude prompt!","Expected: Zuvedidude","Got: length 3 (0x3):",)"
                        R"("   0 0000| 41 42 43 | ABC"]})");
    EXPECT_EQ(lines[2], R"({"kind":"message","port":"COM3","text":"Error: a later message does not decide",)"
                        R"("lines":["Error: a later message does not decide"]})");
    // The result is compared only up to ",\"seconds\":" because the run's duration varies. Its
    // message stays the connect failure, not the later message, and status 3 reads "device not
    // reached".
    EXPECT_EQ(lines[3].substr(0, lines[3].find(",\"seconds\":")),
              R"({"kind":"result","port":"COM3","status":3,"result":"device not reached",)"
              R"("message":"Error: did not receive the Zuvedidude prompt!")");
}

TEST(JobReport, JsonLinesHoldWhateverBytesTheMessagesHoldAsValidText) {
    // A file name with a control byte, a byte that is not UTF-8, a quote, a backslash.
    const std::string odd = "\a\aError: cannot open we\x1b[2Jird\xff\"na\\me\".cfg\n";
    const auto lines = lines_of(play(report_format::json, {start(job_step::read_configuration), print(odd),
                                                           end(job_step::read_configuration, false), finish(1)}));
    // Three lines are expected: start, end and result, with the odd name inside the end object's
    // message.
    ASSERT_EQ(lines.size(), 3u);
    // ESC escaped, the stray byte as U+FFFD, the quote and the backslash escaped.
    const std::string want = "\"message\":\"Error: cannot open we\\u001b[2Jird\xef\xbf\xbd\\\"na\\\\me\\\".cfg\"";
    EXPECT_NE(lines[1].find(want), std::string::npos) << lines[1];
}

TEST(JobReport, RetriesAreObjectsInJsonAndSilentInText) {
    const std::vector<event> events{
        start(job_step::send_configuration), [](job_report& r) { r.packet_refused(2); },
        [](job_report& r) { r.record_refused(40, 0x12, 3); }, end(job_step::send_configuration, true), finish(0)};
    // A step that succeeded and printed nothing shows nothing in text, even after refused packets
    // and records.
    EXPECT_EQ(play(report_format::text, events), "");
    const auto lines = lines_of(play(report_format::json, events));
    ASSERT_EQ(lines.size(), 5u);
    // packet_refused(2) gives a retry object with reply 21 and try 2, both taken from the current
    // step.
    EXPECT_EQ(lines[1], R"({"kind":"retry","port":"COM3","step":"send_configuration","reply":21,"try":2})");
    EXPECT_EQ(lines[2],
              R"({"kind":"retry","port":"COM3","step":"send_configuration","reply":18,"line":40,"errors":3})");
}

// A records step with progressed(done, records) for each done from 1 to records, then
// "Disconnected" printed after the step ended, then finish(0).
std::vector<event> upload_of(long records) {
    std::vector<event> events{start(job_step::records)};
    for (long done = 1; done <= records; ++done)
        events.push_back([done, records](job_report& r) { r.progressed(done, records); });
    events.push_back(end(job_step::records, true));
    events.push_back(print("Disconnected\n"));
    events.push_back(finish(0));
    return events;
}

// The search restarts one past each match, so overlapping matches are counted too.
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(JobReport, FirmwareProgressIsALineEveryTenthElsewhereAndRewrittenAtATerminal) {
    const std::string piped = play(report_format::text, upload_of(57));
    // Away from a terminal, 57 records give 10 progress lines, each on its own line with no CR,
    // the last at 100.0%.
    EXPECT_EQ(count_of(piped, "s TTC "), 10) << piped;
    EXPECT_EQ(count_of(piped, "\r"), 0);
    EXPECT_NE(piped.find("100.0%"), std::string::npos);

    const std::string terminal = play(report_format::text, upload_of(57), true);
    // At a terminal the line is rewritten with a CR after every record: 57 records give 57 CRs.
    EXPECT_EQ(count_of(terminal, "\r"), 57) << "rewritten after every record";
    // The progress bar's last '=' is followed by a line feed before the next text, so
    // "Disconnected" does not land on the progress line.
    EXPECT_NE(terminal.find("=\nDisconnected\n"), std::string::npos) << "the line is ended before the next one";

    const std::string json = play(report_format::json, upload_of(570));
    // 570 records give 100 progress objects, one per whole percent. The first comes at done 6,
    // since 5/570 is 0.88% and 6/570 is 1.05%.
    EXPECT_EQ(count_of(json, R"("kind":"progress")"), 100) << "one object a whole percent";
    EXPECT_NE(json.find(R"("done":6,"total":570,"percent":1})"), std::string::npos) << "the first whole percent";
    EXPECT_NE(json.find(R"("done":570,"total":570,"percent":100})"), std::string::npos);
}

// With two records both updates are whole percents (50 and 100), so JSON gets two progress
// objects, while text shows none outside the records step.
TEST(JobReport, ProgressOfOtherStepsIsShownInJsonOnly) {
    const std::vector<event> events{start(job_step::echo_test), [](job_report& r) { r.progressed(1, 2); },
                                    [](job_report& r) { r.progressed(2, 2); }, end(job_step::echo_test, true),
                                    finish(0)};
    EXPECT_EQ(play(report_format::text, events), "");
    EXPECT_EQ(count_of(play(report_format::json, events), "\"progress\""), 2);
}

}  // namespace
}  // namespace zuv
