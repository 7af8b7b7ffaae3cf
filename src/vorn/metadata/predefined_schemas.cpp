/*
 * Holds the property tables of the XMP schemas PDF/A takes as given and answers, for a namespace
 * and a name, whether the namespace is predefined and which type key the property has. Each table
 * is a constexpr array of groups. build_table expands it once, on first use, into a map from
 * (namespace, name) to type key and a set of namespaces. Lookups with pdfa_2_or_3 set try the
 * PDF/A-2/3 table before the base table. The inspections walk a packet's top-level properties and
 * collect sorted, deduplicated "{namespace}name" texts for undefined properties and for values
 * that do not fit their type.
 */
#include "vorn/metadata/predefined_schemas.hpp"

#include <map>
#include <utility>

#include "vorn/core/text_format.hpp"
#include "vorn/metadata/xmp_namespaces.hpp"
#include "vorn/metadata/xmp_value_types.hpp"

namespace vorn {

namespace {

// Properties of one namespace sharing one type, written as a space-separated list of names.
struct PropertyGroup {
    // Namespace URI shared by every name of the group; it also enters the table's namespace set.
    std::string_view namespace_uri;
    // Type key passed to value_type_matches and quoted in findings, such as "seq integer" or "lang
    // alt".
    std::string_view type;
    // Names are separated by single spaces. Two adjacent spaces or a leading space would yield an
    // empty name, which build_table still counts and stores.
    std::string_view names;
};

// Properties available whatever the part. A namespace appears in several groups, one per type. A
// repeated namespace and name in this array would be ignored by the map but still counted in
// entries.
constexpr PropertyGroup kBaseGroups[] = {
    {ns::exif, "rational",
     "ApertureValue BrightnessValue CompressedBitsPerPixel DigitalZoomRatio ExposureBiasValue "
     "ExposureIndex ExposureTime FNumber FlashEnergy FocalLength FocalPlaneXResolution "
     "FocalPlaneYResolution GPSAltitude GPSDOP GPSDestBearing GPSDestDistance GPSImgDirection "
     "GPSSpeed GPSTrack MaxApertureValue ShutterSpeedValue SubjectDistance"},
    {ns::exif, "cfapattern", "CFAPattern"},
    {ns::exif, "integer",
     "ColorSpace Contrast CustomRendered ExposureMode ExposureProgram FileSource "
     "FocalLengthIn35mmFilm FocalPlaneResolutionUnit GPSAltitudeRef GPSDifferential "
     "GPSMeasureMode GainControl LightSource MeteringMode PixelXDimension PixelYDimension "
     "Saturation SceneCaptureType SceneType SensingMethod Sharpness SubjectDistanceRange "
     "WhiteBalance"},
    {ns::exif, "seq integer",
     "ComponentsConfiguration ISOSpeedRatings SubjectArea SubjectLocation"},
    {ns::exif, "date", "DateTimeDigitized DateTimeOriginal GPSTimeStamp"},
    {ns::exif, "devicesettings", "DeviceSettingDescription"},
    {ns::exif, "text",
     "ExifVersion FlashpixVersion GPSAreaInformation GPSDestBearingRef GPSDestDistanceRef "
     "GPSImgDirectionRef GPSMapDatum GPSProcessingMethod GPSSatellites GPSSpeedRef GPSStatus "
     "GPSTrackRef GPSVersionID ImageUniqueID MakerNote RelatedSoundFile SpectralSensitivity"},
    {ns::exif, "flash", "Flash"},
    {ns::exif, "gpscoordinate", "GPSDestLatitude GPSDestLongitude GPSLatitude GPSLongitude"},
    {ns::exif, "oecf/sfr", "OECF SpatialFrequencyResponse"},
    {ns::exif, "lang alt", "UserComment"},

    {ns::pdf, "text", "Keywords PDFVersion"},
    {ns::pdf, "agentname", "Producer"},

    {ns::photoshop, "text",
     "AuthorsPosition Category City Country Credit Headline Instructions Source State "
     "SupplementalCategories TransmissionReference"},
    {ns::photoshop, "propername", "CaptionWriter"},
    {ns::photoshop, "date", "DateCreated"},
    {ns::photoshop, "integer", "Urgency"},

    {ns::tiff, "propername", "Artist Make Model"},
    {ns::tiff, "seq integer", "BitsPerSample TransferFunction YCbCrSubSampling"},
    {ns::tiff, "integer",
     "Compression ImageLength ImageWidth Orientation PhotometricInterpretation "
     "PlanarConfiguration ResolutionUnit SamplesPerPixel YCbCrPositioning"},
    {ns::tiff, "lang alt", "Copyright ImageDescription"},
    {ns::tiff, "date", "DateTime"},
    {ns::tiff, "seq rational",
     "PrimaryChromaticities ReferenceBlackWhite WhitePoint YCbCrCoefficients"},
    {ns::tiff, "agentname", "Software"},
    {ns::tiff, "rational", "XResolution YResolution"},

    {ns::xmpBJ, "bag job", "JobRef"},

    {ns::xmpMM, "resourceref", "DerivedFrom ManagedFrom RenditionOf"},
    {ns::xmpMM, "uri", "DocumentID InstanceID ManageTo ManageUI"},
    {ns::xmpMM, "seq resourceevent", "History"},
    {ns::xmpMM, "url", "LastURL"},
    {ns::xmpMM, "agentname", "Manager"},
    {ns::xmpMM, "text", "ManagerVariant RenditionParams VersionID"},
    {ns::xmpMM, "renditionclass", "RenditionClass"},
    {ns::xmpMM, "integer", "SaveID"},
    {ns::xmpMM, "seq version", "Versions"},

    {ns::xmpRights, "url", "Certificate WebStatement"},
    {ns::xmpRights, "boolean", "Marked"},
    {ns::xmpRights, "bag propername", "Owner"},
    {ns::xmpRights, "lang alt", "UsageTerms"},

    {ns::xmpTPg, "dimensions", "MaxPageSize"},
    {ns::xmpTPg, "integer", "NPages"},

    {ns::xmp, "bag text", "Advisory Identifier"},
    {ns::xmp, "url", "BaseURL"},
    {ns::xmp, "date", "CreateDate MetadataDate ModifyDate"},
    {ns::xmp, "agentname", "CreatorTool"},
    {ns::xmp, "text", "Nickname"},
    {ns::xmp, "alt thumbnail", "Thumbnails"},

    {ns::dc, "bag propername", "contributor publisher"},
    {ns::dc, "text", "coverage identifier source"},
    {ns::dc, "seq propername", "creator"},
    {ns::dc, "seq date", "date"},
    {ns::dc, "lang alt", "description rights title"},
    {ns::dc, "mimetype", "format"},
    {ns::dc, "bag locale", "language"},
    {ns::dc, "bag text", "relation subject type"},

    {ns::pdfaid, "text", "amd conformance"},
    {ns::pdfaid, "integer", "part"},
};

// Consulted only when pdfa_2_or_3 is set, and before the base table, so its entries override base
// ones for the same key. For example, exif GPSMeasureMode is "integer" in the base table but
// "text" here, and photoshop SupplementalCategories changes from "text" to "bag text". Its
// namespaces xmpDM, crs and aux count as predefined only in this mode.
constexpr PropertyGroup kPdfA23Groups[] = {
    {ns::pdfaid, "text", "corr"},

    // The Adobe PDF schema that PDF/A-2 and PDF/A-3 reference defines Trapped; its values are
    // a closed choice, checked below.
    {ns::pdf, "text", "Trapped"},

    {ns::xmp, "text", "Label"},
    {ns::xmp, "real", "Rating"},

    {ns::xmpTPg, "bag font", "Fonts"},
    {ns::xmpTPg, "seq colorant", "Colorants"},
    {ns::xmpTPg, "seq text", "PlateNames"},

    {ns::xmpDM, "projectlink", "projectRef"},
    {ns::xmpDM, "text",
     "videoFrameRate videoCompressor audioCompressor speakerPlacement tapeName altTapeName "
     "scene shotName shotLocation logComment artist album genre copyright composer engineer "
     "instrument videoPixelDepth videoColorSpace videoAlphaMode videoFieldOrder pullDown "
     "audioSampleType audioChannelType key stretchMode timeSignature scaleType"},
    {ns::xmpDM, "dimensions", "videoFrameSize"},
    {ns::xmpDM, "rational", "videoPixelAspectRatio fileDataRate"},
    {ns::xmpDM, "boolean", "videoAlphaUnityIsTransparent loop"},
    {ns::xmpDM, "colorant", "videoAlphaPremultipleColor"},
    {ns::xmpDM, "integer", "audioSampleRate trackNumber"},
    {ns::xmpDM, "timecode", "startTimecode altTimecode"},
    {ns::xmpDM, "time", "duration introTime outCue relativeTimestamp"},
    {ns::xmpDM, "date", "shotDate videoModDate audioModDate metadataModDate releaseDate"},
    {ns::xmpDM, "seq marker", "markers"},
    {ns::xmpDM, "bag media", "contributedMedia"},
    {ns::xmpDM, "uri", "absPeakAudioFilePath relativePeakAudioFilePath"},
    {ns::xmpDM, "real", "tempo numberOfBeats"},
    {ns::xmpDM, "timescalestretch", "timeScaleParams"},
    {ns::xmpDM, "resamplestretch", "resampleParams"},
    {ns::xmpDM, "beatsplicestretch", "beatSpliceParams"},

    {ns::crs, "boolean",
     "AutoBrightness AutoContrast AutoExposure AutoShadows HasCrop HasSettings"},
    {ns::crs, "integer",
     "BlueHue BlueSaturation Brightness ChromaticAberrationB ChromaticAberrationR "
     "ColorNoiseReduction Contrast CropUnits GreenHue GreenSaturation LuminanceSmoothing RedHue "
     "RedSaturation Saturation Shadows ShadowTint Sharpness Temperature Tint VignetteAmount "
     "VignetteMidpoint"},
    {ns::crs, "text", "CameraProfile RawFileName ToneCurveName Version WhiteBalance"},
    {ns::crs, "real",
     "CropTop CropLeft CropBottom CropRight CropAngle CropWidth CropHeight Exposure"},
    {ns::crs, "seq text", "ToneCurve"},

    {ns::aux, "text", "Lens SerialNumber"},
    {ns::photoshop, "bag text", "SupplementalCategories"},
    {ns::exif, "text", "ExifVersion FlashpixVersion GPSMeasureMode"},
};

using PropertyKey = std::pair<std::string_view, std::string_view>;

// One expanded table. Its string_views point into the constexpr literals above, which have static
// storage, so they stay valid for the whole run.
struct PropertyTable {
    std::map<PropertyKey, std::string_view> types;
    std::set<std::string_view> namespaces;
    // Counts every name split out of the groups, so a repeated key raises entries without growing
    // types.
    std::size_t entries = 0;
};

template <std::size_t N>
PropertyTable build_table(const PropertyGroup (&groups)[N]) {
    PropertyTable table;
    for (const PropertyGroup& group : groups) {
        table.namespaces.insert(group.namespace_uri);
        std::string_view rest = group.names;
        while (!rest.empty()) {
            // Splits off one name per pass. For "Keywords PDFVersion" the first pass finds the
            // space at 8 and takes "Keywords", leaving "PDFVersion". The second pass finds no
            // space, substr(0, npos) takes the whole rest, and rest becomes empty, which ends the
            // loop.
            const auto space = rest.find(' ');
            const std::string_view name = rest.substr(0, space);
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            ++table.entries;
            // emplace leaves an existing key alone, so within one table the first type listed for
            // a name wins.
            table.types.emplace(PropertyKey{group.namespace_uri, name}, group.type);
        }
    }
    return table;
}

// Function-local static: built on the first call, with thread-safe initialization guaranteed by
// the language, and shared by every later call.
const PropertyTable& base_table() {
    static const PropertyTable table = build_table(kBaseGroups);
    return table;
}

const PropertyTable& pdfa23_table() {
    static const PropertyTable table = build_table(kPdfA23Groups);
    return table;
}

// pdf:Trapped is text restricted to a closed choice.
bool within_closed_choice(const XmpProperty& property) {
    // Every property other than pdf:Trapped passes this check.
    if (!property.is(ns::pdf, "Trapped")) return true;
    const auto value = property.value();
    // A missing value fails. The comparison is exact and case-sensitive, so "true" is rejected.
    return value && (*value == "True" || *value == "False" || *value == "Unknown");
}

}  // namespace

std::string braced_name(std::string_view namespace_uri, std::string_view name) {
    std::string out;
    // Reserves room for both parts and the two braces, so the appends do not reallocate.
    out.reserve(namespace_uri.size() + name.size() + 2);
    out.push_back('{');
    out.append(namespace_uri);
    out.push_back('}');
    out.append(name);
    return out;
}

bool predefined_xmp2004_namespace(std::string_view namespace_uri, bool pdfa_2_or_3) {
    // With pdfa_2_or_3 set, the namespace sets of both tables count; otherwise only the base set
    // counts.
    if (pdfa_2_or_3 && pdfa23_table().namespaces.contains(namespace_uri)) return true;
    return base_table().namespaces.contains(namespace_uri);
}

std::optional<std::string_view> predefined_xmp2004_type(std::string_view namespace_uri,
                                                        std::string_view name, bool pdfa_2_or_3) {
    const PropertyKey key{namespace_uri, name};
    // The PDF/A-2/3 table is searched first so that its type wins. The base table comes next, and
    // a miss in both yields nullopt.
    if (pdfa_2_or_3) {
        const auto it = pdfa23_table().types.find(key);
        if (it != pdfa23_table().types.end()) return it->second;
    }
    const auto it = base_table().types.find(key);
    if (it != base_table().types.end()) return it->second;
    return std::nullopt;
}

// These report entries, which counts names as split and so may exceed the number of distinct keys.
std::size_t predefined_base_table_size() { return base_table().entries; }
std::size_t predefined_pdfa23_table_size() { return pdfa23_table().entries; }

std::set<std::string> inspect_predefined_xmp_properties(const XmlNode& rdf, bool pdfa_2_or_3) {
    return inspect_predefined_xmp_properties(xmp_properties(rdf), pdfa_2_or_3);
}

std::set<std::string> inspect_predefined_xmp_properties(
    const std::vector<XmpProperty>& properties, bool pdfa_2_or_3) {
    // A set, so a property that occurs several times yields one text, and the texts come out in
    // byte order.
    std::set<std::string> out;
    for (const XmpProperty& property : properties) {
        const auto uri = property.namespace_uri();
        // Properties without a namespace, or in a namespace that neither table covers, are
        // skipped. Only undefined names inside a predefined namespace are collected.
        if (!uri || !predefined_xmp2004_namespace(*uri, pdfa_2_or_3)) continue;
        if (predefined_xmp2004_type(*uri, property.name(), pdfa_2_or_3)) continue;
        out.insert(braced_name(*uri, property.name()));
    }
    return out;
}

std::optional<std::string> inspect_predefined_xmp_value_type(const XmpProperty& property,
                                                             bool pdfa_2_or_3) {
    // There are three outcomes. The result is nullopt when the property has no namespace, lies
    // outside the predefined namespaces, or is defined and fits. It is "{namespace}name (type)"
    // when the property is defined but does not fit. It is "{namespace}name (undefined)" when the
    // namespace is predefined but the name is not.
    const auto uri = property.namespace_uri();
    if (!uri) return std::nullopt;
    if (const auto type = predefined_xmp2004_type(*uri, property.name(), pdfa_2_or_3)) {
        // Both the shape check against the type key and the closed-choice check must pass. In
        // PDF/A-2/3 mode a pdf:Trapped value of "Maybe" fits "text" but fails the choice, which
        // gives "{pdf namespace}Trapped (text)".
        if (value_type_matches(property, *type, nullptr) && within_closed_choice(property)) {
            return std::nullopt;
        }
        return format_text("{} ({})", braced_name(*uri, property.name()), *type);
    }
    // Reached when no table in use defines the name. With pdfa_2_or_3 false, pdf:Trapped is in no
    // table but the pdf namespace is, so it yields "(undefined)".
    if (predefined_xmp2004_namespace(*uri, pdfa_2_or_3)) {
        return braced_name(*uri, property.name()) + " (undefined)";
    }
    return std::nullopt;
}

std::set<std::string> inspect_predefined_xmp_value_types(const XmlNode& rdf, bool pdfa_2_or_3) {
    return inspect_predefined_xmp_value_types(xmp_properties(rdf), pdfa_2_or_3);
}

std::set<std::string> inspect_predefined_xmp_value_types(
    const std::vector<XmpProperty>& properties, bool pdfa_2_or_3) {
    // Undefined properties appear here too, with the " (undefined)" suffix.
    std::set<std::string> out;
    for (const XmpProperty& property : properties) {
        if (auto entry = inspect_predefined_xmp_value_type(property, pdfa_2_or_3)) {
            out.insert(std::move(*entry));
        }
    }
    return out;
}

}  // namespace vorn
