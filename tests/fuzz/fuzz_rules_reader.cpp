// Any bytes as a rules file: at most 30 rules are stored, a refusal always
// says why, and the display shows any table the reader leaves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "config/config_state.h"
#include "core/findings.h"
#include "core/output.h"
#include "rules/rules_display.h"
#include "rules/rules_reader.h"
#include "rules/rules_state.h"

#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zuv::fuzz::memory_file file(data, size);
    if (file.get() == nullptr) return 0;
    zuv::string_output out;
    zuv::config_state config(out);
    zuv::conf_load_defaults(config);
    zuv::rules_state st(out, config.conf);
    const int rc = zuv::rules_read(st, file.get(), "fuzz.rules");
    const auto count = st.conf.get(zuv::conf_field::rule_count);
    if (count > 30) std::abort();
    if (rc == 0 && st.rules_processed != 1) std::abort();
    if (rc != 0 && (out.text.empty() || count != 0)) std::abort();
    // --check reads the same file collecting its findings: what the reader
    // prints and stores must not change by a byte.
    zuv::string_output checked_out;
    zuv::config_state checked_config(checked_out);
    zuv::conf_load_defaults(checked_config);
    zuv::rules_state checked(checked_out, checked_config.conf);
    zuv::reader_findings found("fuzz.rules");
    checked.findings = &found;
    std::rewind(file.get());
    if (zuv::rules_read(checked, file.get(), "fuzz.rules") != rc || checked_out.text != out.text ||
        checked_config.conf.bytes != config.conf.bytes)
        std::abort();
    for (std::size_t i = 0; i < st.rule_table.size(); ++i)
        if (checked.rule_table[i].bytes != st.rule_table[i].bytes) std::abort();
    zuv::rules_display(st);
    return 0;
}
