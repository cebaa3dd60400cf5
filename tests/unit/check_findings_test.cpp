// --check's warnings come from the readers as they read; collecting them
// must change nothing the console prints or the readers store.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/conf_reader.h"
#include "config/config_state.h"
#include "core/findings.h"
#include "core/output.h"
#include "firmware/inhexverify.h"
#include "rules/rules_reader.h"
#include "rules/rules_state.h"

namespace zuv {
namespace {

// Texts that earn warnings, notes and errors alike.
const std::vector<std::string> configuration_texts = {
    "call N0CALL\nposition 47d 36m, -122d 18m\nlat 95d\nlon 200d\n",
    "beacon 0600\nssid 09\naltitude 0100f\ndupewin 30s\nratelimcall abc\nhost 9600x\n",
    "digipath WIDE1-1,WIDE2-2,A,B,C,D,E,F,G\tx\nbcomment " + std::string(60, 'c') + "\n",
    "nsr on\nlog off\nnonaprs pass\ncontrolcall K7ABC-16\ncontrolcall ABCDEFGH\nicon />x\nuitrace on\nuitrace\n",
    "substitutepath 1 X 1 A,B,C,D,E,F,G,H,I,J\ndeletepath 2 RELAY 2 3\n" + std::string(300, '#') + "\n",
    "\xEF\xBB\xBF" "call N0CALL\n",
    "call N0CALL\rssid 3\r",
    "nsr on\nssid 16\n",
};

// Each text here must make the rules reader record at least one finding, because the test below
// expects found.items not to be empty.
const std::vector<std::string> rules_texts = {
    "pass source k7abc-9\ndrop destin APZ* APX*\nimplicit drop everything else\n",
    std::string(256, ';') + "\npass circle 25 39d 45m, -105d extra\n",
    "pass source k7abc-9\npass source k7abc-9\n",
    "\xEF\xBB\xBF" "drop destin APZ*\n",
};

// These texts are not required to produce findings. The firmware test compares only the return
// codes and the printed text.
const std::vector<std::string> firmware_texts = {
    ":10010000214601360121470136007EFE09D2190140\n",
    ":10010000214601360121470136007EFE09D2190140\n:0401040001020304ED\n:00000001FF\n:00000001FF\n",
    ":0401020001020304EF\n",
    ":10010000214601360121470136007EFE09D2190140  \n",
    "\xEF\xBB\xBF:00000001FF\r",
};

// fmemopen reads straight from the string's own buffer, so the string must be non-const and must
// stay alive until the stream is closed. Each caller keeps a local or loop copy for that reason.
std::FILE* file_of(std::string& text) { return fmemopen(text.data(), text.size(), "r"); }

// Holds everything one configuration read can change, so that a plain run and a collecting run can
// be compared field by field.
struct configuration_result {
    std::string out;
    std::vector<std::uint8_t> conf;
    std::int32_t digi_path_count;
    int rc;
};

// The text is taken by value because file_of needs a writable buffer that lives as long as fp. A
// null found gives the plain console run, and a non-null one switches collection on before the
// read starts.
configuration_result read_configuration(std::string text, reader_findings* found) {
    string_output out;
    config_state st(out);
    st.findings = found;
    std::FILE* fp = file_of(text);
    const int rc = conf_process_stream(st, fp, "t.cfg");
    std::fclose(fp);
    // The record bytes and the digi path count are copied out here because st ends with this call.
    return {out.text, {st.conf.bytes.begin(), st.conf.bytes.end()}, st.digi_path_count, rc};
}

// Each text is read twice into fresh states. found must end up non-empty, which proves the
// collecting path ran. Every printed byte, stored byte, digi path count and return code must match
// the plain run.
TEST(CheckFindings, CollectingThemChangesNothingTheConfigurationReaderPrintsOrStores) {
    for (const std::string& text : configuration_texts) {
        reader_findings found("t.cfg");
        const configuration_result console = read_configuration(text, nullptr);
        const configuration_result checked = read_configuration(text, &found);
        EXPECT_FALSE(found.items.empty()) << text;
        EXPECT_EQ(checked.out, console.out) << text;
        EXPECT_EQ(checked.conf, console.conf) << text;
        EXPECT_EQ(checked.digi_path_count, console.digi_path_count) << text;
        EXPECT_EQ(checked.rc, console.rc) << text;
    }
}

TEST(CheckFindings, CollectingThemChangesNothingTheRulesReaderPrintsOrStores) {
    // The loop copies each text because file_of needs a non-const string.
    for (std::string text : rules_texts) {
        std::vector<std::uint8_t> images[2];
        std::string printed[2];
        int rcs[2];
        reader_findings found("t.rules");
        for (int checking = 0; checking < 2; ++checking) {
            string_output out;
            // A fresh conf is made for each run and handed to the reader. Its bytes join the
            // image, so any write the reader makes to it must also match between the runs.
            conf_record conf{};
            rules_state st(out, conf);
            st.findings = checking ? &found : nullptr;
            std::FILE* fp = file_of(text);
            rcs[checking] = rules_read(st, fp, "t.rules");
            std::fclose(fp);
            printed[checking] = out.text;
            // Rule records are joined in table order, so a difference in count, order or content
            // makes the images unequal.
            for (const rule_record& r : st.rule_table)
                images[checking].insert(images[checking].end(), r.bytes.begin(), r.bytes.end());
            images[checking].insert(images[checking].end(), conf.bytes.begin(), conf.bytes.end());
        }
        EXPECT_FALSE(found.items.empty()) << text;
        EXPECT_EQ(printed[1], printed[0]) << text;
        EXPECT_EQ(images[1], images[0]) << text;
        EXPECT_EQ(rcs[1], rcs[0]) << text;
    }
}

TEST(CheckFindings, CollectingThemChangesNothingTheFirmwareCheckPrintsOrCounts) {
    for (std::string text : firmware_texts) {
        reader_findings found("t.hex");
        string_output console;
        string_output checked;
        std::FILE* fp = file_of(text);
        const int console_rc = inhexverify(console, fp);
        const int checked_rc = inhexverify(checked, fp, &found);
        std::fclose(fp);
        EXPECT_EQ(checked_rc, console_rc) << text;
        EXPECT_EQ(checked.text, console.text) << text;
    }
}

// The load map of the firmware check: which records load an address again,
// across extended addresses, and where the file's end is.
TEST(CheckFindings, FirmwareRecordsThatLoadAnAddressAgain) {
    struct load_case {
        const char* what;
        std::string text;
        std::vector<finding> found;
    } cases[] = {
        {"adjacent records", ":0400000001020304F2\n:0400040005060708DE\n:00000001FF\n", {}},
        {"the same bytes in two segments are two addresses",
         ":020000021000EC\n:0400000001020304F2\n:020000022000DC\n:0400000001020304F2\n:00000001FF\n", {}},
        {"an overlap across a linear address record",
         ":020000040001F9\n:0400000001020304F2\n:020000040000FA\n:020000021000EC\n:0400000001020304F2\n:00000001FF\n",
         {{5, finding_kind::warning, "the record loads 0x00010000..0x00010003, which line 2 loaded already"}}},
        {"one warning for a record over two earlier ones",
         ":0400000001020304F2\n:0400040005060708DE\n:080000000102030405060708D4\n:00000001FF\n",
         {{3, finding_kind::warning, "the record loads 0x0000..0x0003, which line 1 loaded already"}}},
        {"no end-of-file record, named at the last record", ":0400000001020304F2\n# end\n",
         {{1, finding_kind::warning, "the file has no end-of-file record (:00000001FF): it may have been cut short"}}},
    };
    for (load_case& c : cases) {
        reader_findings found("t.hex");
        string_output out;
        std::FILE* fp = file_of(c.text);
        // Every case must still pass the check with a positive return; out.text is shown when it
        // does not.
        EXPECT_GT(inhexverify(out, fp, &found), 0) << c.what << ": " << out.text;
        std::fclose(fp);
        EXPECT_EQ(found.items, c.found) << c.what;
    }
}

}  // namespace
}  // namespace zuv
