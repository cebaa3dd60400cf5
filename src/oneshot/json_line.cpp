/*
 * Builds one JSON object as text: a fixed "kind" member, then "key":value members appended to a
 * string in call order, each led by a comma. Each typed setter turns its value into JSON text and
 * passes it to member. str wraps the members in braces and ends the line. objects reuses other
 * lines' members but drops their kind.
 */
#include "oneshot/json_line.h"

#include <cstdio>

#include "core/json_text.h"

namespace zuv {

json_line::json_line(std::string_view kind) : kind_(json_string("kind") + ":" + json_string(kind)) {}

json_line& json_line::member(std::string_view key, const std::string& value) {
    members_ += "," + json_string(key) + ":" + value;
    return *this;
}

json_line& json_line::text(std::string_view key, std::string_view value) { return member(key, json_string(value)); }

json_line& json_line::number(std::string_view key, long long value) { return member(key, std::to_string(value)); }

json_line& json_line::seconds(std::string_view key, double value) {
    char text[32];
    // The value is rounded to two decimals, so 3.14159 is written as 3.14.
    std::snprintf(text, sizeof text, "%.2f", value);
    return member(key, text);
}

json_line& json_line::flag(std::string_view key, bool value) { return member(key, value ? "true" : "false"); }

json_line& json_line::texts(std::string_view key, const std::vector<std::string>& values) {
    std::string array = "[";
    // "[" alone has size 1, so a size above 1 means an element is already in and a comma must come
    // first. For example, {"a","b"} gives ["a","b"].
    for (const std::string& v : values) array += (array.size() > 1 ? "," : "") + json_string(v);
    return member(key, array + "]");
}

json_line& json_line::objects(std::string_view key, const std::vector<json_line>& values) {
    std::string array = "[";
    for (const json_line& v : values) {
        // The members without the kind, and without the "," that leads them.
        array += (array.size() > 1 ? ",{" : "{") + v.members_.substr(v.members_.empty() ? 0 : 1) + "}";
    }
    return member(key, array + "]");
}

std::string json_line::str() const { return "{" + kind_ + members_ + "}\n"; }

}  // namespace zuv
