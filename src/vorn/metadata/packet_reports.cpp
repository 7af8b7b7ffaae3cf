/*
 * Builds the list of packets a rule judges and folds a rule's failures across them into one pushed
 * finding with a count. judged_packets puts the catalog's packet first, then each object's packet
 * in document order. Each JudgedPacket holds pointers into the document, so the list must not
 * outlive it. report_packet_texts builds on report_failing_packets: it gathers each failing
 * packet's texts, joins their union into the message, and then delegates.
 */
#include "vorn/metadata/packet_reports.hpp"

#include "vorn/core/text_format.hpp"

namespace vorn {

std::vector<JudgedPacket> judged_packets(const PdfDocument& document) {
    std::vector<JudgedPacket> packets;
    if (document.xmp || document.xmp_parse_error) {
        // Exactly one of the two pointers is set: the parsed packet when there is one, otherwise
        // the parse error, which the enclosing test guarantees exists.
        packets.push_back(JudgedPacket{document.xmp ? &*document.xmp : nullptr,
                                       document.xmp ? nullptr : &*document.xmp_parse_error,
                                       document.xmp_object});
    }
    for (const ObjectXmpPacket& packet : document.object_xmp_packets) {
        // A packet with neither a parse result nor an error is not judged at all.
        if (!packet.xmp && !packet.parse_error) continue;
        packets.push_back(JudgedPacket{packet.xmp ? &*packet.xmp : nullptr,
                                       packet.xmp ? nullptr : &*packet.parse_error,
                                       packet.object});
    }
    return packets;
}

void report_failing_packets(const std::vector<JudgedPacket>& packets,
                            const std::function<bool(const JudgedPacket&)>& fails,
                            std::string_view rule_id, std::string message,
                            ValidationFailures& out) {
    std::uint64_t failing = 0;
    std::optional<PdfObjectId> object;
    std::vector<RuleFailure> each;
    for (const JudgedPacket& packet : packets) {
        if (!fails(packet)) continue;
        // The entry names the first failing packet's object unless more fail.
        if (++failing == 1) object = packet.object;
        // Per-packet occurrences, each naming its own object, are kept only when the output asks
        // for them.
        if (out.keep_occurrences) each.push_back(RuleFailure{message, packet.object, {}});
    }
    if (failing == 0) return;
    // Several streams share the entry, so it names none of them.
    if (failing > 1) object.reset();
    out.push_findings(
        failure(std::string(rule_id), std::move(message), object, FailureCategory::Metadata),
        failing, each);
}

void report_packet_texts(
    const std::vector<JudgedPacket>& packets,
    const std::function<const std::set<std::string>*(const XmpMetadata&)>& texts,
    std::string_view rule_id, std::string_view message_template, ValidationFailures& out) {
    std::set<std::string> all;
    auto fails = [&](const JudgedPacket& packet) {
        if (!packet.xmp) return false;
        const std::set<std::string>* own = texts(*packet.xmp);
        // A packet whose set is missing or empty does not fail.
        if (!own || own->empty()) return false;
        all.insert(own->begin(), own->end());
        return true;
    };
    // The texts are gathered while the failing packets are counted, before the message.
    std::vector<JudgedPacket> failing;
    for (const JudgedPacket& packet : packets) {
        if (fails(packet)) failing.push_back(packet);
    }
    if (failing.empty()) return;
    std::string joined;
    // The union is a std::set, so texts come out sorted and once each. Packet sets {"x", "y"} and
    // {"y"} give "x, y" with a count of 2.
    for (const std::string& t : all) {
        if (!joined.empty()) joined += ", ";
        joined += t;
    }
    // Only the failing packets are passed, with a predicate that always holds, so the count and
    // the named object come from them.
    report_failing_packets(
        failing, [](const JudgedPacket&) { return true; }, rule_id,
        format_text(message_template, joined), out);
}

}  // namespace vorn
