#include "oneshot/json_line.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace zuv {

// The members in the order they were added, so that "kind" comes first.
struct json_line::members {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
};

json_line::json_line(std::string_view kind) : members_(std::make_unique<members>()) { text("kind", kind); }

json_line::~json_line() = default;

json_line::json_line(const json_line& other) : members_(std::make_unique<members>(*other.members_)) {}

json_line& json_line::operator=(const json_line& other) {
    if (this != &other) members_ = std::make_unique<members>(*other.members_);
    return *this;
}

json_line& json_line::text(std::string_view key, std::string_view value) {
    members_->object[std::string(key)] = std::string(value);
    return *this;
}

json_line& json_line::number(std::string_view key, long long value) {
    members_->object[std::string(key)] = value;
    return *this;
}

json_line& json_line::seconds(std::string_view key, double value) {
    members_->object[std::string(key)] = std::round(value * 100.0) / 100.0;
    return *this;
}

json_line& json_line::flag(std::string_view key, bool value) {
    members_->object[std::string(key)] = value;
    return *this;
}

json_line& json_line::texts(std::string_view key, const std::vector<std::string>& values) {
    members_->object[std::string(key)] = values;
    return *this;
}

json_line& json_line::objects(std::string_view key, const std::vector<json_line>& values) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const json_line& v : values) {
        nlohmann::ordered_json item = v.members_->object;
        item.erase("kind");
        array.push_back(std::move(item));
    }
    members_->object[std::string(key)] = std::move(array);
    return *this;
}

std::string json_line::str() const {
    return members_->object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace zuv
