#pragma once
// XMP packets for metadata tests, built around the properties a test cares about.

#include <string>
#include <string_view>

namespace vorn::testing {

inline constexpr std::string_view kXmpNamespaces =
    " xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
    " xmlns:dc='http://purl.org/dc/elements/1.1/'"
    " xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
    " xmlns:pdf='http://ns.adobe.com/pdf/1.3/'"
    " xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'"
    " xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/'";

// A packet whose rdf:RDF (declaring the namespaces above) holds `descriptions`.
inline std::string xmp_packet(
    std::string_view descriptions,
    std::string_view header = "begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'") {
    std::string s = "<?xpacket " + std::string(header) + "?>\n";
    s += "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF" + std::string(kXmpNamespaces) + ">\n";
    s += descriptions;
    s += "\n</rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
    return s;
}

inline std::string xmp_description(std::string_view body, std::string_view attributes = "") {
    return "<rdf:Description rdf:about=''" + std::string(attributes) + ">" + std::string(body) +
           "</rdf:Description>";
}

// The identification of a PDF/A profile, as element properties.
inline std::string pdfa_identification(std::string_view part, std::string_view conformance) {
    return xmp_description("<pdfaid:part>" + std::string(part) + "</pdfaid:part>" +
                           "<pdfaid:conformance>" + std::string(conformance) +
                           "</pdfaid:conformance>");
}

}  // namespace vorn::testing
