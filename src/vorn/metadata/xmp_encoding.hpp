#pragma once
// The byte level of an XMP packet: turning the decoded stream bytes into UTF-8 text whatever
// encoding the producer used (UTF-32, UTF-16 or UTF-8, with or without a byte-order mark, and
// Latin-1 or Windows-1252 bytes mixed into UTF-8), and the packet-header facts the encoding
// rules judge. Undecodable bytes never fail: they become U+FFFD or mapped characters.

#include <string>
#include <string_view>

namespace vorn {

std::string decode_xml(std::string_view bytes);

// Keeps valid UTF-8 sequences and reads every other byte as Windows-1252 (0x80 to 0x9F) or
// Latin-1 (0xA0 and above): producers that mix the encodings are common in old files.
std::string repair_latin1_utf8(std::string_view bytes);

// Judged from the first two raw bytes only, as the packet would be sniffed by a reader.
bool actual_encoding_is_utf8(std::string_view bytes);

// `name` (anywhere in the header) followed by "=" and a quoted value that is closed later.
bool has_quoted_assignment(std::string_view header, std::string_view name);

}  // namespace vorn
