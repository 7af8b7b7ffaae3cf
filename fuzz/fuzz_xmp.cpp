// libFuzzer entry: arbitrary bytes as a catalog's XMP packet: encoding detection, the XML
// guards, the locked-down XML reader, the RDF grammar, the schema checks and the values, and
// the date readers the information-dictionary comparison uses. Error texts are expected
// results; any crash, hang or sanitizer report is a defect.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vorn/metadata/xmp_dates.hpp"
#include "vorn/metadata/xmp_packet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)vorn::parse_xmp(bytes);

    // Short inputs double as date texts: the two readers and their comparison.
    if (size <= 64) {
        const std::string_view pdf = bytes.substr(0, size / 2);
        const std::string_view xmp = bytes.substr(size / 2);
        if (auto date = vorn::ParsedDate::from_pdf(pdf)) (void)date->instant_millis();
        if (auto date = vorn::ParsedDate::from_xmp(xmp)) (void)date->instant_millis();
        (void)vorn::dates_equivalent(pdf, xmp);
    }
    return 0;
}
