// The one-shot subcommands on the command line: what each asks for, the
// ports written as at the console, and every refusal with status 2 before
// anything is read or sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/output.h"
#include "shell/options.h"

namespace zuv {
namespace {

struct parsed {
    start_request request;
    std::string out;
    std::string err;
};

// Builds argv the way main receives it, with the program name "zuvdigi" put first, so each test
// passes only what a user would type. The c_str pointers stay valid because args is not changed
// after argv is built and outlives the call.
parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zuvdigi");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    string_output out, err;
    // argv holds no trailing null entry, and the count passed is its size: for download --port 3
    // a.cfg b.rules it is 6, the program name included.
    start_request r = parse_command_line(static_cast<int>(argv.size()), argv.data(), out, err);
    return {r, out.text, err.text};
}

TEST(JobOptions, EachSubcommandAsksForItsJob) {
    // One row per command line, holding every field the resulting job_request should have.
    // first_file is the firmware file for firmware jobs and the configuration file for the others,
    // and second_file is the rules file. A rate or count of 0 is what a row expects when its line
    // gives none.
    struct job_case {
        std::vector<std::string> args;
        job_kind kind;
        std::vector<int> ports;
        long rate;
        bool json, yes;
        std::string first_file, second_file;
        long count;
    } cases[] = {
        {{"download", "--port", "3", "a.cfg", "b.rules"}, job_kind::download, {3}, 0, false, false, "a.cfg", "b.rules", 0},
        {{"download", "--port", "com3", "--rate", "38400", "--json", "a.cfg", "b.rules"},
         job_kind::download, {3}, 38400, true, false, "a.cfg", "b.rules", 0},
        {{"download", "--port", "1,com2", "--port", "COM20", "a b.cfg", "b.rules"},
         job_kind::download, {1, 2, 20}, 0, false, false, "a b.cfg", "b.rules", 0},
        {{"download", "--port", "1", "--", "-odd.cfg", "b.rules"}, job_kind::download, {1}, 0, false, false, "-odd.cfg",
         "b.rules", 0},
        {{"firmware", "--yes", "--port", "5", "f.hex"}, job_kind::firmware, {5}, 0, false, true, "f.hex", "", 0},
        {{"serialtest", "--port", "2", "--rate", "4800", "10"}, job_kind::serialtest, {2}, 4800, false, false, "", "", 10},
    };
    // The rows cover the forms a port may take: a bare number, com3 or COM20 in either case, a
    // comma list, and a repeated --port whose numbers join in order ("1,com2" then "COM20" give
    // {1, 2, 20}). They also show that -- lets a file name start with a dash, and that a name with
    // a space stays one argument.
    for (const job_case& c : cases) {
        const parsed p = parse(c.args);
        // ASSERT ends the whole test at the first row that is not parsed as a job, printing its
        // subcommand and the parser's error text.
        ASSERT_EQ(p.request.action, start_action::job) << c.args[0] << ": " << p.err;
        const job_request& j = p.request.job;
        EXPECT_EQ(j.kind, c.kind);
        EXPECT_EQ(j.ports, c.ports);
        EXPECT_EQ(j.rate, c.rate);
        EXPECT_EQ(j.json, c.json);
        EXPECT_EQ(j.yes, c.yes);
        // Only one of firmware_file and config_file is compared, chosen by the row's kind.
        EXPECT_EQ(c.kind == job_kind::firmware ? j.firmware_file : j.config_file, c.first_file);
        EXPECT_EQ(j.rules_file, c.second_file);
        EXPECT_EQ(j.count, c.count);
    }
}

TEST(JobOptions, RefusesABadCommandLineWithTheReasonAndTheUsage) {
    // reason is looked for as a substring of err, so a row can name just the offending option, as
    // "--yes" for serialtest or "--rate" for firmware. Ports 0 and 21 bracket the 1..20 range, and
    // "3,com3" names one port twice in two spellings.
    struct refusal_case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"download", "a.cfg", "b.rules"}, "--port is required"},
        {{"download", "--port", "1", "a.cfg"}, "RULES is required"},
        {{"download", "--port", "0", "a.cfg", "b.rules"}, "--port: invalid COM port number (1..20): 0"},
        {{"download", "--port", "1,21", "a.cfg", "b.rules"}, "--port: invalid COM port number (1..20): 21"},
        {{"download", "--port", "comx", "a.cfg", "b.rules"}, "--port: invalid COM port number (1..20): comx"},
        {{"download", "--port", "3,com3", "a.cfg", "b.rules"}, "--port: COM3 is named twice"},
        {{"download", "--port", "1", "--rate", "115200", "a.cfg", "b.rules"}, "--rate: invalid baud rate: 115200"},
        {{"serialtest", "--port", "1", "0"}, "COUNT: Invalid iteration count: 0"},
        {{"serialtest", "--port", "1", "--yes", "3"}, "--yes"},
        {{"firmware", "--port", "1", "--rate", "9600", "f.hex"}, "--rate"},
        {{"--trace", "t.log", "serialtest", "--port", "1", "3"}, "take none of --check, --list-ports, --trace"},
    };
    for (const refusal_case& c : cases) {
        const parsed p = parse(c.args);
        // Every refusal ends the run with start_action::done and status 2. It puts the reason and
        // a usage line on err, no BEL in it, and nothing on out.
        EXPECT_EQ(p.request.action, start_action::done) << c.reason;
        EXPECT_EQ(p.request.status, 2) << c.reason;
        EXPECT_NE(p.err.find(c.reason), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("usage: zuvdigi "), std::string::npos) << p.err;
        EXPECT_EQ(p.err.find('\a'), std::string::npos) << p.err;
        EXPECT_EQ(p.out, "");
    }
}

// Without a subcommand the global options pick the action. --trace alone still starts the console,
// while --list-ports and --check take their own actions. Before a subcommand, --trace is refused,
// as the last refusal row shows.
TEST(JobOptions, WithoutASubcommandTheProgramStaysTheConsole) {
    EXPECT_EQ(parse({}).request.action, start_action::console);
    EXPECT_EQ(parse({"--trace", "t.log"}).request.action, start_action::console);
    EXPECT_EQ(parse({"--list-ports"}).request.action, start_action::list_ports);
    EXPECT_EQ(parse({"--check", "a.cfg"}).request.action, start_action::check);
}

// single_port_arguments turns a parsed job back into a command line for one port. Parsing that
// line must give the same job limited to that port, with a configuration file that begins with a
// dash still read as a file name.
TEST(JobOptions, EachPortsProcessGetsTheSameJobForItsPortAlone) {
    const parsed p = parse({"download", "--port", "1,2", "--rate", "9600", "--json", "--", "-a.cfg", "b.rules"});
    ASSERT_EQ(p.request.action, start_action::job) << p.err;
    const parsed child = parse(single_port_arguments(p.request.job, 2));
    ASSERT_EQ(child.request.action, start_action::job) << child.err;
    EXPECT_EQ(child.request.job.kind, job_kind::download);
    EXPECT_EQ(child.request.job.ports, std::vector<int>{2});
    EXPECT_EQ(child.request.job.rate, 9600);
    EXPECT_TRUE(child.request.job.json);
    EXPECT_EQ(child.request.job.config_file, "-a.cfg");
    EXPECT_EQ(child.request.job.rules_file, "b.rules");

    // The questions asked once for every port: each process is told the answer.
    job_request firmware = parse({"firmware", "--port", "3,4", "f w.hex"}).request.job;
    // yes is set here as if answered once for all ports, since the parse itself gave false. The
    // child's command line has to carry it, together with a firmware file name that holds a space.
    firmware.yes = true;
    const parsed updater = parse(single_port_arguments(firmware, 4));
    ASSERT_EQ(updater.request.action, start_action::job) << updater.err;
    EXPECT_EQ(updater.request.job.kind, job_kind::firmware);
    EXPECT_TRUE(updater.request.job.yes);
    EXPECT_EQ(updater.request.job.firmware_file, "f w.hex");
}

}  // namespace
}  // namespace zuv
