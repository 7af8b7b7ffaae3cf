#pragma once
// The namespace URIs the metadata rules compare against, named by the prefix their defining
// standard gives them. A property belongs to a namespace by URI alone, compared byte for byte;
// the prefix written in a packet is free and only the prefix rules look at it.

#include <string_view>

namespace vorn::ns {

inline constexpr std::string_view rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view xml = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view x = "adobe:ns:meta/";
inline constexpr std::string_view dc = "http://purl.org/dc/elements/1.1/";
// The Dublin Core URI of older writers; the RDF check treats it as `dc`.
inline constexpr std::string_view dc_legacy = "http://purl.org/dc/1.1/";
inline constexpr std::string_view xmp = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view xmpRights = "http://ns.adobe.com/xap/1.0/rights/";
inline constexpr std::string_view xmpMM = "http://ns.adobe.com/xap/1.0/mm/";
inline constexpr std::string_view xmpBJ = "http://ns.adobe.com/xap/1.0/bj/";
inline constexpr std::string_view xmpTPg = "http://ns.adobe.com/xap/1.0/t/pg/";
inline constexpr std::string_view xmpDM = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
inline constexpr std::string_view xmpG = "http://ns.adobe.com/xap/1.0/g/";
inline constexpr std::string_view xmpGImg = "http://ns.adobe.com/xap/1.0/g/img/";
inline constexpr std::string_view stDim = "http://ns.adobe.com/xap/1.0/sType/Dimensions#";
inline constexpr std::string_view stFnt = "http://ns.adobe.com/xap/1.0/sType/Font#";
inline constexpr std::string_view stJob = "http://ns.adobe.com/xap/1.0/sType/Job#";
inline constexpr std::string_view stEvt = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
inline constexpr std::string_view stRef = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";
inline constexpr std::string_view stVer = "http://ns.adobe.com/xap/1.0/sType/Version#";
inline constexpr std::string_view pdf = "http://ns.adobe.com/pdf/1.3/";
inline constexpr std::string_view photoshop = "http://ns.adobe.com/photoshop/1.0/";
inline constexpr std::string_view tiff = "http://ns.adobe.com/tiff/1.0/";
inline constexpr std::string_view exif = "http://ns.adobe.com/exif/1.0/";
inline constexpr std::string_view aux = "http://ns.adobe.com/exif/1.0/aux/";
inline constexpr std::string_view crs = "http://ns.adobe.com/camera-raw-settings/1.0/";
inline constexpr std::string_view pdfaid = "http://www.aiim.org/pdfa/ns/id/";
inline constexpr std::string_view pdfaExtension = "http://www.aiim.org/pdfa/ns/extension/";
inline constexpr std::string_view pdfaSchema = "http://www.aiim.org/pdfa/ns/schema#";
inline constexpr std::string_view pdfaProperty = "http://www.aiim.org/pdfa/ns/property#";
inline constexpr std::string_view pdfaType = "http://www.aiim.org/pdfa/ns/type#";
inline constexpr std::string_view pdfaField = "http://www.aiim.org/pdfa/ns/field#";
inline constexpr std::string_view pdfuaid = "http://www.aiim.org/pdfua/ns/id/";

}  // namespace vorn::ns
