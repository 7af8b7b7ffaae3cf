#pragma once
// Raw bytes travel as std::string (owned) and std::string_view (borrowed): PDF syntax is
// byte oriented, and keyword comparisons read naturally on character views. Text meant for
// people is UTF-8 in std::string as well; the names below say which one a value holds.

#include <string>
#include <string_view>

namespace vorn {

using ByteString = std::string;
using ByteView = std::string_view;

}  // namespace vorn
