/*
 * Writes a double in positional notation from the shortest round-trip scientific form that
 * std::to_chars gives, moving the decimal point by the exponent. NaN, the infinities and both
 * signed zeros get fixed spellings.
 */
#include "vorn/core/text_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vorn {

std::string format_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // sci is "-d.dddde[+-]xx": split sign, digits and exponent.
    std::string out;
    std::size_t i = 0;
    if (sci[0] == '-') {
        out.push_back('-');
        i = 1;
    }
    const auto e = sci.find('e');
    std::string digits;
    for (std::size_t k = i; k < e; ++k) {
        if (sci[k] != '.') digits.push_back(sci[k]);
    }
    const int exponent = std::atoi(sci.c_str() + e + 1);
    const int point = exponent + 1;  // digits before the decimal point
    // For example, 0.0015 gives "1.5e-03", so digits are "15", exponent -3 and point -2, which
    // yields "0." + "00" + "15". Likewise 2.0 gives digits "2" and point 1, which yields "2".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace vorn
