#include "shell/file_check.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "config/conf_reader.h"
#include "config/config_state.h"
#include "core/ascii.h"
#include "core/findings.h"
#include "core/messages.h"
#include "core/text_lines.h"
#include "core/visible.h"
#include "firmware/inhexverify.h"
#include "rules/rules_reader.h"
#include "rules/rules_state.h"

namespace zuv {

namespace {

// A line number the readers can print has at most ten digits; more is text.
constexpr std::size_t max_line_digits = 10;

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view without_leading_blanks(std::string_view s) {
    const std::size_t start = s.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view{} : s.substr(start);
}

// Takes "NAME[LINE]: " from the front of text; the line, or none when text
// does not start so.
std::optional<long long> take_line_prefix(std::string_view& text, std::string_view name) {
    if (!text.starts_with(name)) return std::nullopt;
    std::string_view rest = text.substr(name.size());
    if (!rest.starts_with('[')) return std::nullopt;
    std::size_t i = 1;
    const bool negative = i < rest.size() && rest[i] == '-';
    if (negative) ++i;
    long long line = 0;
    const std::size_t digits_at = i;
    for (; i < rest.size() && is_digit(rest[i]) && i - digits_at < max_line_digits; ++i)
        line = line * 10 + (rest[i] - '0');
    if (i == digits_at || !rest.substr(i).starts_with("]: ")) return std::nullopt;
    text = rest.substr(i + 3);
    return negative ? -line : line;
}

// The line a firmware message names in its text: "... line N in Firmware file!".
std::optional<long long> firmware_message_line(std::string_view text) {
    constexpr std::string_view before = "line ";
    constexpr std::string_view after = " in Firmware file!";
    if (!text.ends_with(after)) return std::nullopt;
    text.remove_suffix(after.size());
    const std::size_t digits = text.find_last_not_of("0123456789") + 1;
    if (digits == text.size() || digits < before.size() || text.substr(digits - before.size(), before.size()) != before)
        return std::nullopt;
    if (text.size() - digits > max_line_digits) return std::nullopt;
    long long line = 0;
    for (const char c : text.substr(digits)) line = line * 10 + (c - '0');
    return line;
}

// The first line of a message: its text without the BELs and "Error: ",
// and the line it names.
reader_fault message_head(std::string_view line, std::string_view name) {
    line = without_bells(line);
    if (line.starts_with(message_heads[0])) line.remove_prefix(message_heads[0].size());
    reader_fault fault;
    fault.line = take_line_prefix(line, name);
    if (!fault.line) fault.line = firmware_message_line(line);
    fault.text.assign(line);
    return fault;
}

void append_continuation(reader_fault& fault, std::string_view line) {
    line = without_leading_blanks(line);
    if (line.empty()) return;
    if (!fault.text.empty() && fault.text.back() != ' ') fault.text.push_back(' ');
    fault.text.append(line);
}

// Gives the unlocated faults in front of a located one its line.
void locate_forward(std::vector<reader_fault>& faults) {
    std::optional<long long> next_line;
    for (auto it = faults.rbegin(); it != faults.rend(); ++it) {
        if (it->line) {
            next_line = it->line;
        } else {
            it->line = next_line;
        }
    }
}

const char* plural(long n) { return n == 1 ? "" : "s"; }

// What a reader printed, taken aside: at a terminal the readers already show
// a file's control bytes, elsewhere they pass them as they are.
struct reader_capture {
    explicit reader_capture(const output& out) { printed.terminal = out.is_terminal(); }
    string_output printed;
};

// The summary of a good file, or the faults of a bad one; true when good.
struct check_report {
    bool passed = false;
    std::string summary;
};

check_report check_configuration(string_output& printed, const std::string& name, reader_findings& found) {
    config_state st(printed);
    st.findings = &found;
    if (conf_process(st, name.c_str()) != 0) return {};
    int items = 0;
    const std::size_t at = printed.text.rfind("Configuration items processed ");
    if (at != std::string::npos) std::sscanf(printed.text.c_str() + at, "Configuration items processed %d", &items);
    char summary[96];
    std::snprintf(summary, sizeof summary, "%d configuration item%s", items, plural(items));
    return {true, summary};
}

check_report check_rules(string_output& printed, const std::string& name, reader_findings& found) {
    conf_record conf{};
    rules_state st(printed, conf);
    st.findings = &found;
    if (rules_process(st, name.c_str()) != 0) return {};
    const long rules = conf.get(conf_field::rule_count);
    const bool drop = conf.get(conf_field::implicit_action) == implicit_drop;
    char summary[96];
    std::snprintf(summary, sizeof summary, "%ld rule%s, implicit action %s", rules, plural(rules),
                  drop ? "drop" : "pass");
    return {true, summary};
}

// Opened and checked as the firmware command does it before the port is touched.
check_report check_firmware(string_output& printed, const std::string& name, reader_findings& found) {
    std::FILE* fp = open_text_file_or_report(printed, name.c_str());
    if (fp == nullptr) return {};
    const int records = inhexverify(printed, fp, &found);
    std::fclose(fp);
    if (records < 1) return {};
    char summary[64];
    std::snprintf(summary, sizeof summary, "%d record%s", records, plural(records));
    return {true, summary};
}

check_report run_reader(file_kind kind, string_output& printed, const std::string& name, reader_findings& found) {
    switch (kind) {
    case file_kind::configuration:
        return check_configuration(printed, name, found);
    case file_kind::rules:
        return check_rules(printed, name, found);
    case file_kind::firmware:
        return check_firmware(printed, name, found);
    }
    return {};
}

// One line of the report: a fault, a warning or a note, in the order a
// compiler gives them: by line, a line's warnings before its error, and the
// notes after what they are about. Lines a message does not name come last.
struct report_line {
    std::optional<long long> line;
    int rank;  // 0 warning, 1 error, 2 note
    std::string text;
};

constexpr const char* rank_words[] = {"warning", "error", "note"};

void print_report_line(output& out, std::string_view shown_name, const report_line& r) {
    const int name_len = static_cast<int>(shown_name.size());
    if (r.line) {
        out.print("%.*s:%lld: %s: ", name_len, shown_name.data(), *r.line, rank_words[r.rank]);
    } else {
        out.print("%.*s: %s: ", name_len, shown_name.data(), rank_words[r.rank]);
    }
    // Put, not printed: a reader may pass a file's NUL byte on, and what
    // follows it belongs to the message too.
    out.put(r.text);
    out.put("\n");
}

std::vector<report_line> merged(const std::vector<reader_fault>& faults, const reader_findings& found,
                                const output& out) {
    std::vector<report_line> lines;
    for (const finding& f : found.items)
        lines.push_back({f.line, f.kind == finding_kind::warning ? 0 : 2, visible(out, f.text)});
    for (const reader_fault& f : faults) lines.push_back({f.line, 1, f.text});
    std::stable_sort(lines.begin(), lines.end(), [](const report_line& a, const report_line& b) {
        if (a.line.has_value() != b.line.has_value()) return a.line.has_value();
        if (a.line != b.line) return *a.line < *b.line;
        return a.rank < b.rank;
    });
    return lines;
}

bool check_file(const check_item& item, output& out, warnings_are strictness) {
    const std::string shown_name = visible(out, item.name);
    const std::optional<file_kind> kind = item.kind ? item.kind : kind_from_extension(item.name);
    if (!kind) {
        print_report_line(out, shown_name,
                          {std::nullopt, 1,
                           "unknown kind of file: name it .cfg, .rules, .hex or .ihx, or put --config, "
                           "--rules or --firmware in front of it"});
        return false;
    }
    reader_capture capture(out);
    reader_findings found(item.name);
    const check_report report = run_reader(*kind, capture.printed, item.name, found);
    std::vector<reader_fault> faults;
    if (!report.passed) {
        faults = reader_faults(capture.printed.text, visible(capture.printed, item.name));
        if (faults.empty()) faults.push_back({std::nullopt, "refused without a message"});
    }
    for (const report_line& r : merged(faults, found, out)) print_report_line(out, shown_name, r);
    if (!report.passed) return false;
    const std::size_t warnings = found.warnings();
    if (warnings > 0 && strictness == warnings_are::errors) {
        out.print("%s: error: %lu warning%s, which --strict counts as errors\n", shown_name.c_str(),
                  static_cast<unsigned long>(warnings),
                  plural(static_cast<long>(warnings)));
        return false;
    }
    if (warnings > 0) {
        out.print("%s: ok: %s, %lu warning%s\n", shown_name.c_str(), report.summary.c_str(),
                  static_cast<unsigned long>(warnings),
                  plural(static_cast<long>(warnings)));
    } else {
        out.print("%s: ok: %s\n", shown_name.c_str(), report.summary.c_str());
    }
    return true;
}

bool ends_with_ignoring_case(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    name.remove_prefix(name.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (ascii_lower(name[i]) != ending[i]) return false;
    return true;
}

}  // namespace

std::optional<file_kind> kind_from_extension(std::string_view name) {
    struct ending {
        std::string_view text;
        file_kind kind;
    };
    static constexpr std::array<ending, 5> endings{{
        {".cfg", file_kind::configuration},
        {".rules", file_kind::rules},
        {".hex", file_kind::firmware},
        {".ihx", file_kind::firmware},
        {".ihex", file_kind::firmware},
    }};
    for (const ending& e : endings)
        if (name.size() > e.text.size() && ends_with_ignoring_case(name, e.text)) return e.kind;
    return std::nullopt;
}

std::vector<reader_fault> reader_faults(std::string_view printed, std::string_view shown_name) {
    std::vector<reader_fault> faults;
    for (std::string_view line : split_lines(printed)) {
        // A line of a file that happens to start with a BEL is still the tail
        // of the message before it: a message needs its head after the BELs.
        if (begins_message(line) || (faults.empty() && !without_leading_blanks(line).empty())) {
            faults.push_back(message_head(line, shown_name));
        } else if (!faults.empty()) {
            append_continuation(faults.back(), line);
        }
    }
    locate_forward(faults);
    return faults;
}

int check_files(std::span<const check_item> items, output& out, warnings_are strictness) {
    bool all_passed = true;
    for (const check_item& item : items)
        if (!check_file(item, out, strictness)) all_passed = false;
    return all_passed ? 0 : 1;
}

}  // namespace zuv
