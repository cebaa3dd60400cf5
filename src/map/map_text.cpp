/*
 * Turns text and numbers into the forms the map writers put in their files: XML-escaped UTF-8
 * text, compact fixed-point numbers, and the shortest text that reads back as a given float.
 */
#include "map/map_text.h"

#include <cmath>
#include <cstdio>

#include "core/findings.h"

namespace zuv {

std::string xml_text(std::string_view text) {
    std::string out;
    // utf8_text runs first, so the switch only sees valid UTF-8. The bytes of multi-byte sequences
    // are 0x80 or above and pass through the default branch unchanged.
    for (const char ch : utf8_text(text)) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // Caret notation: byte 0x1B becomes ^[ because 0x1B + 0x40 = 0x5B, and a newline
            // becomes ^J. Tab is the only control character kept as it is.
            if (c < 0x20 && c != '\t') {
                out.push_back('^');
                out.push_back(static_cast<char>(c + 0x40));
            } else if (c == 0x7F) {
                out += "^?";
            } else {
                out.push_back(ch);
            }
        }
    }
    return out;
}

std::string number_text(double v, int decimals) {
    char buf[64];
    // !(|v| < 1e15) also catches NaN and infinity. Such values, and very large ones, go to %g,
    // since %f would print every integer digit.
    if (!(std::abs(v) < 1e15)) {
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // Zeros are stripped only after a decimal point, so 100 keeps its zeros. With 2 decimals,
    // -0.001 prints as -0.00, is stripped to -0, and then becomes 0.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

std::string float_text(float v) {
    // JSON has no word for infinity; a number too large for any float reads back as one.
    if (std::isinf(v)) return v > 0 ? "1e999" : "-1e999";
    return shortest(v);
}

}  // namespace zuv
