/*
 * Turns the rest of one configuration line into stored settings. conf_item switches on the keyword
 * row's code and calls one handler per kind of argument. Each handler takes tokens from the line's
 * shared cursor, checks them, and writes the conf_record held in config_state. It then returns
 * conf_ok, or the code from the single line_error message it printed. item_line bundles the state
 * and the line so the helpers share one console, one record and one cursor. Values are stored
 * before the warn_ helpers run, so a warning never undoes a setting, and most of those helpers
 * stay silent unless checking(l.ln) holds.
 */
#include "config/conf_items.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "config/conf_reader.h"
#include "config/conf_record.h"
#include "config/config_state.h"
#include "config/path_edit.h"
#include "coords/dmctodeg.h"
#include "core/args.h"
#include "core/ascii.h"
#include "core/visible.h"
#include "serial/baud.h"

namespace zuv {

namespace {

// Most arguments end at a comment character as well as at blanks, tabs and
// commas. An angle runs to a blank, tab or comma, so a comment character
// written into it makes it an invalid angle rather than a missing one. Free
// texts keep their blanks and commas.
constexpr std::string_view arg_delims = "#/; \t,";
constexpr std::string_view angle_delims = " \t,";
constexpr std::string_view text_delims = "#/;\t";
// Only blanks and tabs end an icon, so comment characters such as / or # stay in the token.
// icon_item looks at just the first two characters.
constexpr std::string_view icon_delims = " \t";
// These split the digipath text into elements. Tabs never reach here because text_delims already
// ended the path at a tab.
constexpr std::string_view digi_path_element_delims = ", ";

// The length of a call sign without its SSID, used by call_item and by warn_control_call for the
// part before the dash.
constexpr std::size_t call_max = 6;
// Room for a 6-character call, a dash and a two-digit SSID: 6 + 1 + 2 = 9.
constexpr std::size_t control_call_max = 9;
constexpr std::size_t digi_element_max = 8;
// Bytes of the beacon comment that are copied into the record; longer text is cut there with a
// warning.
constexpr std::size_t beacon_comment_max = 43;
constexpr int wide_limit = 6;
constexpr int u16_max = 65535;
constexpr int beacon_min = 10;
constexpr int dupe_window_min = 5;
constexpr int dupe_window_max = 500;
constexpr int ssid_max = 15;

// Every configuration message repeats the line after ": ".
constexpr line_tail same_line = line_tail::same_line;

// Holds references only and lives for one conf_item call. Each take advances the line's cursor, so
// the order of take calls is the order the arguments must appear in.
struct item_line {
    config_state& st;
    reader_line& ln;

    std::optional<std::string_view> take(std::string_view delims) { return ln.cursor.next(delims); }
    std::string shown(std::string_view text) const { return visible(st.out, text); }
    conf_record& conf() { return st.conf; }
};

// The caller chooses the code. Handlers pass on whatever line_error returns as their own result.
int report_missing(const item_line& l, const char* what, int code) {
    return line_error(l.ln, same_line, code, "missing %s argument", what);
}

// The usual argument: missing at the end of the line, or missing because it
// stands inside the comment. Nothing, with rc set, when it is missing.
std::optional<std::string_view> take_arg(item_line& l, std::string_view delims, const char* what, int& rc) {
    const auto tok = l.take(delims);
    if (!tok) {
        rc = report_missing(l, what, conf_missing_at_end);
        return std::nullopt;
    }
    // A token that begins past the line's comment character counts as missing rather than being
    // read. This is why the error reads "missing" even though text followed.
    if (l.ln.after_comment(*tok)) {
        rc = report_missing(l, what, conf_missing_in_comment);
        return std::nullopt;
    }
    return tok;
}

// --check: a number token that was not read to its end.
void warn_number_cut(const item_line& l, std::string_view token, std::size_t used, const std::string& read_as) {
    // Silent when the whole token was read. For example, "9600x" with used 4 warns that "x" was
    // ignored, while "abc" with used 0 holds no number at all.
    if (!checking(l.ln) || used >= token.size()) return;
    if (used == 0) {
        line_warning(l.ln, "%s holds no number: read as %s", quoted(token).c_str(), read_as.c_str());
    } else {
        line_warning(l.ln, "%s read as %s; %s ignored", quoted(token).c_str(), read_as.c_str(),
                     quoted(token.substr(used)).c_str());
    }
}

// --check: a number read with the automatic base whose leading 0 made it octal.
void warn_auto_base(const item_line& l, std::string_view token, std::size_t used, const std::string& read_as) {
    if (!checking(l.ln)) return;
    // Leading blanks, tabs and signs are skipped, so "-010" is tested at its '0'. A lone "0" is
    // not octal, and neither is "0x1F", because x is not a digit.
    const std::size_t at = token.find_first_not_of(" \t+-");
    const bool octal = at != std::string_view::npos && at + 1 < token.size() && token[at] == '0' &&
                       is_digit(token[at + 1]);
    // Not octal: the only thing left to report is a cut-off token.
    if (!octal) return warn_number_cut(l, token, used, read_as);
    if (used < token.size()) {
        line_warning(l.ln, "%s is octal, and its reading stops at %s: %s", std::string(token).c_str(),
                     quoted(token.substr(used)).c_str(), read_as.c_str());
    } else {
        line_warning(l.ln, "%s is octal: %s", std::string(token).c_str(), read_as.c_str());
    }
}

std::string number_text(long value) { return std::to_string(value); }

int baud_item(item_line& l, field_at<std::uint32_t> field) {
    int rc = conf_ok;
    const auto tok = take_arg(l, arg_delims, "Baud", rc);
    if (!tok) return rc;
    std::size_t used = 0;
    // Read in decimal, so a leading 0 does not make the rate octal.
    const int rate = decimal_int(*tok, &used);
    const auto known = get_baud(l.st.out, rate);
    if (!known) return line_error(l.ln, same_line, conf_invalid, "invalid Baud argument: %d", rate);
    // The record gets the value get_baud returned for the rate, not the rate as typed. An unknown
    // rate stores nothing.
    l.conf().set(field, static_cast<std::uint32_t>(*known));
    warn_number_cut(l, *tok, used, "rate " + number_text(rate));
    warn_ignored(l.ln, "rate read as " + number_text(rate));
    return conf_ok;
}

int call_item(item_line& l) {
    int rc = conf_ok;
    const auto tok = take_arg(l, arg_delims, "Call Sign", rc);
    if (!tok) return rc;
    // The length is checked before storing, so a call that is too long leaves the previous call in
    // the record.
    if (tok->size() > call_max)
        return line_error(l.ln, same_line, conf_invalid, "invalid Call Sign argument: too long");
    store_upper(l.conf().area(conf_field::station_call).data(), *tok);
    warn_ignored(l.ln, "call sign read as " + std::string(*tok));
    return conf_ok;
}

int ssid_item(item_line& l) {
    int rc = conf_ok;
    const auto tok = take_arg(l, arg_delims, "SSID", rc);
    if (!tok) return rc;
    std::size_t used = 0;
    const std::int32_t ssid = auto_base_value(*tok, &used);
    // Requiring a digit first refuses "+5" and "-0" even though their values fit. With the
    // automatic base, "017" reads as octal 15 and is accepted.
    if (!is_digit((*tok)[0]) || ssid < 0 || ssid > ssid_max)
        return line_error(l.ln, same_line, conf_invalid, "invalid SSID argument range [0..15]: %d",
                          static_cast<int>(ssid));
    l.conf().set(conf_field::ssid, static_cast<std::uint16_t>(ssid));
    warn_auto_base(l, *tok, used, "SSID " + number_text(ssid));
    warn_ignored(l.ln, "SSID read as " + number_text(ssid));
    return conf_ok;
}

// --check: an angle the reader stores although no position can have it.
void warn_angle_range(const item_line& l, const char* what, float deg, float limit) {
    // Out-of-range angles only draw a warning; the angle stays stored. A NaN fails both
    // comparisons and is warned about too.
    if (deg >= -limit && deg <= limit) return;
    line_warning(l.ln, "%s %s is outside %s..%s", what, shortest(deg).c_str(), shortest(-limit).c_str(),
                 shortest(limit).c_str());
}

// The station's two angles: the name its messages give each, the word
// --check uses, where it is stored and how far from 0 a position can have it.
struct station_angle {
    const char* name;
    const char* word;
    field_at<float> field;
    float limit;
};
constexpr station_angle station_latitude{"Station Latitude", "latitude", conf_field::latitude, 90.0f};
constexpr station_angle station_longitude{"Station Longitude", "longitude", conf_field::longitude, 180.0f};

std::optional<float> angle_from(item_line& l, const station_angle& a, std::string_view tok, int& rc) {
    const float deg = dmctodeg(l.st.out, tok);
    // dmc_failure is compared exactly, as the single value dmctodeg gives for text it cannot read.
    if (deg == dmc_failure) {
        rc = line_error(l.ln, same_line, conf_invalid, "invalid %s argument: %s", a.name, l.shown(tok).c_str());
        return std::nullopt;
    }
    // Stored before the range warning, so an angle beyond the limit is kept.
    l.conf().set(a.field, deg);
    warn_angle_range(l, a.word, deg, a.limit);
    return deg;
}

// The next token read as the angle: missing only at the end of the line,
// since angle_delims holds no comment character.
std::optional<float> take_angle(item_line& l, const station_angle& a, int& rc) {
    const auto tok = l.take(angle_delims);
    if (!tok) {
        rc = report_missing(l, a.name, conf_missing_at_end);
        return std::nullopt;
    }
    return angle_from(l, a, *tok, rc);
}

int angle_item(item_line& l, const station_angle& a) {
    int rc = conf_ok;
    const auto deg = take_angle(l, a, rc);
    if (!deg) return rc;
    warn_ignored(l.ln, std::string(a.word) + " read as " + shortest(*deg));
    return conf_ok;
}

// position and base: the latitude is stored before the longitude is read. A
// blank inside the latitude ends it, so the longitude may come from the
// latitude's minutes; --check names both, and what the line left unread.
int position_item(item_line& l) {
    int rc = conf_ok;
    const auto lat = take_angle(l, station_latitude, rc);
    if (!lat) return rc;
    // Unlike a lone lon line, this longitude is taken with arg_delims. A comment character
    // therefore ends it, and it can be missing in the comment. If it fails, the new latitude is
    // already in the record.
    const auto lon_tok = take_arg(l, arg_delims, station_longitude.name, rc);
    if (!lon_tok) return rc;
    const auto lon = angle_from(l, station_longitude, *lon_tok, rc);
    if (!lon) return rc;
    if (checking(l.ln))
        warn_ignored(l.ln,
                     "latitude read as " + shortest(*lat) + ", longitude as " + shortest(*lon) + " (from " +
                         quoted(*lon_tok) + ")");
    return conf_ok;
}

int altitude_item(item_line& l) {
    int rc = conf_ok;
    const auto tok = take_arg(l, arg_delims, "Altitude", rc);
    if (!tok) return rc;
    std::size_t used = 0;
    // There is no range check, and a negative altitude is kept. The automatic base applies, so
    // "0100" is octal.
    const std::int32_t number = auto_base_value(*tok, &used);
    std::int32_t metres = number;
    const char after = used < tok->size() ? (*tok)[used] : '\0';
    // The f must follow the digits directly. In "1000 f", the blank ends the token and the value
    // is read as metres.
    const bool feet = after == 'f' || after == 'F';
    // The result truncates toward zero: "1000f" gives 1000 / 3.28 = 304.88, stored as 304 metres.
    if (feet) metres = static_cast<std::int32_t>(static_cast<float>(number) / 3.28f);
    l.conf().set(conf_field::altitude, metres);
    if (checking(l.ln)) {
        const std::string read_as = "altitude " + number_text(metres) + " m" +
                                    (feet ? " (" + number_text(number) + " feet)" : std::string());
        // The f counts as read, so "1000f" draws no cut warning, while "1000ft" reports "t".
        const std::size_t read = feet ? used + 1 : used;
        warn_auto_base(l, *tok, read, read_as);
        warn_ignored(l.ln, "altitude read as " + number_text(metres) + " m");
    }
    return conf_ok;
}

// widemax and widetotal: n from 1 to 6, read in decimal; each item then
// keeps WIDE Max no higher than WIDE Total.
struct wide_n {
    std::string_view token;
    std::size_t used;  // how much of token was read
    int n;
};

std::optional<wide_n> take_wide_n(item_line& l, int& rc) {
    const auto tok = take_arg(l, arg_delims, "n", rc);
    if (!tok) return std::nullopt;
    std::size_t used = 0;
    // Decimal, so "06" is 6 and never octal.
    const int n = decimal_int(*tok, &used);
    if (n < 1 || n > wide_limit) {
        rc = line_error(l.ln, same_line, conf_invalid, "invalid n argument range [1..%d]: %d", wide_limit, n);
        return std::nullopt;
    }
    return wide_n{*tok, used, n};
}

void store_wide_n(item_line& l, field_at<std::uint16_t> field, const wide_n& w, const std::string& word) {
    l.conf().set(field, static_cast<std::uint16_t>(w.n));
    warn_number_cut(l, w.token, w.used, word + " " + number_text(w.n));
    warn_ignored(l.ln, word + " read as " + number_text(w.n));
}

int widemax_item(item_line& l) {
    int rc = conf_ok;
    const auto w = take_wide_n(l, rc);
    if (!w) return rc;
    // Checked against the total already in the record, so the order of lines matters. With WIDE
    // Total at 2, "widemax 3" is refused unless a "widetotal 3" or higher comes earlier.
    const int total = l.conf().get(conf_field::wide_total);
    if (w->n > total)
        return line_error(l.ln, same_line, conf_invalid, "invalid n argument %d must be <= WIDETOTAL: %d", w->n,
                          total);
    store_wide_n(l, conf_field::wide_max, *w, "WIDE Max");
    return conf_ok;
}

int widetotal_item(item_line& l) {
    int rc = conf_ok;
    const auto w = take_wide_n(l, rc);
    if (!w) return rc;
    // The mirror of widemax_item: a total below the stored maximum is refused until the maximum is
    // lowered first.
    const int max = l.conf().get(conf_field::wide_max);
    if (w->n < max)
        return line_error(l.ln, same_line, conf_invalid, "invalid n argument %d must be >= WIDEMAX: %d", w->n, max);
    store_wide_n(l, conf_field::wide_total, *w, "WIDE Total");
    return conf_ok;
}

// Only the first character counts: y, t, e or 1 (yes, true, enabled) in
// either case; nonaprs also takes p (pass).
int yes_no_item(item_line& l, field_at<std::uint16_t> field, bool pass_is_yes) {
    int rc = conf_ok;
    const auto tok = take_arg(l, arg_delims, "y | n", rc);
    if (!tok) return rc;
    const char c = (*tok)[0];
    // For example, "yes" and "enabled" are yes, "disabled" is no, and "on" is no with a warning,
    // since o is neither a yes letter nor a no letter.
    const bool yes = std::string_view("yYtTeE1").find(c) != std::string_view::npos ||
                     (pass_is_yes && (c == 'p' || c == 'P'));
    l.conf().set(field, static_cast<std::uint16_t>(yes ? 1 : 0));
    // A word that says no by its first letter (no, false, 0, disabled) is read as meant.
    if (!yes && std::string_view("nNfF0dD").find(c) == std::string_view::npos)
        line_warning(l.ln, "%s reads as no: only its first character counts, and only y, t, e or 1%s means yes",
                     quoted(*tok).c_str(), pass_is_yes ? " (or p)" : "");
    warn_ignored(l.ln, std::string("read as ") + (yes ? "yes" : "no"));
    return conf_ok;
}

// dupewin and ratelimcall: whole seconds, read in decimal, from min to max.
int seconds_item(item_line& l, field_at<std::uint16_t> field, int min, int max, const std::string& word) {
    int rc = conf_ok;
    const auto tok = take_arg(l, arg_delims, "seconds", rc);
    if (!tok) return rc;
    std::size_t used = 0;
    // Decimal, so "010" is ten seconds.
    const int seconds = decimal_int(*tok, &used);
    if (seconds < min || seconds > max)
        return line_error(l.ln, same_line, conf_invalid, "invalid seconds argument range [%d..%d]: %d", min, max,
                          seconds);
    l.conf().set(field, static_cast<std::uint16_t>(seconds));
    warn_number_cut(l, *tok, used, word + " " + number_text(seconds) + " s");
    warn_ignored(l.ln, word + " read as " + number_text(seconds) + " s");
    return conf_ok;
}

int beacon_item(item_line& l) {
    int rc = conf_ok;
    const auto tok = take_arg(l, arg_delims, "seconds", rc);
    if (!tok) return rc;
    std::size_t used = 0;
    const std::int32_t seconds = auto_base_value(*tok, &used);
    // Zero is accepted on its own; otherwise 10 to 65535 seconds, so "5" is refused. The upper
    // bound keeps the value inside the uint16 field.
    if (seconds != 0 && (seconds < beacon_min || seconds > u16_max))
        return line_error(l.ln, same_line, conf_invalid, "invalid seconds argument range [0, %d..%d]: %d",
                          beacon_min, u16_max, static_cast<int>(seconds));
    l.conf().set(conf_field::beacon_interval, static_cast<std::uint16_t>(seconds));
    warn_auto_base(l, *tok, used, "beacon " + number_text(seconds) + " s");
    warn_ignored(l.ln, "beacon read as " + number_text(seconds) + " s");
    return conf_ok;
}

// --check: the elements after the eighth, which the reader drops.
void warn_digipath_rest(const item_line& l, arg_cursor& elements, std::string_view path) {
    if (!checking(l.ln)) return;
    // Called after the loop, so anything the cursor still yields lies beyond the stored slots; the
    // count starts from those slots. When the loop stopped early, nothing more is read and the
    // function returns.
    std::size_t count = conf_field::digi_path.count;
    std::optional<std::string_view> first_dropped;
    while (const auto extra = elements.next(digi_path_element_delims)) {
        if (!first_dropped) first_dropped = extra;
        ++count;
    }
    if (!first_dropped) return;
    // Each element views the path text, so the pointer difference gives its offset. The warning
    // quotes the path from the first dropped element to its end.
    const std::size_t from = static_cast<std::size_t>(first_dropped->data() - path.data());
    line_warning(l.ln, "the path has %d elements; the device takes 8, and %s is ignored", static_cast<int>(count),
                 quoted(path.substr(from)).c_str());
}

// The elements are stored as they are read, so a too-long element leaves
// the ones before it, and digi_path_count always counts what is stored.
int digipath_item(item_line& l) {
    int rc = conf_ok;
    const auto path = take_arg(l, text_delims, "Digi Path", rc);
    if (!path) return rc;
    // Every slot and the count are cleared first, so a shorter path leaves nothing behind from an
    // earlier one.
    std::memset(l.conf().bytes.data() + conf_field::digi_path.off, 0,
                conf_field::digi_path.count * conf_field::digi_path.stride);
    l.st.digi_path_count = 0;
    arg_cursor elements(*path);
    // For example, "WIDE1-1,WIDE2-2" stores "WIDE1-1" and "WIDE2-2" uppercased, and the count
    // becomes 2. A 9-character third element returns an error with those two kept.
    for (std::size_t n = 0; n < conf_field::digi_path.count; ++n) {
        const auto element = elements.next(digi_path_element_delims);
        if (!element) break;
        if (element->size() > digi_element_max)
            return line_error(l.ln, same_line, conf_invalid, "Digi Path[%d]: %s exceeds length %d",
                              static_cast<int>(n + 1), l.shown(*element).c_str(), static_cast<int>(digi_element_max));
        const auto slot = l.conf().slot(conf_field::digi_path, n);
        for (std::size_t i = 0; i < element->size(); ++i)
            slot[i] = static_cast<std::uint8_t>(ascii_upper((*element)[i]));
        l.st.digi_path_count = static_cast<std::int32_t>(n + 1);
    }
    warn_digipath_rest(l, elements, *path);
    warn_ignored(l.ln, "digipath read as " + quoted(*path));
    return conf_ok;
}

int bcomment_item(item_line& l) {
    int rc = conf_ok;
    const auto text = take_arg(l, text_delims, "Beacon Comment", rc);
    if (!text) return rc;
    // The whole area is zeroed, then at most 43 bytes are copied as typed, not uppercased. The
    // cut-off warning below is given whether or not --check is on.
    const auto field = l.conf().area(conf_field::beacon_comment);
    std::memset(field.data(), 0, field.size());
    const std::size_t len = std::min(text->size(), beacon_comment_max);
    std::memcpy(field.data(), text->data(), len);
    if (text->size() > beacon_comment_max)
        line_warning(l.ln, "the beacon comment has %d characters; the device keeps the first %d, and %s is cut off",
                     static_cast<int>(text->size()), static_cast<int>(beacon_comment_max),
                     quoted(text->substr(beacon_comment_max)).c_str());
    warn_ignored(l.ln, "beacon comment read as " + quoted(text->substr(0, len)));
    return conf_ok;
}

bool is_symbol_table_id(char c) {
    return c == '/' || c == '\\' || is_digit(c) || (c >= 'a' && c <= 'j') || (c >= 'A' && c <= 'Z');
}

int icon_item(item_line& l) {
    // Not take_arg, so a missing icon is reported with conf_bad_icon, and a comment character here
    // is text. For example, "/#" is a valid table ID and code.
    const auto tok = l.take(icon_delims);
    if (!tok) return report_missing(l, "Beacon Icon", conf_bad_icon);
    if (!is_symbol_table_id((*tok)[0]))
        return line_error(l.ln, same_line, conf_bad_icon, "Icon Symbol ID must be one of / \\ 0..9 a..j A..Z");
    // A one-character token gives '\0', which the range check below refuses.
    const char code = tok->size() > 1 ? (*tok)[1] : '\0';
    if (code < '!' || code > '~')
        return line_error(l.ln, same_line, conf_bad_icon, "Icon Code must be in range [!..~]");
    // The table ID goes in the high byte and the code in the low byte: "/>" is 47 * 256 + 62 =
    // 12094.
    l.conf().set(conf_field::icon, static_cast<std::uint16_t>(static_cast<unsigned char>((*tok)[0]) * 256 +
                                                              static_cast<unsigned char>(code)));
    if (tok->size() > 2)
        line_warning(l.ln, "icon read as %s; %s ignored", quoted(tok->substr(0, 2)).c_str(),
                     quoted(tok->substr(2)).c_str());
    warn_ignored(l.ln, "icon read as " + quoted(tok->substr(0, 2)));
    return conf_ok;
}

// --check: a control call that no station can have: CALL-SSID with a call of
// at most 6 characters and an SSID of 0 to 15.
void warn_control_call(const item_line& l, std::string_view call) {
    if (!checking(l.ln)) return;
    // The call before the first dash is checked, or the whole call when there is no dash.
    // "N0CALL-16", "N0CALL-1A" and "N0CALL-" each warn about the SSID, and "N0CALL-1" passes.
    const std::size_t dash = call.find('-');
    const std::string_view base = call.substr(0, dash);
    if (base.size() > call_max) {
        line_warning(l.ln, "control call %s: the call before the SSID has more than %d characters",
                     std::string(call).c_str(), static_cast<int>(call_max));
        return;
    }
    if (dash == std::string_view::npos) return;
    const std::string_view ssid = call.substr(dash + 1);
    std::size_t used = 0;
    const int value = decimal_int(ssid, &used);
    if (ssid.empty() || !is_digit(ssid[0]) || used != ssid.size() || value > ssid_max)
        line_warning(l.ln, "control call %s: the SSID %s is not one of 0 to 15", std::string(call).c_str(),
                     quoted(ssid).c_str());
}

int controlcall_item(item_line& l) {
    int rc = conf_ok;
    const auto tok = take_arg(l, arg_delims, "Control Call-SSID", rc);
    if (!tok) return rc;
    // Only the overall length is refused here. Anything warn_control_call finds afterwards is
    // stored anyway.
    if (tok->size() > control_call_max)
        return line_error(l.ln, same_line, conf_invalid, "invalid Control Call-SSID argument: too long (max is %d)",
                          static_cast<int>(control_call_max));
    store_upper(l.conf().area(conf_field::control_call).data(), *tok);
    warn_control_call(l, *tok);
    warn_ignored(l.ln, "control call read as " + std::string(*tok));
    return conf_ok;
}

// Each uitrace line turns UITrace over; whatever follows the keyword is ignored.
int uitrace_item(item_line& l) {
    // Bitwise NOT turns 0 into 65535 and 65535 into 0. The message says on for any nonzero result.
    const std::uint16_t now = static_cast<std::uint16_t>(~l.conf().get(conf_field::ui_trace));
    l.conf().set(conf_field::ui_trace, now);
    warn_ignored(l.ln, std::string("uitrace takes no argument: this line turns UITrace ") + (now != 0 ? "on" : "off"));
    return conf_ok;
}

int path_edit_item(item_line& l, const keyword_entry& row) {
    // The line is passed on for path_edit_add to read and report. Every result other than
    // path_edit_ok becomes the one refusal code.
    return path_edit_add(l.st, row.code, row.text, &l.ln) == path_edit_ok ? conf_ok : conf_path_edit_refused;
}

}  // namespace

int conf_item(config_state& st, reader_line& ln, const keyword_entry& row) {
    using namespace conf_field;
    item_line l{st, ln};
    switch (row.code) {
    case kw_host: return baud_item(l, host_baud);
    case kw_tnc: return baud_item(l, tnc_baud);
    case kw_gps: return baud_item(l, gps_baud);
    case kw_call: return call_item(l);
    case kw_ssid: return ssid_item(l);
    case kw_position: return position_item(l);
    case kw_lat: return angle_item(l, station_latitude);
    case kw_lon: return angle_item(l, station_longitude);
    case kw_altitude: return altitude_item(l);
    case kw_widemax: return widemax_item(l);
    case kw_widetotal: return widetotal_item(l);
    case kw_haltonerr: return yes_no_item(l, halt_on_error, false);
    case kw_dropmangld: return yes_no_item(l, drop_mangled, false);
    case kw_fixvalid: return yes_no_item(l, fix_valid, false);
    case kw_relaydrop: return yes_no_item(l, relay_drop, false);
    case kw_nsr: return yes_no_item(l, nsr, false);
    case kw_havegps: return yes_no_item(l, have_gps, false);
    case kw_log: return yes_no_item(l, log_port, false);
    case kw_nonaprs: return yes_no_item(l, non_aprs, true);
    case kw_dupewin: return seconds_item(l, dupe_window, dupe_window_min, dupe_window_max, "duplicate window");
    case kw_ratelimcall: return seconds_item(l, call_rate_limit, 0, u16_max, "call rate limit");
    case kw_beacon: return beacon_item(l);
    case kw_digipath: return digipath_item(l);
    case kw_bcomment: return bcomment_item(l);
    case kw_icon: return icon_item(l);
    case kw_controlcall: return controlcall_item(l);
    case kw_uitrace: return uitrace_item(l);
    case kw_substitutepath:
    case kw_deletepath: return path_edit_item(l, row);
    // Returns conf_ok without reading any argument.
    default: return conf_ok;  // every row of the keyword table is handled above
    }
}

}  // namespace zuv
