/*
 * Reads a configuration file line by line into the working conf_record. conf_process opens the
 * named file, and conf_process_stream first resets the record to defaults while keeping the rule
 * count and the implicit action. conf_process_stream then hands each numbered line to conf_line.
 * conf_line matches the line's first word against conf_keyword_table and passes the rest of the
 * line to conf_item. Only when the whole stream returns conf_ok are conf_processed set and the
 * item count printed.
 */
#include "config/conf_reader.h"

#include <string>

#include "config/conf_items.h"
#include "config/conf_record.h"
#include "config/config_state.h"
#include "core/args.h"
#include "core/reader_line.h"
#include "core/text_lines.h"
#include "core/visible.h"

namespace zuv {

// Keywords may be abbreviated, so short words can fit several rows: "lo" fits both lon and log and
// is refused as ambiguous.
const std::array<keyword_entry, 30> conf_keyword_table{{
    {"call", kw_call},
    {"ssid", kw_ssid},
    {"position", kw_position},
    {"base", kw_position},
    {"lat", kw_lat},
    {"lon", kw_lon},
    {"altitude", kw_altitude},
    {"havegps", kw_havegps},
    {"log", kw_log},
    {"dropmangld", kw_dropmangld},
    {"haltonerr", kw_haltonerr},
    {"fixvalid", kw_fixvalid},
    {"host", kw_host},
    {"tnc", kw_tnc},
    {"gps", kw_gps},
    {"nsr", kw_nsr},
    {"relaydrop", kw_relaydrop},
    {"widemax", kw_widemax},
    {"widetotal", kw_widetotal},
    {"dupewin", kw_dupewin},
    {"ratelimcall", kw_ratelimcall},
    {"nonaprs", kw_nonaprs},
    {"digipath", kw_digipath},
    {"beacon", kw_beacon},
    {"icon", kw_icon},
    {"bcomment", kw_bcomment},
    {"controlcall", kw_controlcall},
    {"substitutepath", kw_substitutepath},
    {"deletepath", kw_deletepath},
    {"uitrace", kw_uitrace},
}};

namespace {

// There are no comment characters here. A comment line is recognised by the first character of its
// word instead.
constexpr std::string_view keyword_delims = " \t,";

// A configuration file starts from the factory image but keeps what the
// rules file set; the implicit action is always a valid one afterwards.
void start_from_defaults(config_state& st) {
    // Both values are read before the reset overwrites them.
    const std::uint16_t rules = st.conf.get(conf_field::rule_count);
    const std::uint16_t implicit = st.conf.get(conf_field::implicit_action);
    conf_load_defaults(st);
    st.conf.set(conf_field::rule_count, rules);
    const bool valid = implicit == implicit_drop || implicit == implicit_pass;
    // An implicit action left neither drop nor pass by the rules becomes pass.
    st.conf.set(conf_field::implicit_action, valid ? implicit : implicit_pass);
}

// One line: conf_ok when it was handled or skipped. Every row is tried, so
// an abbreviation that fits two keywords is refused.
int conf_line(config_state& st, reader_line& ln, int& items) {
    const auto word = ln.cursor.next(keyword_delims);
    // Blank lines and lines whose first word starts with a comment character are skipped without
    // counting.
    if (!word || is_comment_char((*word)[0])) return conf_ok;
    const auto hit = lookup_keyword(conf_keyword_table, *word);
    if (hit.matches > 1)
        return line_error(ln, line_tail::same_line, conf_bad_keyword, "Ambiguous command: %s",
                          visible(st.out, *word).c_str());
    if (hit.matches == 0)
        return line_error(ln, line_tail::same_line, conf_bad_keyword, "command %s invalid",
                          visible(st.out, *word).c_str());
    // Counted before the arguments are checked, so a line that then fails is counted too, but its
    // error ends the run.
    ++items;
    return conf_item(st, ln, *hit.row);
}

}  // namespace

int conf_process_stream(config_state& st, std::FILE* conf_file, const char* file_name) {
    start_from_defaults(st);
    int items = 0;
    text_line_source src{conf_file};
    const int rc = read_reader_lines(st.out, st.findings, src, file_name, conf_cannot_read,
                                     [&](int number, std::string_view text) {
                                         reader_line ln(st.out, file_name, number, text, st.findings);
                                         return conf_line(st, ln, items);
                                     });
    if (rc != conf_ok) return rc;
    // Set only on success. A failed read leaves the flag as it was.
    st.conf_processed = 1;
    st.out.print("Configuration items processed %d\n", items);
    return conf_ok;
}

int conf_process(config_state& st, const char* conf_fp) {
    if (conf_fp == nullptr) {
        st.out.put("conf_process: Error: param conf_fp is invalid\n");
        return conf_no_file_name;
    }
    std::FILE* fp = open_text_file_or_report(st.out, conf_fp);
    if (fp == nullptr) return conf_cannot_open;
    const int rc = conf_process_stream(st, fp, conf_fp);
    // The file is closed whatever the stream returned.
    std::fclose(fp);
    return rc;
}

int configure_file(config_state& st, const char* file_name) {
    const int rc = conf_process(st, file_name);
    if (rc != conf_ok) st.out.put("\a\aError: Configuration processing failed\n");
    return rc;
}

void configure_command(config_state& st, arg_cursor& args) {
    const auto name = file_name_arg(st.out, args);
    // Without a file name there is nothing to read, and no further message follows here.
    if (name) configure_file(st, name->c_str());
}

}  // namespace zuv
