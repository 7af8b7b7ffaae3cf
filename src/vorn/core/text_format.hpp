#pragma once
// A small "{}" formatter for the fixed message templates. The compiler's standard library
// has no <format>; every template here uses only plain "{}" placeholders, filled in order.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace vorn {
namespace detail {

inline void append_arg(std::string& out, std::string_view s) { out.append(s); }
inline void append_arg(std::string& out, const std::string& s) { out.append(s); }
inline void append_arg(std::string& out, const char* s) { out.append(s); }
inline void append_arg(std::string& out, char c) { out.push_back(c); }

template <class T>
requires std::is_integral_v<T> &&
    (!std::is_same_v<T, char>)&&(!std::is_same_v<T, bool>)void append_arg(std::string& out,
                                                                          T value) {
    out.append(std::to_string(value));
}

inline void format_rest(std::string& out, std::string_view tmpl) { out.append(tmpl); }

template <class First, class... Rest>
void format_rest(std::string& out, std::string_view tmpl, const First& first, const Rest&... rest) {
    const auto pos = tmpl.find("{}");
    if (pos == std::string_view::npos) {
        out.append(tmpl);
        return;
    }
    out.append(tmpl.substr(0, pos));
    append_arg(out, first);
    format_rest(out, tmpl.substr(pos + 2), rest...);
}

}  // namespace detail

// A float written positionally with the fewest digits that read back as the same value, and
// no exponent: 1e-40 is written with all its leading zeros, 2.0 as "2".
std::string format_float(double value);

template <class... Args>
std::string format_text(std::string_view tmpl, const Args&... args) {
    std::string out;
    out.reserve(tmpl.size() + 16 * sizeof...(args));
    detail::format_rest(out, tmpl, args...);
    return out;
}

}  // namespace vorn
