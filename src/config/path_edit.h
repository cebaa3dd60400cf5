#pragma once
// Path edits: how the device rewrites the digipeater path of the packets it
// relays. A substitution replaces a matching digi with a list of up to 8 new
// ones; a delete removes one. Both live in the path-edit area of conf_record.

#include <cstddef>
#include <cstdint>
#include <span>

#include "config/conf_record.h"
#include "core/callsign.h"
#include "core/failure_codes.h"
#include "core/reader_line.h"

namespace zuv {

struct config_state;

inline constexpr int path_edit_max_subst = 8;
inline constexpr int path_edit_max_delete = 8;
inline constexpr int path_edit_max_index = 8;
inline constexpr int path_edit_max_digis = 8;
inline constexpr std::size_t path_edit_call_max = 6;

// One path_edit_entry, 12 bytes.
namespace path_edit_field {
inline constexpr text_at call{0, 7};
inline constexpr std::size_t ssid_byte = 7;  // SSID x 2 when mod_ssid is set
inline constexpr std::size_t match_index = 8;
inline constexpr std::size_t action_index = 9;
inline constexpr std::size_t subst_index = 10;
inline constexpr std::size_t edit_flags = 11;
inline constexpr std::size_t compared_prefix = 8;  // call and ssid byte, compared for duplicates
}  // namespace path_edit_field
inline constexpr std::size_t path_edit_entry_size = 12;
static_assert(path_edit_field::call.end() == path_edit_field::ssid_byte);
static_assert(path_edit_field::edit_flags + 1 == path_edit_entry_size);
static_assert(path_edit_entry_size == conf_field::path_edit_table.stride);

// One subst_list, 65 bytes: 8 digi slots of 8 bytes and the digi count.
namespace subst_list_field {
inline constexpr slots_at digis{0, 8, 8};
inline constexpr std::size_t count = 64;
}  // namespace subst_list_field
inline constexpr std::size_t subst_list_size = 65;
static_assert(subst_list_field::digis.end() == subst_list_field::count);
static_assert(subst_list_field::count + 1 == subst_list_size);
static_assert(subst_list_size == conf_field::subst_lists.stride);

// A digi slot: the call (at most 6 characters and its zero) and an AX.25
// address SSID octet.
inline constexpr std::size_t digi_slot_octet = 7;
inline constexpr std::uint8_t octet_repeated = 0x80;
inline constexpr std::uint8_t octet_reserved = 0x60;

// The entry type in edit_flags; the modifier bits beside it are those of
// shell/callsign.h.
inline constexpr std::uint8_t edit_sub = 1;
inline constexpr std::uint8_t edit_del = 2;

// What the deditpath display states about the limits.
inline constexpr int subst_entry_bytes = static_cast<int>(path_edit_entry_size + subst_list_size);  // 77
inline constexpr int delete_entry_bytes = static_cast<int>(path_edit_entry_size);                 // 12

inline int path_edits_in_use(const conf_record& conf) {
    return conf.get(conf_field::subst_count) + conf.get(conf_field::delete_count);
}

// path_edit_add's results, in the order the line is checked.
inline constexpr int path_edit_ok = 0;
inline constexpr int path_edit_no_cmd_name = -1;
inline constexpr int path_edit_bad_command = -2;  // neither substitutepath nor deletepath
inline constexpr int path_edit_no_args = -3;
inline constexpr int path_edit_substitutions_full = -4;
inline constexpr int path_edit_deletes_full = -5;
inline constexpr int path_edit_match_index_missing = -6;
inline constexpr int path_edit_match_index_not_number = -7;
inline constexpr int path_edit_match_index_too_big = -8;
inline constexpr int path_edit_digi_match_missing = -9;
inline constexpr int path_edit_digi_match_ssid_not_number = -10;
inline constexpr int path_edit_digi_match_ssid_too_big = -11;
inline constexpr int path_edit_digi_match_too_long = -12;
inline constexpr int path_edit_subst_index_missing = -13;
inline constexpr int path_edit_subst_index_not_number = -14;
inline constexpr int path_edit_subst_index_too_big = -15;
inline constexpr int path_edit_digis_missing = -16;  // no first digi, or it lies inside the comment
inline constexpr int path_edit_digi_ssid_not_number = -17;
inline constexpr int path_edit_digi_ssid_too_big = -18;
inline constexpr int path_edit_digi_too_long = -19;
inline constexpr int path_edit_duplicate = -20;  // a substitution or a delete already in the table
inline constexpr int path_edit_delete_index_missing = -21;
inline constexpr int path_edit_delete_index_not_number = -22;
inline constexpr int path_edit_delete_index_too_big = -23;
// The console has always reported a digi list that runs past the last index
// under the duplicate's code.
inline constexpr int path_edit_digis_past_max = -20;  // as path_edit_duplicate
static_assert(codes_distinct({path_edit_ok, path_edit_no_cmd_name, path_edit_bad_command, path_edit_no_args,
                              path_edit_substitutions_full, path_edit_deletes_full, path_edit_match_index_missing,
                              path_edit_match_index_not_number, path_edit_match_index_too_big,
                              path_edit_digi_match_missing, path_edit_digi_match_ssid_not_number,
                              path_edit_digi_match_ssid_too_big, path_edit_digi_match_too_long,
                              path_edit_subst_index_missing, path_edit_subst_index_not_number,
                              path_edit_subst_index_too_big, path_edit_digis_missing, path_edit_digi_ssid_not_number,
                              path_edit_digi_ssid_too_big, path_edit_digi_too_long, path_edit_duplicate,
                              path_edit_delete_index_missing, path_edit_delete_index_not_number,
                              path_edit_delete_index_too_big}));

// Checks one substitutepath (cmd_code 46) or deletepath (47) line and appends
// its entry. args is the line, its cursor standing after the keyword.
// path_edit_ok when added, else one of the codes above after one message.
int path_edit_add(config_state& st, int cmd_code, const char* cmd_name, reader_line* args);

// check_path_edit_dupe's failure.
inline constexpr int path_edit_dupe_no_entry = -1;

// The number (from 1) of the first entry in use that duplicates poe, 0 when
// none does, path_edit_dupe_no_entry when poe is missing.
int check_path_edit_dupe(config_state& st, const std::uint8_t* poe);

// The deditpath display.
void path_edit_display(config_state& st);

}  // namespace zuv
