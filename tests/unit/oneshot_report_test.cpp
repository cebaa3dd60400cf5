// What a one-shot job shows of the console's messages: one line a step, the
// line that decided a failure, no BEL, the progress drawn by the report, and
// with --json objects that parse, whatever bytes the messages held.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

std::string play(report_format format, const std::vector<event>& events, bool terminal = false) {
    string_output out;
    out.terminal = terminal;
    job_report report(out, format, "COM3");
    for (const event& e : events) e(report);
    return out.text;
}

const std::string no_product =
    "Connecting at 19200...\n\n\a\aError: did not receive the Zuvedidude prompt!\nExpected: Zuvedidude\n"
    "Got: length 3 (0x3):\n   0 0000| 41 42 43 | ABC\n";

TEST(JobReport, ShowsEachStepAsOneLine) {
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
    for (const report_case& c : cases) EXPECT_EQ(play(report_format::text, c.events), c.shown) << c.what;
}

std::vector<nlohmann::json> parsed_lines(const std::string& text) {
    std::vector<nlohmann::json> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
    return objects;
}

TEST(JobReport, JsonGivesEveryEventAndTheResultWithTheMessageThatDecided) {
    const std::string text = play(report_format::json,
                                  {start(job_step::connect), print(no_product), end(job_step::connect, false),
                                   print("\a\aError: a later message does not decide\n"), finish(3)});
    const auto objects = parsed_lines(text);
    ASSERT_EQ(objects.size(), 4u) << text;
    EXPECT_EQ(objects[0], nlohmann::json::parse(R"({"kind":"start","port":"COM3","step":"connect"})"));
    EXPECT_EQ(objects[1]["kind"], "end");
    EXPECT_EQ(objects[1]["ok"], false);
    EXPECT_EQ(objects[1]["message"], "Error: did not receive the Zuvedidude prompt!");
    EXPECT_EQ(objects[1]["lines"].size(), 5u) << "every line of the step, the dump's included";
    EXPECT_EQ(objects[2]["kind"], "message");
    EXPECT_EQ(objects[3]["kind"], "result");
    EXPECT_EQ(objects[3]["status"], 3);
    EXPECT_EQ(objects[3]["result"], "device not reached");
    EXPECT_EQ(objects[3]["message"], "Error: did not receive the Zuvedidude prompt!");
}

TEST(JobReport, JsonLinesParseWhateverBytesTheMessagesHold) {
    // A file name with a control byte, a byte that is not UTF-8, a quote.
    const std::string odd = "\a\aError: cannot open we\x1b[2Jird\xff\"name\".cfg\n";
    const std::string text = play(report_format::json, {start(job_step::read_configuration), print(odd),
                                                        end(job_step::read_configuration, false), finish(1)});
    const auto objects = parsed_lines(text);
    ASSERT_EQ(objects.size(), 3u) << text;
    const std::string message = objects[1]["message"];
    EXPECT_NE(message.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(message.find("\xef\xbf\xbd"), std::string::npos) << "the stray byte as U+FFFD";
    EXPECT_EQ(text.find('\a'), std::string::npos);
}

TEST(JobReport, RetriesAreObjectsInJsonAndSilentInText) {
    const std::vector<event> events{
        start(job_step::send_configuration), [](job_report& r) { r.packet_refused(2); },
        [](job_report& r) { r.record_refused(40, 0x12, 3); }, end(job_step::send_configuration, true), finish(0)};
    EXPECT_EQ(play(report_format::text, events), "");
    const auto objects = parsed_lines(play(report_format::json, events));
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[1], nlohmann::json::parse(
                              R"({"kind":"retry","port":"COM3","step":"send_configuration","reply":21,"try":2})"));
    EXPECT_EQ(objects[2], nlohmann::json::parse(
                              R"({"kind":"retry","port":"COM3","step":"send_configuration","reply":18,"line":40,"errors":3})"));
}

std::vector<event> upload_of(long records) {
    std::vector<event> events{start(job_step::records)};
    for (long done = 1; done <= records; ++done)
        events.push_back([done, records](job_report& r) { r.progressed(done, records); });
    events.push_back(end(job_step::records, true));
    events.push_back(print("Disconnected\n"));
    events.push_back(finish(0));
    return events;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(JobReport, FirmwareProgressIsALineEveryTenthElsewhereAndRewrittenAtATerminal) {
    const std::string piped = play(report_format::text, upload_of(57));
    EXPECT_EQ(count_of(piped, "s TTC "), 10) << piped;
    EXPECT_EQ(count_of(piped, "\r"), 0);
    EXPECT_NE(piped.find("100.0%"), std::string::npos);

    const std::string terminal = play(report_format::text, upload_of(57), true);
    EXPECT_EQ(count_of(terminal, "\r"), 57) << "rewritten after every record";
    EXPECT_NE(terminal.find("=\nDisconnected\n"), std::string::npos) << "the line is ended before the next one";

    const auto objects = parsed_lines(play(report_format::json, upload_of(570)));
    int progress = 0;
    long last_percent = -1;
    for (const auto& o : objects) {
        if (o["kind"] != "progress") continue;
        ++progress;
        EXPECT_GT(o["percent"].get<long>(), last_percent);
        last_percent = o["percent"];
    }
    EXPECT_EQ(progress, 100) << "one object a whole percent";
    EXPECT_EQ(last_percent, 100);
}

TEST(JobReport, ProgressOfOtherStepsIsShownInJsonOnly) {
    const std::vector<event> events{start(job_step::echo_test), [](job_report& r) { r.progressed(1, 2); },
                                    [](job_report& r) { r.progressed(2, 2); }, end(job_step::echo_test, true),
                                    finish(0)};
    EXPECT_EQ(play(report_format::text, events), "");
    EXPECT_EQ(count_of(play(report_format::json, events), "\"progress\""), 2);
}

}  // namespace
}  // namespace zuv
