#pragma once
// The reader layer: the one place where the PDF object reader is used. Everything above it
// sees PdfObject views and Result values; the reader's exceptions stop here.
//
// The layer is this header and the units that implement it, by concern: pdf_object.cpp (the
// object wrapper), loaded_document.cpp (loading, lookups and decoding), scanned_objects.cpp
// (serving objects from our own parse), with reader_internal.hpp for what they share; and
// stream_filters.cpp, which must touch the reader's process-wide filter table to put capped
// decoders in it. Only these units include the reader library's headers (a test holds them to
// that, and the fuzz build compiles exactly these with the system compiler); this header
// only names the reader's classes.
//
// A PdfObject is a cheap read-only view into a loaded document. Entries of dictionaries and
// arrays that are written as indirect references come back as references: following them is
// the job of the resolution unit, which bounds chains and detects cycles.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/raw_value.hpp"

class QPDF;
class QPDFObjectHandle;

namespace vorn {

// Holds one reader handle in place. Objects are wrapped by the million on large documents, and
// a heap cell per wrapped handle was a large share of validation time; only the units of the
// reader layer know the handle's type, so the header keeps the reader out of every other unit.
class HandleSlot {
public:
    HandleSlot() noexcept = default;
    HandleSlot(const HandleSlot& other);
    HandleSlot(HandleSlot&& other) noexcept;
    HandleSlot& operator=(const HandleSlot& other);
    HandleSlot& operator=(HandleSlot&& other) noexcept;
    ~HandleSlot();

    void emplace(const QPDFObjectHandle& handle);
    void emplace(QPDFObjectHandle&& handle) noexcept;
    explicit operator bool() const noexcept { return engaged_; }
    QPDFObjectHandle& operator*() const noexcept;
    QPDFObjectHandle* operator->() const noexcept { return &**this; }

private:
    void reset() noexcept;
    alignas(void*) mutable unsigned char bytes_[2 * sizeof(void*)];
    bool engaged_ = false;
};

enum class ObjectKind : std::uint8_t {
    Null,
    Boolean,
    Integer,
    Real,
    Name,
    String,
    Array,
    Dictionary,
    Stream,
    Reference,
};

class LoadedDocument;

class PdfObject {
public:
    PdfObject();
    PdfObject(const PdfObject&);
    PdfObject(PdfObject&&) noexcept;
    PdfObject& operator=(const PdfObject&);
    PdfObject& operator=(PdfObject&&) noexcept;
    ~PdfObject();

    static PdfObject reference(PdfObjectId id);
    // A name that no document holds, e.g. a device colour space standing for itself.
    static PdfObject name(ByteView name);

    ObjectKind kind() const { return kind_; }
    bool is_null() const { return kind_ == ObjectKind::Null; }
    bool is_reference() const { return kind_ == ObjectKind::Reference; }
    bool is_dictionary() const { return kind_ == ObjectKind::Dictionary; }
    bool is_stream() const { return kind_ == ObjectKind::Stream; }
    bool is_array() const { return kind_ == ObjectKind::Array; }

    std::optional<bool> as_bool() const;
    std::optional<std::int64_t> as_integer() const;
    std::optional<double> as_real() const;      // reals only
    std::optional<double> as_number() const;    // integers and reals
    std::optional<ByteString> as_name() const;  // decoded name bytes, without the slash
    bool is_name(ByteView name) const;
    std::optional<ByteString> as_string() const;  // string bytes

    // Arrays: size 0 and null elements for anything else.
    std::size_t size() const;
    PdfObject at(std::size_t index) const;

    // A dictionary, or the dictionary of a stream. An entry whose value is written as the
    // null object reads as absent, as the format defines it; a reference to a null or missing
    // object is an entry like any other.
    bool has_dictionary() const { return is_dictionary() || is_stream(); }
    std::optional<PdfObject> get(ByteView key) const;  // key without the slash
    bool has_key(ByteView key) const { return get(key).has_value(); }
    std::vector<ByteString> keys() const;  // sorted by bytes
    // The entries' values in key order, as `get` gives them for each of `keys`, in one pass:
    // the walks over every object of a file need the values, not the keys.
    std::vector<PdfObject> values() const;
    std::size_t dictionary_size() const;

    // Reference target; meaningful only for references.
    PdfObjectId reference_id() const { return reference_; }
    // The id of the indirect object this view was looked up as, if any.
    std::optional<PdfObjectId> own_id() const { return own_id_; }

    // Streams: the number of stored (undecoded) bytes.
    std::uint64_t raw_stream_length() const;

private:
    friend class LoadedDocument;
    friend struct ReaderAccess;
    HandleSlot handle_;
    ObjectKind kind_ = ObjectKind::Null;
    PdfObjectId reference_{};
    std::optional<PdfObjectId> own_id_;
    // Set instead of the handle for a value our own parse read in place of the reader's:
    // the value within the shared parse of its indirect object.
    std::shared_ptr<const RawValue> scanned_;
    // Whether a reference in this object's document may lead to null. Only then can a key's
    // presence differ from the reader's key test, which takes such an entry as absent; a
    // document that proves otherwise answers absent keys without the reader building a null.
    bool references_may_be_null_ = true;
};

// An indirect object that our own parse read, with nothing the reader may read otherwise:
// the loaded document serves it without the reader parsing it again.
// For a stream, the value is its dictionary: the reader keeps the data.
struct ScannedObject {
    std::uint64_t offset = 0;  // of the header in the input
    PdfObjectId id;
    std::shared_ptr<const RawValue> value;
    bool stream = false;
};

// What the loader may serve from our own parse: the objects the raw scan read, and the limits
// under which the loader parses the objects of object streams itself.
struct ScannedObjects {
    std::vector<ScannedObject> at_offsets;  // ascending offsets
    std::uint64_t depth_limit = 0;
    std::uint64_t node_limit = 0;
};

// Why decoding a stream failed. A ceiling hit is a safety limit; everything else is a
// finding of whoever asked for the bytes.
struct DecodeFailure {
    bool ceiling_exceeded = false;
    std::string message;
};

enum class LoadMode : std::uint8_t { Strict, Lenient };

// One entry of the reader's cross-reference data for an object in use.
struct XrefEntry {
    PdfObjectId id;
    bool in_object_stream = false;
    // At a byte offset: counted from "%PDF-", as the reader counts (see header_offset()).
    std::uint64_t offset = 0;
    // Inside an object stream: that stream's object number.
    std::uint32_t object_stream = 0;
};

struct EncryptionState {
    bool decrypted = false;  // the reader decrypted the document
    std::optional<std::uint64_t> permissions;
    std::optional<PdfObjectId> dictionary;
};

class LoadedDocument {
public:
    ~LoadedDocument();
    LoadedDocument(const LoadedDocument&) = delete;
    LoadedDocument& operator=(const LoadedDocument&) = delete;

    // Loads from bytes that must outlive the document (`owned` keeps a private copy alive).
    // `reference_objects` maps ids of objects whose whole value is written as a reference
    // (which the reader cannot represent) to their targets; the raw scan finds them.
    // A strict load of an unencrypted document serves an object from our own parse instead
    // of the reader's when the reader's cross-reference entry points at one of `scanned`, or
    // into an object stream whose objects our parse reads; absent, the reader parses all.
    static Result<std::unique_ptr<LoadedDocument>> load(
        ByteView bytes, std::shared_ptr<const ByteString> owned, LoadMode mode,
        std::uint64_t decode_ceiling,
        std::map<std::uint64_t, PdfObjectId> reference_objects_by_offset,
        const std::optional<ScannedObjects>& scanned = std::nullopt);

    std::string version() const;
    PdfObject trailer() const;
    // trailer().keys(), read without parsing the objects the trailer names where possible.
    std::vector<ByteString> trailer_keys() const;
    // The object with this id, when the object table has it.
    std::optional<PdfObject> object(PdfObjectId id) const;
    const std::vector<PdfObjectId>& object_ids() const { return ids_; }
    std::uint64_t object_count() const { return ids_.size(); }
    // In-use entries in ascending id order.
    const std::vector<XrefEntry>& xref_entries() const { return xref_; }
    EncryptionState encryption() const;
    // The loader had to hide the encryption dictionary (a user password is required).
    bool encryption_hidden() const { return encryption_hidden_; }
    // Whether the object, or the dictionary of a stream, is served from our own parse rather
    // than the reader's.
    bool serves_from_scan(PdfObjectId id) const;
    // Whether some reference of the document may lead to null (a missing or null object).
    bool references_may_be_null() const { return references_may_be_null_; }
    // Offset of "%PDF-" in the input; the reader's offsets are relative to it.
    std::uint64_t header_offset() const { return header_offset_; }

    // The stored bytes of a stream, decrypted but not decoded.
    std::optional<ByteString> raw_stream_data(const PdfObject& stream) const;
    Result<ByteString, DecodeFailure> decode_stream(const PdfObject& stream,
                                                    std::uint64_t ceiling) const;
    // The stored bytes decoded through only the first `filter_count` entries of the stream's
    // /Filter array, for data whose later filters the reader cannot decode (JPEG 2000).
    Result<ByteString, DecodeFailure> decode_stream_prefix(const PdfObject& stream,
                                                           std::size_t filter_count,
                                                           std::uint64_t ceiling) const;

private:
    LoadedDocument() = default;
    // The position of `id` in ids_ (and the vectors parallel to it), when the table has it.
    std::optional<std::size_t> index_of(PdfObjectId id) const;
    std::shared_ptr<const ByteString> owned_;
    std::unique_ptr<QPDF> qpdf_;
    std::vector<PdfObjectId> ids_;
    // Parallel to ids_: the object's own parse when the document serves it, else empty.
    std::vector<std::shared_ptr<const RawValue>> scanned_;
    // Parallel to ids_: the served value is a stream's dictionary.
    std::vector<bool> scanned_streams_;
    std::vector<XrefEntry> xref_;
    std::map<PdfObjectId, PdfObjectId> reference_objects_;
    std::uint64_t header_offset_ = 0;
    bool encryption_hidden_ = false;
    bool references_may_be_null_ = true;
};

// Where "%PDF-" starts within the first kilobyte the reader searches; 0 when absent.
std::uint64_t find_header_offset(ByteView bytes);

}  // namespace vorn
