/*
 * Reads a rules file line by line into the shared rule table and the implicit action. rules_read
 * resets the state, then process_line takes each line's action word and command keyword. Implicit
 * keywords only set the implicit action. Rule kinds go to build_rule, which fills the next free
 * record, reads the arguments, refuses duplicates and keeps the line's number and text. The
 * stored-rule count is written to the configuration only after every line succeeds. rules_process
 * opens and closes the file around rules_read.
 */
#include "rules/rules_reader.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/args.h"
#include "core/visible.h"
#include "core/text_lines.h"
#include "rules/rule_line.h"
#include "rules/rules_state.h"

namespace zuv {

const std::array<rule_action_entry, 3> rule_action_table{{
    {"drop", action_drop},
    {"pass", action_pass},
    {"implicit", action_implicit},
}};

const std::array<keyword_entry, 12> rule_keyword_table{{
    {"implicit", kw_implicit},
    {"pass", kw_pass},
    {"drop", kw_drop},
    {"destin", kw_destin},
    {"dst", kw_destin},
    {"source", kw_source},
    {"src", kw_source},
    {"circle", kw_circle},
    {"compass", kw_compass},
    {"rectangle", kw_rectangle},
    {"sector", kw_sector},
    {"digi", kw_digi},
}};

rule_line::rule_line(rules_state& state, std::string_view name, int line_number, std::string_view line_text)
    : reader_line(state.out, name, line_number, line_text, state.findings), st(state) {}

namespace {

struct rules_read_state {
    // Implicit lines take no record, so stored() is the next free index. For example, three rules
    // and one implicit line give accepted 4 and stored 3, so the next record goes to index 3.
    int accepted = 0;  // rule lines and implicit lines
    int implicit = 0;  // implicit lines

    int stored() const { return accepted - implicit; }
};

std::int16_t stored_line_number(int number) {
    return static_cast<std::int16_t>(number > INT16_MAX ? INT16_MAX : number);
}

int token_error(const rule_line& ln, const char* before, std::string_view token, const char* after, int code) {
    return line_error(ln, rule_tail, code, "%s%s%s", before, visible(ln.out, token).c_str(), after);
}

void reset_rules(rules_state& st) {
    // Clears every record, so neither the duplicate search nor the stored count carries anything
    // from an earlier read. The implicit action starts as pass.
    st.rule_table = rule_array{};
    st.conf.set(conf_field::rule_count, std::uint16_t{0});
    st.conf.set(conf_field::implicit_action, implicit_pass);
    st.rules_processed = 0;
    st.rule_lines = {};
    for (std::string& text : st.rule_texts) text.clear();
}

void set_implicit_rule(rules_state& st, keyword_code code, std::uint8_t action) {
    // The keyword drop always gives drop, and pass always gives pass. Only implicit follows the
    // action word. For example, "pass drop" gives drop and "drop implicit" gives pass.
    const bool drop = code == kw_drop || (code == kw_implicit && action == action_drop);
    st.conf.set(conf_field::implicit_action, drop ? implicit_drop : implicit_pass);
}

int build_rule(rules_read_state& rs, rule_line& ln, keyword_code code, std::uint8_t action) {
    // The record is filled in place before it is checked. It counts as stored only when accepted
    // is raised at the end.
    const int index = rs.stored();
    rule_record& rec = ln.st.rule_table[static_cast<std::size_t>(index)];
    rec.set(rule_field::flags, action);
    rec.set(rule_field::command, static_cast<std::uint8_t>(code));
    rec.set(rule_field::line, stored_line_number(ln.number));
    if (const int rc = read_rule_arguments(ln, code, rec); rc != rules_ok) return rc;

    // Only records before index are searched, so the new record never matches itself.
    const int dupe = find_rule_dupe(ln.st.rule_table, index, rec);
    if (dupe != no_rule_dupe)
        return line_error(ln, line_tail::none, rules_duplicate, "Duplicate Rule on line %d",
                          ln.st.rule_lines[static_cast<std::size_t>(dupe)]);
    // rule_lines and rule_texts share rule_table's indices. They are set only after the duplicate
    // check, so a later duplicate's message names this line.
    ln.st.rule_lines[static_cast<std::size_t>(index)] = ln.number;
    ln.st.rule_texts[static_cast<std::size_t>(index)].assign(ln.text);
    ++rs.accepted;
    return rules_ok;
}

int process_line(rules_read_state& rs, rule_line& ln) {
    const auto first = ln.cursor.next(word_separators);
    // A blank line, or one that opens with a comment character, is accepted with nothing stored.
    if (!first || is_comment_char((*first)[0])) return rules_ok;
    const auto action = lookup_keyword(rule_action_table, *first);
    if (action.matches == 0) return token_error(ln, "action ", *first, " invalid", rules_bad_action);
    if (action.matches > 1) return token_error(ln, "action ", *first, " ambiguous", rules_bad_action);

    const auto second = ln.cursor.next(word_separators);
    if (!second) return line_error(ln, rule_tail, rules_missing_arguments, "missing arguments");
    if (is_comment_char((*second)[0])) return line_error(ln, rule_tail, rules_missing_command, "missing command");
    // accepted counts implicit lines too, so they use up the limit. The check comes before the
    // keyword lookup.
    if (rs.accepted >= static_cast<int>(max_rules))
        return line_error(ln, rule_tail, rules_limit_exceeded, "rule limit (%d) exceeded", static_cast<int>(max_rules));
    const auto keyword = lookup_keyword(rule_keyword_table, *second);
    if (keyword.matches > 1) return token_error(ln, "Ambiguous command: ", *second, "", rules_bad_keyword);
    if (keyword.matches == 0) return token_error(ln, "command ", *second, " invalid", rules_bad_keyword);

    // Here exactly one row matched, so row is set.
    switch (keyword.row->code) {
    case kw_implicit:
    case kw_pass:
    case kw_drop:
        set_implicit_rule(ln.st, keyword.row->code, action.row->value);
        ++rs.accepted;
        ++rs.implicit;
        warn_ignored(ln,
                     std::string("the implicit rule read as ") +
                         (ln.st.conf.get(conf_field::implicit_action) == implicit_drop ? "drop" : "pass"));
        return rules_ok;
    default:
        return build_rule(rs, ln, keyword.row->code, action.row->value);
    }
}

}  // namespace

int rules_read(rules_state& st, std::FILE* fp, std::string_view file_name) {
    reset_rules(st);
    rules_read_state rs;
    text_line_source src{fp};
    const int rc = read_reader_lines(st.out, st.findings, src, file_name, rules_cannot_read,
                                     [&](int number, std::string_view text) {
                                         // Each line gets a fresh rule_line bound to the shared
                                         // state, while rs carries the counts across lines.
                                         rule_line ln(st, file_name, number, text);
                                         return process_line(rs, ln);
                                     });
    if (rc != rules_ok) return rc;
    // Reached only on success. After a failed read, rule_count and rules_processed keep the zeros
    // that reset_rules gave them.
    st.conf.set(conf_field::rule_count, static_cast<std::uint16_t>(rs.stored()));
    st.rules_processed = 1;
    st.out.print("Rules processed %d, implicit %d\n", rs.stored(), rs.implicit);
    return rules_ok;
}

int rules_process(rules_state& st, const char* rfp) {
    if (rfp == nullptr) {
        st.out.put("rules_process: Error: param rfp is invalid\n");
        return rules_no_file_name;
    }
    std::FILE* fp = open_text_file_or_report(st.out, rfp);
    if (fp == nullptr) return rules_cannot_open;
    const int rc = rules_read(st, fp, rfp);
    // Closed whatever rules_read returned.
    std::fclose(fp);
    return rc;
}

int find_rule_dupe(const rule_array& table, int count, const rule_record& rep) {
    // A count larger than the table is cut to its size.
    if (count > static_cast<int>(table.size())) count = static_cast<int>(table.size());
    for (int i = 0; i < count; ++i) {
        const rule_record& r = table[static_cast<std::size_t>(i)];
        // command and flags tell most rules apart, so they are compared first.
        if (r.get(rule_field::command) != rep.get(rule_field::command) ||
            r.get(rule_field::flags) != rep.get(rule_field::flags))
            continue;
        // The bytes ahead of the command field's offset are compared. Together with the command
        // and flags checked above, they decide a duplicate.
        if (std::memcmp(r.bytes.data(), rep.bytes.data(), rule_field::command.off) == 0) return i;
    }
    return no_rule_dupe;
}

int check_rule_dupe(rules_state& st, int count, const rule_record* rep) {
    if (rep == nullptr) {
        st.out.put("check_rule_dupe: Error: param rep is invalid\n");
        return rules_dupe_no_record;
    }
    const int i = find_rule_dupe(st.rule_table, count, *rep);
    // Gives the stored, clamped line number of the match, or 0 when there is none.
    return i == no_rule_dupe ? 0 : st.rule_table[static_cast<std::size_t>(i)].get(rule_field::line);
}

int rules_file(rules_state& st, const char* rfp) {
    const int rc = rules_process(st, rfp);
    // The return code is passed on unchanged; only the message is added.
    if (rc != rules_ok) st.out.put("\a\aError: Rule processing failed\n");
    return rc;
}

void rules_command(rules_state& st, arg_cursor& args) {
    const auto name = file_name_arg(st.out, args);
    // When file_name_arg gives no name, nothing is read.
    if (name) rules_file(st, name->c_str());
}

}  // namespace zuv
