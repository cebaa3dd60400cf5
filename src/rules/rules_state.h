#pragma once
// What the rules subsystem keeps for the length of a run. The rule count and
// the implicit action are fields of the configuration record, so the rules
// reach into it.

#include <array>
#include <string>

#include "config/conf_record.h"
#include "core/findings.h"
#include "core/output.h"
#include "rules/rule_record.h"

namespace zuv {

struct rules_state {
    rules_state(output& out_sink, conf_record& conf_image) : out(out_sink), conf(conf_image) {}
    rules_state(const rules_state&) = delete;
    rules_state& operator=(const rules_state&) = delete;

    output& out;        // the operator's console
    conf_record& conf;  // rule_count and implicit_action live here
    rule_array rule_table{};
    int rules_processed = 0;  // 1 once a file was read to its end without error
    // Where each stored rule came from, beside the records the device gets:
    // its line in full (a record holds at most 32767) and the line's text.
    std::array<int, max_rules> rule_lines{};
    std::array<std::string, max_rules> rule_texts{};
    // Where --check collects what the lines read as; the console gives none.
    reader_findings* findings = nullptr;
};

}  // namespace zuv
