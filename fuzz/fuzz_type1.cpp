// libFuzzer entry: arbitrary bytes as an embedded Type 1 program. PFB unwrapping, eexec
// location and decryption, the CharStrings scans and the clear-text encoding read hostile
// data directly; any crash, leak, hang or sanitizer report is a defect.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vorn/fonts/type1_programs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vorn::ByteView bytes(reinterpret_cast<const char*>(data), size);

    const vorn::CachedType1Program program(std::make_shared<const vorn::ByteString>(bytes));
    (void)program.char_names();
    (void)program.charstring_widths();
    for (int code = 0; code < 256; code += 17) {
        (void)program.encoding().glyph_name(static_cast<std::uint8_t>(code));
    }
    (void)vorn::is_valid_type1_program(bytes);

    // The same bytes as an already decrypted section and as one charstring, so that inputs
    // reach the scans without first surviving the cipher.
    (void)vorn::type1_program_char_names(bytes);
    (void)vorn::type1_program_charstring_widths(bytes);
    (void)vorn::type1_charstring_width(bytes, size % 8);
    (void)vorn::parse_ascii_integer(bytes);
    return 0;
}
