#pragma once
// The packet-level XMP rules of PDF/A (parse errors, packet header, encoding, predefined and
// extension schemas) judge every metadata stream of the file, not only the catalog's. Each
// rule still makes one report entry: over all packets it fails on, with the texts of all of
// them, naming the stream when it is the only one.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/core/document.hpp"
#include "vorn/core/findings.hpp"

namespace vorn {

// One packet the rules judge; exactly one of `xmp` and `parse_error` is set.
struct JudgedPacket {
    const XmpMetadata* xmp = nullptr;
    const std::string* parse_error = nullptr;
    std::optional<PdfObjectId> object;
};

// The catalog's packet (when there is one or an error in its place) first, then the other
// objects' in stream order.
std::vector<JudgedPacket> judged_packets(const PdfDocument& document);

// One Metadata entry for the packets `fails` holds for, with `message`.
void report_failing_packets(const std::vector<JudgedPacket>& packets,
                            const std::function<bool(const JudgedPacket&)>& fails,
                            std::string_view rule_id, std::string message,
                            ValidationFailures& out);

// One Metadata entry for the packets whose `texts` are not empty: the template with the
// union of their texts joined by ", " in byte order.
void report_packet_texts(
    const std::vector<JudgedPacket>& packets,
    const std::function<const std::set<std::string>*(const XmpMetadata&)>& texts,
    std::string_view rule_id, std::string_view message_template, ValidationFailures& out);

}  // namespace vorn
