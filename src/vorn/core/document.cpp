/*
 * Reads the ICC header fields that the PDF/A output-intent checks need, and tests them against the
 * allowed device classes, colour spaces and major versions.
 */
#include "vorn/core/document.hpp"

namespace vorn {

namespace {

// Treats each byte as Latin-1 and writes UTF-8: bytes below 0x80 stay as they are, and others
// become two bytes, e.g. 0xE9 gives 0xC3 0xA9.
std::string latin1(ByteView bytes) {
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

bool is_one_of(const std::string& value, std::initializer_list<const char*> options) {
    for (const char* o : options) {
        if (value == o) return true;
    }
    return false;
}

bool input_profile_class_and_space(const IccHeader& h) {
    return is_one_of(h.device_class, {"prtr", "mntr", "scnr", "spac"}) &&
           is_one_of(h.color_space, {"RGB ", "CMYK", "GRAY", "Lab "});
}

}  // namespace

std::optional<IccHeader> IccHeader::parse(ByteView bytes) {
    if (bytes.size() < 20) return std::nullopt;
    IccHeader h;
    h.device_class = latin1(bytes.substr(12, 4));
    h.color_space = latin1(bytes.substr(16, 4));
    h.version_major = static_cast<std::uint8_t>(bytes[8]);
    // The minor version is the high four bits of byte 9.
    h.version_minor = static_cast<std::uint8_t>(static_cast<std::uint8_t>(bytes[9]) >> 4);
    return h;
}

bool IccHeader::conforms_to_pdfa_1_input_profile() const {
    // PDF/A-1 accepts major versions 0 to 2, and PDF/A-2 below accepts 0 to 4.
    return input_profile_class_and_space(*this) && version_major < 3;
}

bool IccHeader::conforms_to_pdfa_2_input_profile() const {
    return input_profile_class_and_space(*this) && version_major < 5;
}

}  // namespace vorn
