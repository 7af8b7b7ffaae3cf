#pragma once
// The quoted, quoted-list and option forms that messages and repr texts use to show text.
// Invisible and combining characters are escaped so a message never hides what it quotes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Input is UTF-8; invalid sequences are shown as U+FFFD.
std::string quote_text(std::string_view text);
std::string quote_list(const std::vector<std::string>& items);
std::string option_quote(const std::optional<std::string>& value);
std::string option_quote_list(const std::optional<std::vector<std::string>>& value);

// UTF-8 helpers shared by the text decoders.
void append_utf8(std::string& out, char32_t code_point);
// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

}  // namespace vorn
