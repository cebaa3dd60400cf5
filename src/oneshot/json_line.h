#pragma once
// One JSON object, written as one line: the form of every object the
// one-shot commands write with --json. Text from files or from the device
// may hold any bytes; what is not UTF-8 comes out as U+FFFD, so every line
// parses (core/json_text.h).

#include <string>
#include <string_view>
#include <vector>

namespace zuv {

class json_line {
public:
    // An object whose first member is "kind": kind.
    explicit json_line(std::string_view kind);

    json_line& text(std::string_view key, std::string_view value);
    json_line& number(std::string_view key, long long value);
    // With two decimals, as seconds are shown.
    json_line& seconds(std::string_view key, double value);
    json_line& flag(std::string_view key, bool value);
    json_line& texts(std::string_view key, const std::vector<std::string>& values);
    // An array of objects, each without its own "kind".
    json_line& objects(std::string_view key, const std::vector<json_line>& values);

    // The object on one line, ended by a line feed.
    std::string str() const;

private:
    json_line& member(std::string_view key, const std::string& value);

    std::string kind_;     // the "kind" member, written first
    std::string members_;  // the others, each led by ","
};

}  // namespace zuv
