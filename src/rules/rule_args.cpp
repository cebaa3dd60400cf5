// The arguments of the seven rule kinds: each is taken with its own separator
// set, checked, and stored in its cell as the device expects it.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coords/dmctodeg.h"
#include "core/ascii.h"
#include "core/keyword.h"
#include "core/visible.h"
#include "rules/rule_line.h"
#include "rules/rules_reader.h"
#include "rules/rules_state.h"

namespace zuv {

namespace {

// The C library's atof over a token, rounded to single precision: every check
// is made on the value the device will hold.
float single_value(std::string_view token) {
    char text[rule_line_size];
    const std::size_t n = std::min(token.size(), sizeof text - 1);
    std::memcpy(text, token.data(), n);
    text[n] = '\0';
    return static_cast<float>(std::strtod(text, nullptr));
}

// The two messages for an argument that is not there: no token left at all,
// or only one that begins inside the comment.
struct arg_missing {
    const char* absent;
    int absent_code;
    const char* after_comment;
    int after_comment_code;
};

struct arg_token {
    std::string_view text;
    int rc;  // rules_ok: text is the argument
};

arg_token take_arg(rule_line& ln, std::string_view separators, const arg_missing& m) {
    const auto token = ln.cursor.next(separators);
    if (!token) return {{}, line_error(ln, rule_tail, m.absent_code, "%s", m.absent)};
    if (ln.after_comment(*token)) return {{}, line_error(ln, rule_tail, m.after_comment_code, "%s", m.after_comment)};
    return {*token, rules_ok};
}

int value_error(const rule_line& ln, const char* label, float value, int code) {
    return line_error(ln, rule_tail, code, "%s: %f", label, static_cast<double>(value));
}

// A latitude, longitude or sector angle.
struct angle_arg {
    std::string_view separators;
    arg_missing missing;
    float low;
    float high;
    const char* range_label;  // followed by ": %f"
    int range_code;
    field_at<float> cell;
};

int read_angle(rule_line& ln, rule_record& rec, const angle_arg& a) {
    const arg_token t = take_arg(ln, a.separators, a.missing);
    if (t.rc != rules_ok) return t.rc;
    // The blanks between an angle and the comma, comment or line end that
    // follows it are not part of it: the parser takes a blank after the last
    // identifier for a broken angle. A token of blanks only is left to the
    // parser to refuse.
    std::string_view angle = t.text;
    if (const std::size_t last = angle.find_last_not_of(' '); last != std::string_view::npos)
        angle = angle.substr(0, last + 1);
    // A text that is no angle gives FLT_MAX after the parser's own message,
    // and the range check below refuses it with a message of its own.
    const float v = dmctodeg(ln.out, angle);
    if (!(v >= a.low && v <= a.high)) return value_error(ln, a.range_label, v, a.range_code);
    rec.set(a.cell, v);
    return rules_ok;
}

int read_angles(rule_line& ln, rule_record& rec, std::initializer_list<angle_arg> args) {
    for (const angle_arg& a : args)
        if (const int rc = read_angle(ln, rec, a); rc != rules_ok) return rc;
    return rules_ok;
}

// Callsigns: "*" any, "CALL*" a prefix, "CALL-n" an SSID, or a plain callsign.
enum class call_style { kept_case, digi };

struct callsign_arg {
    arg_missing missing;
    call_style style;
    const char* too_long_label;  // kept_case only: followed by the cut text
    int too_long_code;
    int ssid_code;
};

constexpr callsign_arg destin_call{
    {"missing Destination", rules_destin_missing, "missing Destination string", rules_destin_in_comment},
    call_style::kept_case, "Destination is too long: ", rules_destin_too_long, rules_callsign_bad_ssid};
constexpr callsign_arg source_call{
    {"missing Source", rules_source_missing, "missing Source string", rules_source_in_comment},
    call_style::kept_case, "Source is too long: ", rules_source_too_long, rules_callsign_bad_ssid};
constexpr callsign_arg digi_call{{"missing Digi-n", rules_digi_missing, "missing Digi-n", rules_digi_in_comment},
                                 call_style::digi, nullptr, rules_digi_too_long, rules_digi_bad_ssid};

// The character after the '-' is not a digit. When the '-' ends the token
// there is no character to show, and none is printed.
int ssid_char_error(const rule_line& ln, const callsign_arg& a, std::string_view token, std::string_view shown) {
    const std::string first = visible(ln.out, shown.substr(0, std::min<std::size_t>(shown.size(), 1)));
    if (a.style == call_style::digi)
        return line_error(ln, rule_tail, a.ssid_code, "Digi Match: Digi %s invalid SSID range [0..15]: %s",
                          visible(ln.out, token).c_str(), first.c_str());
    return line_error(ln, rule_tail, a.ssid_code, "invalid SSID range [0..15]: %s", first.c_str());
}

int ssid_value_error(const rule_line& ln, const callsign_arg& a, std::string_view token, int ssid) {
    if (a.style == call_style::digi)
        return line_error(ln, rule_tail, a.ssid_code, "Digi Match: Digi %s invalid SSID range [0..15]: %d",
                          visible(ln.out, token).c_str(), ssid);
    return line_error(ln, rule_tail, a.ssid_code, "invalid SSID range [0..15]: %d", ssid);
}

int too_long_error(const rule_line& ln, const callsign_arg& a, std::string_view call) {
    if (a.style == call_style::digi)
        return line_error(ln, rule_tail, a.too_long_code, "Digi Match: Digi %s exceeds length %d",
                          visible(ln.out, call).c_str(), static_cast<int>(rule_cell_width));
    // Printed as it stands, a NUL byte included.
    line_error_head(ln);
    ln.out.put(a.too_long_label);
    put_visible(ln.out, call);
    return line_error_tail(ln, rule_tail, a.too_long_code);
}

// token holds a '-' at dash: the SSID is the number after it.
int read_ssid(const rule_line& ln, rule_record& rec, const callsign_arg& a, std::string_view token,
              std::size_t dash) {
    const std::string_view number = token.substr(dash + 1);
    if (number.empty() || !is_digit(number[0])) return ssid_char_error(ln, a, token, number);
    const int ssid = decimal_int(number);
    if (ssid > max_ssid) return ssid_value_error(ln, a, token, ssid);
    rec.set(rule_field::byte_2, static_cast<std::uint8_t>(ssid));
    return rules_ok;
}

// --check: a destination or source keeps its case, and callsigns on the air
// are upper case, so one written in lower case matches nothing.
void warn_lower_case(const rule_line& ln, const callsign_arg& a, std::string_view call) {
    if (!checking(ln) || a.style == call_style::digi) return;
    if (std::none_of(call.begin(), call.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return;
    line_warning(ln, "%s is kept in lower case, but callsigns on the air are upper case, so it matches none: write %s",
                 quoted(call).c_str(), ascii_upper(call).c_str());
}

int store_callsign(const rule_line& ln, rule_record& rec, const callsign_arg& a, std::string_view call) {
    if (call.size() > rule_cell_width) return too_long_error(ln, a, call);
    warn_lower_case(ln, a, call);
    const auto cell = rec.cell(rule_field::argument_1);
    std::fill(cell.begin(), cell.end(), std::uint8_t{0});
    for (std::size_t i = 0; i < call.size(); ++i)
        cell[i] = static_cast<std::uint8_t>(a.style == call_style::digi ? ascii_upper(call[i]) : call[i]);
    return rules_ok;
}

void add_flags(rule_record& rec, std::uint8_t bits) {
    rec.set(rule_field::flags, static_cast<std::uint8_t>(rec.get(rule_field::flags) | bits));
}

int read_callsign(rule_line& ln, rule_record& rec, const callsign_arg& a) {
    const arg_token t = take_arg(ln, last_word_separators, a.missing);
    if (t.rc != rules_ok) return t.rc;
    const std::string_view token = t.text;
    if (token[0] == '*') {
        add_flags(rec, mod_prefix | mod_any);
        return rules_ok;
    }
    std::string_view call = token;
    if (const std::size_t star = token.find('*'); star != std::string_view::npos) {
        add_flags(rec, mod_prefix);
        call = token.substr(0, star);
    } else if (const std::size_t dash = token.find('-'); dash != std::string_view::npos) {
        if (const int rc = read_ssid(ln, rec, a, token, dash); rc != rules_ok) return rc;
        add_flags(rec, mod_ssid);
        call = token.substr(0, dash);
    }
    return store_callsign(ln, rec, a, call);
}

// circle: radius, latitude, longitude.
int read_circle(rule_line& ln, rule_record& rec) {
    const arg_token t = take_arg(ln, word_separators,
                                 {"missing Radius", rules_radius_missing, "missing Range", rules_radius_in_comment});
    if (t.rc != rules_ok) return t.rc;
    const float radius = single_value(t.text);
    if (!(radius > 0.0f))
        return value_error(ln, "invalid Circle Radius, must be > 0", radius, rules_radius_not_positive);
    rec.set(rule_field::float_1, radius);
    return read_angles(
        ln, rec,
        {{angle_separators,
          {"missing Latitude", rules_circle_latitude_missing, "missing Latitude", rules_circle_latitude_in_comment},
          -90.0f, 90.0f, "invalid Latitude range [-90..90]", rules_circle_latitude_out_of_range, rule_field::float_2},
         {last_angle_separators,
          {"missing Longitude", rules_circle_longitude_missing, "missing Longitude",
           rules_circle_longitude_in_comment},
          -180.0f, 180.0f, "invalid Longitude range [-180..180]", rules_circle_longitude_out_of_range,
          rule_field::float_3}});
}

// compass: direction, latitude, longitude.
int read_compass(rule_line& ln, rule_record& rec) {
    const arg_token t = take_arg(ln, word_separators,
                                 {"missing Compass Direction", rules_direction_missing, "missing Direction",
                                  rules_direction_in_comment});
    if (t.rc != rules_ok) return t.rc;
    std::size_t code = 1;
    while (code < compass_names.size() &&
           !(t.text.size() == std::strlen(compass_names[code]) && keyword_prefix_match(t.text, compass_names[code])))
        ++code;
    if (code == compass_names.size())
        return line_error(ln, rule_tail, rules_direction_invalid, "invalid compass Direction %s",
                          visible(ln.out, t.text).c_str());
    rec.set(rule_field::byte_1, static_cast<std::uint8_t>(code));
    return read_angles(
        ln, rec,
        {{angle_separators,
          {"missing Latitude", rules_compass_latitude_missing, "missing Latitude", rules_compass_latitude_in_comment},
          -90.0f, 90.0f, "invalid Latitude range [-90..90]", rules_compass_latitude_out_of_range, rule_field::float_2},
         {last_angle_separators,
          {"missing Longitude", rules_compass_longitude_missing, "missing Longitude",
           rules_compass_longitude_in_comment},
          -180.0f, 180.0f, "invalid Longitude range [-180..180]", rules_compass_longitude_out_of_range,
          rule_field::float_3}});
}

// rectangle: two corners, each a latitude and a longitude.
int read_rectangle(rule_line& ln, rule_record& rec) {
    return read_angles(
        ln, rec,
        {{angle_separators, {"missing Latitude1", rules_latitude1_missing, "missing Latitude1",
                              rules_latitude1_in_comment},
          -90.0f, 90.0f, "invalid Latitude1 range [-90..90]", rules_latitude1_out_of_range, rule_field::float_1},
         {angle_separators, {"missing Longitude1", rules_longitude1_missing, "missing Longitude1",
                              rules_longitude1_in_comment},
          -180.0f, 180.0f, "invalid Longitude1 range [-180..180]", rules_longitude1_out_of_range, rule_field::float_2},
         {angle_separators, {"missing Latitude2", rules_latitude2_missing, "missing Latitude2",
                              rules_latitude2_in_comment},
          -90.0f, 90.0f, "invalid Latitude2 range [-90..90]", rules_latitude2_out_of_range, rule_field::float_3},
         {last_angle_separators, {"missing Longitude2", rules_longitude2_missing, "missing Longitude2",
                                   rules_longitude2_in_comment},
          -180.0f, 180.0f, "invalid Longitude2 range [-180..180]", rules_longitude2_out_of_range,
          rule_field::float_4}});
}

int read_sector_ranges(rule_line& ln, rule_record& rec) {
    const arg_token t = take_arg(ln, last_word_separators,
                                 {"missing Inner Range", rules_inner_range_missing, "missing Inner Range",
                                  rules_inner_range_in_comment});
    if (t.rc != rules_ok) return t.rc;
    if (!is_digit(t.text[0]))
        return line_error(ln, rule_tail, rules_inner_range_not_number, "invalid or missing Inner Range");
    const float inner = single_value(t.text);
    if (!(inner >= 0.0f))
        return value_error(ln, "invalid Inner Range, must be >= 0", inner, rules_inner_range_negative);
    rec.set(rule_field::float_3, inner);

    // The outer range may be left out, or replaced by a comment: it stays 0.0.
    const auto outer_token = ln.cursor.next(last_word_separators);
    if (!outer_token || ln.after_comment(*outer_token)) return rules_ok;
    const float outer = single_value(*outer_token);
    if (!(outer > inner))
        return value_error(ln, "invalid Outer Range, must be > Inner Range", outer, rules_outer_range_not_above_inner);
    rec.set(rule_field::float_4, outer);
    return rules_ok;
}

// sector: two bearings, an inner range and an optional outer range.
int read_sector(rule_line& ln, rule_record& rec) {
    const int rc = read_angles(
        ln, rec,
        {{angle_separators, {"missing Angle1", rules_angle1_missing, "missing Angle1", rules_angle1_in_comment},
          0.0f, 360.0f, "invalid Angle1, range [0..360]", rules_angle1_out_of_range, rule_field::float_1},
         {angle_separators, {"missing Angle2", rules_angle2_missing, "missing Angle2", rules_angle2_in_comment},
          0.0f, 360.0f, "invalid Angle2, range [0..360]", rules_angle2_out_of_range, rule_field::float_2}});
    return rc != rules_ok ? rc : read_sector_ranges(ln, rec);
}

// digi: the position in the digipeater path (0 or * for any), then the callsign.
int read_digi(rule_line& ln, rule_record& rec) {
    const arg_token t = take_arg(ln, word_separators,
                                 {"missing Match Index", rules_match_index_missing, "missing Match Index",
                                  rules_match_index_in_comment});
    if (t.rc != rules_ok) return t.rc;
    int index = 0;
    if (t.text[0] != '*') {
        if (!is_digit(t.text[0]))
            return line_error(ln, rule_tail, rules_match_index_invalid, "invalid Match Index, range [0..%d]: %s",
                              max_match_index, visible(ln.out, t.text.substr(0, 1)).c_str());
        index = decimal_int(t.text);
        if (index > max_match_index)
            return line_error(ln, rule_tail, rules_match_index_invalid, "invalid Match Index, range [0..%d]: %d",
                              max_match_index, index);
    }
    rec.set(rule_field::byte_3, static_cast<std::uint8_t>(index));
    return read_callsign(ln, rec, digi_call);
}

int read_kind(rule_line& ln, int command, rule_record& rec) {
    switch (command) {
    case kw_destin: return read_callsign(ln, rec, destin_call);
    case kw_source: return read_callsign(ln, rec, source_call);
    case kw_circle: return read_circle(ln, rec);
    case kw_compass: return read_compass(ln, rec);
    case kw_rectangle: return read_rectangle(ln, rec);
    case kw_sector: return read_sector(ln, rec);
    case kw_digi: return read_digi(ln, rec);
    default: return rules_ok;
    }
}

}  // namespace

int read_rule_arguments(rule_line& ln, int command, rule_record& rec) {
    const int rc = read_kind(ln, command, rec);
    if (rc == rules_ok && checking(ln)) {
        std::string_view read = ln.text.substr(0, ln.cursor.last_end());
        read.remove_prefix(std::min(read.size(), read.find_first_not_of(" \t,")));
        warn_ignored(ln, "the rule read as " + quoted(read));
    }
    return rc;
}

}  // namespace zuv
