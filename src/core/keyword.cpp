/*
 * Matches an abbreviated keyword against a table name, ignoring ASCII case: "CONF" fits
 * "configure".
 */
#include "core/keyword.h"

#include "core/ascii.h"

namespace zuv {

bool keyword_prefix_match(std::string_view word, std::string_view name) {
    if (word.empty() || word.size() > name.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (ascii_lower(word[i]) != ascii_lower(name[i])) return false;
    return true;
}

}  // namespace zuv
