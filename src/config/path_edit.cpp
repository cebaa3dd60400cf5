/*
 * Parses substitutepath and deletepath lines into 12-byte entries of the configuration's path-edit
 * table, and prints that table back as text. path_edit_add checks its arguments and the free room,
 * then zeroes the slot that follows the entries in use. It then reads the match index and the digi
 * match, followed by either a substitution index with its digi list or a delete index; each step
 * stops at its first error after one message. Only after the duplicate and length checks pass does
 * it bump the substitution or delete counter, so a rejected line leaves its slot outside the
 * count. Substitution n keeps its digis in subst list n, and path_edit_display decodes entries and
 * lists from there.
 */
#include "config/path_edit.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "config/config_state.h"
#include "core/args.h"
#include "core/ascii.h"
#include "core/keyword.h"
#include "core/visible.h"

namespace zuv {

namespace {

// The three indexes and the digi match may be separated by ';' as well; the
// digis and the delete index end at any comment character.
constexpr std::string_view index_delims = " ,;\t";
constexpr std::string_view digi_delims = "#/; \t,";
// AX.25 holds the SSID in four bits, hence 15; it is stored doubled, so 15 becomes 30.
constexpr int max_ssid = 15;

// Every path-edit message repeats the line on a line of its own.
constexpr line_tail own_line = line_tail::own_line;

// Every parsing step receives this one object, so they all share one cursor: each take consumes a
// token, and the steps must run in the order the line is written.
struct edit_line {
    config_state& st;
    reader_line& ln;

    std::optional<std::string_view> take(std::string_view delims) { return ln.cursor.next(delims); }
    // A token as a message may show it.
    std::string shown(std::string_view text) const { return visible(st.out, text); }
};

int report_missing(const edit_line& l, const char* what, int code) {
    return line_error(l.ln, own_line, code, "argument(s) missing: %s", what);
}

// An SSID whose first character is not a digit: the message ends with that
// character as it stands (a NUL byte when nothing follows the '-'), then the line.
int ssid_char_error(const edit_line& l, std::string_view ssid_text, int code) {
    const char c = ssid_text.empty() ? '\0' : ssid_text[0];
    put_visible(l.st.out, std::string_view(&c, 1));
    return line_error_tail(l.ln, own_line, code);
}

// Lets one take_index serve all three indexes; only the wording and the failure codes differ.
struct index_rule {
    const char* shown;    // "Match" or "Action", as the messages name it
    const char* missing;  // the argument's name when it is missing
    int missing_code;
    int not_a_number_code;
    int too_big_code;
};

constexpr index_rule match_index_rule{"Match", "Match Index", path_edit_match_index_missing,
                                      path_edit_match_index_not_number, path_edit_match_index_too_big};
constexpr index_rule subst_index_rule{"Action", "Substitution Index", path_edit_subst_index_missing,
                                      path_edit_subst_index_not_number, path_edit_subst_index_too_big};
constexpr index_rule delete_index_rule{"Action", "Delete Index", path_edit_delete_index_missing,
                                       path_edit_delete_index_not_number, path_edit_delete_index_too_big};

// A digi index: '*' (0) or 0 to 8. The index, or a negative code.
int take_index(edit_line& l, std::string_view delims, const index_rule& rule) {
    const auto tok = l.take(delims);
    if (!tok) return report_missing(l, rule.missing, rule.missing_code);
    // '*' is judged by the first character alone, so "*7" also yields 0.
    if ((*tok)[0] == '*') return 0;
    // A token that starts with a digit cannot be negative, so only the upper bound needs checking
    // below.
    if (!is_digit((*tok)[0]))
        return line_error(l.ln, own_line, rule.not_a_number_code, "Invalid Digi %s Index [0..%d]: %s", rule.shown,
                          path_edit_max_index, l.shown(*tok).c_str());
    // decimal_int reads the leading digits only: "3x" gives 3, and a very long number saturates at
    // INT_MAX, which the next check rejects.
    const int n = decimal_int(*tok);
    if (n > path_edit_max_index)
        return line_error(l.ln, own_line, rule.too_big_code, "Invalid Digi %s Index [0..%d]: %d", rule.shown,
                          path_edit_max_index, n);
    return n;
}

// Digi Match: '*', CALL*, CALL-n or CALL, into the entry's call, ssid byte,
// type and modifier bits. 0 or a negative code.
int take_digi_match(edit_line& l, std::uint8_t* entry, std::uint8_t type) {
    using namespace path_edit_field;
    const auto tok = l.take(index_delims);
    if (!tok) return report_missing(l, "Digi Match", path_edit_digi_match_missing);
    // The type is written first and the modifiers ORed in after it, so no earlier modifier bits
    // survive in the flags byte.
    entry[edit_flags] = type;
    // A leading '*' matches any digi; the rest of the token is not looked at.
    if ((*tok)[0] == '*') {
        entry[edit_flags] |= mod_prefix | mod_any;
        return path_edit_ok;
    }
    std::string_view name = *tok;
    // A '*' anywhere makes a prefix match on the characters before it, and a '-' is then not
    // parsed, so "WIDE*-2" matches the prefix WIDE.
    if (const std::size_t star = name.find('*'); star != std::string_view::npos) {
        entry[edit_flags] |= mod_prefix;
        name = name.substr(0, star);
    } else if (const std::size_t dash = name.find('-'); dash != std::string_view::npos) {
        name = name.substr(0, dash);
        const std::string_view ssid_text = tok->substr(dash + 1);
        if (ssid_text.empty() || !is_digit(ssid_text[0])) {
            line_error_head(l.ln);
            l.st.out.print("Digi Match: Digi %s invalid SSID range [0..15]: ", l.shown(name).c_str());
            return ssid_char_error(l, ssid_text, path_edit_digi_match_ssid_not_number);
        }
        const int ssid = decimal_int(ssid_text);
        if (ssid > max_ssid)
            return line_error(l.ln, own_line, path_edit_digi_match_ssid_too_big,
                              "Digi Match: Digi %s invalid SSID range [0..15]: %d", l.shown(name).c_str(), ssid);
        entry[edit_flags] |= mod_ssid;
        // The SSID sits doubled, in bits 1 to 4 as in an AX.25 address: WIDE2-2 stores 4, which
        // match_text shifts back to 2.
        entry[ssid_byte] = static_cast<std::uint8_t>(ssid * 2);
    }
    // The length is checked on the call alone, after any '*' or "-n" is cut off; six characters
    // plus the zero fill the 7-byte call field.
    if (name.size() > path_edit_call_max)
        return line_error(l.ln, own_line, path_edit_digi_match_too_long, "Digi Match: Digi %s exceeds length %d",
                          l.shown(name).c_str(), static_cast<int>(path_edit_call_max));
    store_upper(entry + call.off, name);
    return path_edit_ok;
}

// The AX.25 SSID octet of a substitution digi. A digi written with '*' has
// been repeated; a WIDE digi that has been repeated is used up, so its SSID
// goes to 0. A plain call without an SSID is sent as repeated too.
std::uint8_t digi_octet(std::string_view call, bool starred, int ssid) {
    // Worked: N0CALL-3 gives 0x60 | 6 = 0x66; RELAY with no SSID gives 0xE0; WIDE2-2* gives 0xE0,
    // its SSID dropped; N0CALL-3* gives 0xE6.
    const std::uint8_t ssid_bits = static_cast<std::uint8_t>(ssid * 2);
    if (!starred) return ssid == 0 ? octet_repeated | octet_reserved : octet_reserved | ssid_bits;
    if (call.starts_with("WIDE")) return octet_repeated | octet_reserved;
    return octet_repeated | octet_reserved | ssid_bits;
}

// One substitution digi (number from 1) into slot. 0 or a negative code.
int store_digi(edit_line& l, std::string_view tok, int number, std::uint8_t* slot) {
    // The star may stand anywhere in the token, so "WIDE2-2*" and "WIDE2*" both count as repeated.
    const bool starred = tok.find('*') != std::string_view::npos;
    int ssid = 0;
    std::string_view call = tok;
    if (const std::size_t dash = tok.find('-'); dash != std::string_view::npos) {
        call = tok.substr(0, dash);
        const std::string_view ssid_text = tok.substr(dash + 1);
        if (ssid_text.empty() || !is_digit(ssid_text[0])) {
            line_error_head(l.ln);
            l.st.out.print("Digi Substitution[%d]: %s invalid SSID range [0..15]: ", number, l.shown(call).c_str());
            return ssid_char_error(l, ssid_text, path_edit_digi_ssid_not_number);
        }
        // decimal_int stops at the first non-digit, so the '*' after the 2 in "WIDE2-2*" is not
        // read here.
        ssid = decimal_int(ssid_text);
        if (ssid > max_ssid)
            return line_error(l.ln, own_line, path_edit_digi_ssid_too_big,
                              "Digi Substitution[%d]: %s invalid SSID range [0..15]: %d", number,
                              l.shown(call).c_str(), ssid);
    }
    // Drops a star left in the call part, as in "RELAY*"; with no star find gives npos and the
    // whole call is kept.
    call = call.substr(0, call.find('*'));
    if (call.size() > path_edit_call_max)
        return line_error(l.ln, own_line, path_edit_digi_too_long, "Digi Substitution[%d]: %s exceeds length %d",
                          number, l.shown(call).c_str(), static_cast<int>(path_edit_call_max));
    store_upper(slot, call);
    // The upper-cased call is passed, so "wide2*" meets the WIDE test too.
    slot[digi_slot_octet] = digi_octet(ascii_upper(call), starred, ssid);
    return path_edit_ok;
}

// --check: the digis after the eighth, which the reader drops.
void warn_digis_dropped(edit_line& l) {
    // Outside a check run the extra tokens are left unread.
    if (!checking(l.ln)) return;
    int more = 0;
    std::optional<std::string_view> first;
    std::string_view last;
    // Consumes each remaining token up to the comment, counting them and keeping the first and
    // last, so the message can quote the exact span they cover.
    while (const auto tok = l.take(digi_delims)) {
        if (l.ln.after_comment(*tok)) break;
        if (!first) first = tok;
        last = *tok;
        ++more;
    }
    if (!first) return;
    // With ten digis the message reports 10 against 8 and quotes the text from the start of the
    // ninth digi to the end of the tenth, separators included.
    const std::size_t from = l.ln.offset_of(*first);
    line_warning(l.ln, "the substitution has %d digis; the device takes %d, and %s is ignored",
                 path_edit_max_digis + more, path_edit_max_digis,
                 quoted(l.ln.text.substr(from, l.ln.offset_of(last) + last.size() - from)).c_str());
}

// The substitution digis from first on, up to 8, into list. A digi after the
// line's comment character ends the list. 0 or a negative code.
int take_digis(edit_line& l, std::string_view first, std::span<std::uint8_t> list) {
    int count = 0;
    std::optional<std::string_view> tok = first;
    // The caller already read the first token; each later one comes from the cursor. The loop ends
    // at the end of the line or at a token inside the comment.
    for (; tok && !l.ln.after_comment(*tok); tok = l.take(digi_delims)) {
        const int rc = store_digi(l, *tok, count + 1, list.data() + subst_list_field::digis.slot(count));
        if (rc != path_edit_ok) return rc;
        // The count is written after each stored digi, so it matches the digis stored so far even
        // when a later digi fails.
        list[subst_list_field::count] = static_cast<std::uint8_t>(++count);
        // Parsing stops at the eighth digi; any further tokens only feed the check warning.
        if (count == path_edit_max_digis) {
            warn_digis_dropped(l);
            return path_edit_ok;
        }
    }
    return path_edit_ok;
}

// Checks the call itself before the line is touched: name, then command, then line. Each refusal
// is printed without a line reference, since there may be no line.
int check_arguments(config_state& st, int cmd_code, const char* cmd_name, const reader_line* args) {
    if (cmd_name == nullptr) {
        st.out.put("path_edit_add: Error: invalid param cmd_name ptr\n");
        return path_edit_no_cmd_name;
    }
    if (cmd_code != kw_substitutepath && cmd_code != kw_deletepath) {
        st.out.print("path_edit_add: Error: invalid command: %d\n", cmd_code);
        return path_edit_bad_command;
    }
    if (args == nullptr) {
        st.out.put("path_edit_add: Error: invalid param args ptr\n");
        return path_edit_no_args;
    }
    return path_edit_ok;
}

int check_room(config_state& st, const reader_line& ln, bool substitution) {
    // Each type has its own limit, though both share the one entry table, which is addressed by
    // their sum.
    if (substitution && st.conf.get(conf_field::subst_count) >= path_edit_max_subst)
        return line_error(ln, own_line, path_edit_substitutions_full, "substitutions are full: %d",
                          path_edit_max_subst);
    if (!substitution && st.conf.get(conf_field::delete_count) >= path_edit_max_delete)
        return line_error(ln, own_line, path_edit_deletes_full, "deletes are full: %d", path_edit_max_delete);
    return path_edit_ok;
}

// The rest of a substitution line: its index, its digi list and the check
// that the list fits behind the index.
int add_substitution(edit_line& l, std::uint8_t* entry) {
    const int action = take_index(l, index_delims, subst_index_rule);
    if (action < 0) return action;
    entry[path_edit_field::action_index] = static_cast<std::uint8_t>(action);
    // Substitution lists run parallel to the count: the substitution being added takes the list at
    // subst_count, and the counter bump in path_edit_add then claims it.
    const std::uint16_t list_slot = l.st.conf.get(conf_field::subst_count);
    const std::span<std::uint8_t> list = l.st.conf.slot(conf_field::subst_lists, list_slot);
    const auto first = l.take(digi_delims);
    // Checked before the list is cleared, so a missing digi list leaves that list as it was.
    if (!first || l.ln.after_comment(*first)) return report_missing(l, "Substitution Path", path_edit_digis_missing);
    entry[path_edit_field::subst_index] = static_cast<std::uint8_t>(list_slot);
    // Cleared so that slots past the new count read as zeros; store_upper leaves the bytes after a
    // call's zero untouched.
    std::memset(list.data(), 0, list.size());
    return take_digis(l, *first, list);
}

}  // namespace

int path_edit_add(config_state& st, int cmd_code, const char* cmd_name, reader_line* args) {
    using namespace path_edit_field;
    // The order matters: check_room dereferences args, so check_arguments must come first.
    if (const int rc = check_arguments(st, cmd_code, cmd_name, args); rc != path_edit_ok) return rc;
    const bool substitution = cmd_code == kw_substitutepath;
    if (const int rc = check_room(st, *args, substitution); rc != path_edit_ok) return rc;

    // New entries go right after those in use. The slot is written now but counted only at the
    // end, so after a failure below it is simply overwritten by the next line.
    const int slot_number = path_edits_in_use(st.conf);
    std::uint8_t* const entry = st.conf.slot(conf_field::path_edit_table, slot_number).data();
    // The zeroing serves the duplicate check: a match without SSID leaves ssid_byte 0 and the
    // bytes after the call's zero at 0, so the memcmp over the first 8 bytes sees equal calls as
    // equal.
    std::memset(entry, 0, path_edit_entry_size);
    edit_line l{st, *args};

    const int match = take_index(l, index_delims, match_index_rule);
    if (match < 0) return match;
    entry[match_index] = static_cast<std::uint8_t>(match);
    // The entry type goes in with the digi match because take_digi_match writes edit_flags whole.
    if (const int rc = take_digi_match(l, entry, substitution ? edit_sub : edit_del); rc != path_edit_ok) return rc;

    if (substitution) {
        if (const int rc = add_substitution(l, entry); rc != path_edit_ok) return rc;
    } else {
        // The delete index is read with digi_delims, so a comment character right after it also
        // ends it.
        const int action = take_index(l, digi_delims, delete_index_rule);
        if (action < 0) return action;
        entry[action_index] = static_cast<std::uint8_t>(action);
        warn_ignored(*args, "deletepath read as match index " + std::to_string(match) + ", delete index " +
                                std::to_string(action));
    }

    // Runs before the counter is bumped, so check_path_edit_dupe never reaches this entry's own
    // slot; a duplicate reports the older entry's number, counted from 1.
    if (const int dupe = check_path_edit_dupe(st, entry); dupe > 0)
        return line_error(*args, line_tail::none, path_edit_duplicate,
                          substitution ? "Duplicate Path Substitution at entry %d"
                                       : "Duplicate Path Delete at entry %d",
                          dupe);
    // An action index of '*' (0) skips this check. Otherwise the digis fill the indexes upward
    // from it: index 7 with 3 digis needs 7 to 9 and fails against 8, while index 6 with 3 ends
    // exactly at 8.
    if (substitution && entry[action_index] != 0) {
        const int digis = st.conf.slot(conf_field::subst_lists, entry[subst_index])[subst_list_field::count];
        if (entry[action_index] + digis - 1 > path_edit_max_index)
            return line_error(*args, own_line, path_edit_digis_past_max,
                              "Digi Substitution Index (%d) and Number of Substitution Digis (%d) exceeds Maximum (%d)",
                              entry[action_index], digis, path_edit_max_index);
    }
    // Bumping the counter is what commits the entry and, for a substitution, its list.
    const auto counter = substitution ? conf_field::subst_count : conf_field::delete_count;
    st.conf.set(counter, static_cast<std::uint16_t>(st.conf.get(counter) + 1));
    return path_edit_ok;
}

int check_path_edit_dupe(config_state& st, const std::uint8_t* poe) {
    using namespace path_edit_field;
    if (poe == nullptr) {
        st.out.put("check_path_edit_dupe: Error: invalid param poe ptr\n");
        return path_edit_dupe_no_entry;
    }
    // Only counted entries are compared; a slot written by a line still being added lies past
    // them.
    const int in_use = path_edits_in_use(st.conf);
    for (int n = 0; n < in_use; ++n) {
        const std::uint8_t* old = st.conf.slot(conf_field::path_edit_table, n).data();
        // The three single-byte fields are compared first, then memcmp covers the call and the
        // SSID byte. A substitution's digi list is not compared, so two substitutions with the
        // same match and indexes count as duplicates whatever their digis.
        if (old[edit_flags] == poe[edit_flags] && old[match_index] == poe[match_index] &&
            old[action_index] == poe[action_index] && std::memcmp(old, poe, compared_prefix) == 0)
            return n + 1;
    }
    return 0;
}

namespace {

// The reverse of take_index's reading: 0 prints as '*', and 1 to 8 print as their digit.
char index_char(std::uint8_t index) { return index == 0 ? '*' : static_cast<char>('0' + index); }

// Stops at the first zero or at width, so a field holding no zero still yields at most width
// characters.
std::string bounded(const std::uint8_t* p, std::size_t width) {
    std::size_t n = 0;
    while (n < width && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

std::string match_text(const std::uint8_t* entry) {
    using namespace path_edit_field;
    // The flags are tested in the order any, prefix, SSID, and take_digi_match sets at most one of
    // the last two.
    const std::uint8_t flags = entry[edit_flags];
    const std::string call_text = bounded(entry + call.off, call.width);
    if (flags & mod_any) return "*";
    if (flags & mod_prefix) return call_text + "*";
    // Undoes the doubling: a stored 4 prints as -2.
    if (flags & mod_ssid) return call_text + "-" + std::to_string((entry[ssid_byte] >> 1) & 0x0F);
    return call_text;
}

void print_digi_list(config_state& st, std::span<const std::uint8_t> list) {
    // The count is capped at 8, so a larger stored count cannot run past the list's slots.
    const int count = list[subst_list_field::count] < path_edit_max_digis ? list[subst_list_field::count]
                                                                           : path_edit_max_digis;
    for (int n = 0; n < count; ++n) {
        const std::uint8_t* slot = list.data() + subst_list_field::digis.slot(n);
        const std::string call_text = bounded(slot, digi_slot_octet);
        const std::uint8_t octet = slot[digi_slot_octet];
        const char* separator = n == 0 ? "" : ",";
        // A plain call such as RELAY was stored with the repeated bit, so it prints as RELAY*;
        // WIDE2-2*, stored with SSID 0, prints as WIDE2*.
        const char* mark = (octet & octet_repeated) ? "*" : "";
        const int ssid = (octet >> 1) & 0x0F;
        if (ssid != 0) {
            st.out.print("%s%s-%d%s", separator, visible(st.out, call_text).c_str(), ssid, mark);
        } else {
            st.out.print("%s%s%s", separator, visible(st.out, call_text).c_str(), mark);
        }
    }
}

}  // namespace

void path_edit_display(config_state& st) {
    using namespace path_edit_field;
    const unsigned subst = st.conf.get(conf_field::subst_count);
    const unsigned deletes = st.conf.get(conf_field::delete_count);
    // The table sizes print as 8 x 77 = 616 and 8 x 12 = 96 bytes.
    st.out.print("Path Substitution: Count %2u, Max %2d, Entry size %2d, Table size %3d\n", subst,
                 path_edit_max_subst, subst_entry_bytes, path_edit_max_subst * subst_entry_bytes);
    st.out.print("Path Delete:       Count %2u, Max %2d, Entry size %2d, Table size %3d\n", deletes,
                 path_edit_max_delete, delete_entry_bytes, path_edit_max_delete * delete_entry_bytes);
    if (subst == 0 && deletes == 0) return;
    st.out.put("#  Type MIndx Match      AIndx Substitution Digi Path\n\n");
    // Entries of both types share one table in the order they were added; the sum is clamped to
    // the table's count.
    const int in_use = std::min<int>(static_cast<int>(subst + deletes),
                                     static_cast<int>(conf_field::path_edit_table.count));
    for (int n = 0; n < in_use; ++n) {
        const std::uint8_t* entry = st.conf.slot(conf_field::path_edit_table, n).data();
        const bool is_sub = (entry[edit_flags] & edit_sub) != 0;
        st.out.print("%-2d  %s   %c   ", n + 1, is_sub ? "Sub" : "Del", index_char(entry[match_index]));
        const std::string match = match_text(entry);
        if (!is_sub) {
            st.out.print("%-9s    %c\n", visible(st.out, match).c_str(), index_char(entry[action_index]));
            continue;
        }
        st.out.print("%-9s    %c   ", visible(st.out, match).c_str(), index_char(entry[action_index]));
        // The modulo keeps the stored list index inside the list table.
        const std::size_t list_slot = entry[subst_index] % conf_field::subst_lists.count;
        print_digi_list(st, st.conf.slot(conf_field::subst_lists, list_slot));
        st.out.put("\n");
    }
}

}  // namespace zuv
