// The object wrapper of the reader layer: PdfObject views over the reader's handles, held in
// place by HandleSlot, or over a value of our own parse that the loaded document serves.

#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <new>
#include <type_traits>

#include "vorn/model/reader.hpp"
#include "vorn/model/reader_internal.hpp"

namespace vorn {

// HandleSlot keeps a reader handle in its own raw bytes_ rather than as a member, so the handle
// must have exactly the size of two pointers and no stricter alignment than a pointer. Otherwise
// the placement new below would write past or misalign that storage.
static_assert(sizeof(QPDFObjectHandle) == 2 * sizeof(void*) &&
                  alignof(QPDFObjectHandle) <= alignof(void*),
              "HandleSlot's storage must fit the reader's handle");
// The move constructor, move assignment and the rvalue emplace are declared noexcept and all move
// a handle with placement new, so moving a handle must not throw.
static_assert(std::is_nothrow_move_constructible_v<QPDFObjectHandle>);

// An empty source gives an empty slot. An engaged one is copied through emplace, so the copy holds
// its own handle.
HandleSlot::HandleSlot(const HandleSlot& other) {
    if (other.engaged_) emplace(*other);
}

// The source is reset after the move, so its moved-from handle is destroyed at once and the source
// reports itself empty.
HandleSlot::HandleSlot(HandleSlot&& other) noexcept {
    if (other.engaged_) {
        new (bytes_) QPDFObjectHandle(std::move(*other));
        engaged_ = true;
        other.reset();
    }
}

// The copy is built before this slot is touched. If copying the handle throws, this slot keeps its
// old handle.
HandleSlot& HandleSlot::operator=(const HandleSlot& other) {
    if (this != &other) {
        HandleSlot copy(other);
        *this = std::move(copy);
    }
    return *this;
}

HandleSlot& HandleSlot::operator=(HandleSlot&& other) noexcept {
    // Without this guard, reset would destroy the handle that is about to be moved from.
    if (this != &other) {
        reset();
        if (other.engaged_) {
            new (bytes_) QPDFObjectHandle(std::move(*other));
            engaged_ = true;
            other.reset();
        }
    }
    return *this;
}

HandleSlot::~HandleSlot() { reset(); }

// The old handle is destroyed before the new one is built in the same bytes. If the copy throws,
// engaged_ is already false and the slot is left empty.
void HandleSlot::emplace(const QPDFObjectHandle& handle) {
    reset();
    new (bytes_) QPDFObjectHandle(handle);
    engaged_ = true;
}

void HandleSlot::emplace(QPDFObjectHandle&& handle) noexcept {
    reset();
    new (bytes_) QPDFObjectHandle(std::move(handle));
    engaged_ = true;
}

// The handle was created by placement new in bytes_, so the pointer is laundered before use. This
// is only valid while the slot is engaged.
QPDFObjectHandle& HandleSlot::operator*() const noexcept {
    return *std::launder(reinterpret_cast<QPDFObjectHandle*>(bytes_));
}

// On an empty slot this does nothing, so it may be called again after a move or from the
// destructor.
void HandleSlot::reset() noexcept {
    if (engaged_) {
        (**this).~QPDFObjectHandle();
        engaged_ = false;
    }
}

PdfObject::PdfObject() = default;
PdfObject::~PdfObject() = default;
PdfObject::PdfObject(PdfObject&&) noexcept = default;
PdfObject& PdfObject::operator=(PdfObject&&) noexcept = default;

// Each field is copied in turn. The handle goes through HandleSlot's copy, and scanned_ shares the
// same parsed value with the source.
PdfObject::PdfObject(const PdfObject& other)
    : handle_(other.handle_),
      kind_(other.kind_),
      reference_(other.reference_),
      own_id_(other.own_id_),
      scanned_(other.scanned_),
      references_may_be_null_(other.references_may_be_null_) {}

// Same copy-then-move pattern as HandleSlot. If the copy throws, this object is left unchanged.
PdfObject& PdfObject::operator=(const PdfObject& other) {
    if (this != &other) {
        PdfObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The result carries only the kind and the id, with neither a handle nor a scanned value. The
// typed accessors therefore answer empty for it.
PdfObject PdfObject::reference(PdfObjectId id) {
    PdfObject o;
    o.kind_ = ObjectKind::Reference;
    o.reference_ = id;
    return o;
}

// Reader names carry their leading slash, so "Page" is built as "/Page". Any exception from the
// reader yields a default PdfObject.
PdfObject PdfObject::name(ByteView name) {
    try {
        std::string text = "/";
        text.append(name);
        return ReaderAccess::wrap_child(QPDFObjectHandle::newName(text));
    } catch (...) {
        return PdfObject{};
    }
}

// An indirect handle is recorded as a Reference with its object and generation, but the handle is
// kept as well. A direct handle takes its kind from the handle itself.
PdfObject ReaderAccess::wrap_child(QPDFObjectHandle h, bool references_may_be_null) {
    PdfObject o;
    o.references_may_be_null_ = references_may_be_null;
    if (h.isIndirect()) {
        o.kind_ = ObjectKind::Reference;
        o.reference_ = id_of(h.getObjGen());
    } else {
        o.kind_ = kind_of(h);
    }
    o.handle_.emplace(std::move(h));
    return o;
}

namespace {

// Every raw kind without a case here, Null included, maps to Null.
ObjectKind kind_of(const RawValue& value) {
    switch (value.kind()) {
        case RawValueKind::Boolean:
            return ObjectKind::Boolean;
        case RawValueKind::Integer:
            return ObjectKind::Integer;
        case RawValueKind::Real:
            return ObjectKind::Real;
        case RawValueKind::Name:
            return ObjectKind::Name;
        case RawValueKind::String:
            return ObjectKind::String;
        case RawValueKind::Array:
            return ObjectKind::Array;
        case RawValueKind::Dictionary:
            return ObjectKind::Dictionary;
        case RawValueKind::Reference:
            return ObjectKind::Reference;
        default:
            return ObjectKind::Null;
    }
}

// The entries of a parsed dictionary as the reader presents them: the last of duplicate keys,
// none whose value is written as null, in key order. Walks over every object call this for
// every dictionary, so it sorts pointers in place without a scratch buffer.
std::vector<const std::pair<ByteString, RawValue>*> scanned_entries(const RawDictionary& dict) {
    std::vector<const std::pair<ByteString, RawValue>*> out;
    out.reserve(dict.entries.size());
    for (const auto& entry : dict.entries) out.push_back(&entry);
    // Entries live in one vector, so their addresses order them as written: among equal keys
    // the one written last sorts last.
    std::sort(out.begin(), out.end(), [](const auto* a, const auto* b) {
        // Sorting by key and then by address turns entries written as /A 1, /B 2, /A 3 into A1,
        // A3, B2. The loop below then drops A1, because the next entry has the same key. If A3
        // were null, both A entries would be dropped.
        const int order = a->first.compare(b->first);
        return order != 0 ? order < 0 : a < b;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i + 1 < out.size() && out[i + 1]->first == out[i]->first) continue;
        if (out[i]->second.is(RawValueKind::Null)) continue;
        out[kept++] = out[i];
    }
    out.resize(kept);
    return out;
}

}  // namespace

// A reference keeps only its id. Any other value gets an aliasing pointer that keeps the whole
// owner alive while pointing at the value inside it, so value must lie within owner.
PdfObject ReaderAccess::wrap_scanned(const std::shared_ptr<const RawValue>& owner,
                                     const RawValue& value, bool references_may_be_null) {
    PdfObject o;
    o.references_may_be_null_ = references_may_be_null;
    o.kind_ = kind_of(value);
    if (const RawReference* ref = value.reference()) {
        o.reference_ = id_of(*ref);
    } else {
        o.scanned_ = std::shared_ptr<const RawValue>(owner, &value);
    }
    return o;
}

// Unlike wrap_child, an indirect handle is not turned into a Reference here. The value keeps its
// own kind and remembers its id in own_id_.
PdfObject ReaderAccess::wrap_value(QPDFObjectHandle h, std::optional<PdfObjectId> id,
                                   bool references_may_be_null) {
    PdfObject o;
    o.references_may_be_null_ = references_may_be_null;
    o.kind_ = kind_of(h);
    o.handle_.emplace(std::move(h));
    o.own_id_ = id;
    return o;
}

// Each accessor checks the kind first. A scanned value reads the payload directly, while a reader
// handle is queried and any exception turns into an empty result.
std::optional<bool> PdfObject::as_bool() const {
    if (kind_ != ObjectKind::Boolean) return std::nullopt;
    if (scanned_) return std::get<RawBoolean>(scanned_->payload).value;
    try {
        return handle_->getBoolValue();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> PdfObject::as_integer() const {
    if (kind_ != ObjectKind::Integer) return std::nullopt;
    if (scanned_) return static_cast<std::int64_t>(std::get<RawInteger>(scanned_->payload));
    try {
        return static_cast<std::int64_t>(handle_->getIntValue());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<double> PdfObject::as_real() const {
    if (kind_ != ObjectKind::Real) return std::nullopt;
    if (scanned_) return std::get<double>(scanned_->payload);
    try {
        return handle_->getNumericValue();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<double> PdfObject::as_number() const {
    // An integer is widened, so 3 is returned as 3.0. Anything that is not an integer goes through
    // as_real and is empty unless it is a Real.
    if (kind_ == ObjectKind::Integer) {
        const auto v = as_integer();
        if (!v) return std::nullopt;
        return static_cast<double>(*v);
    }
    return as_real();
}

std::optional<ByteString> PdfObject::as_name() const {
    if (kind_ != ObjectKind::Name) return std::nullopt;
    if (scanned_) return scanned_->name()->bytes;
    try {
        std::string n = handle_->getName();
        // The reader returns "/Page", and the slash is stripped to give "Page", the same form the
        // scanned path stores.
        if (!n.empty() && n[0] == '/') n.erase(0, 1);
        return n;
    } catch (...) {
        return std::nullopt;
    }
}

bool PdfObject::is_name(ByteView name) const {
    // The scanned path compares bytes in place without copying the name.
    if (scanned_) return kind_ == ObjectKind::Name && scanned_->name()->bytes == name;
    const auto n = as_name();
    return n && *n == name;
}

std::optional<ByteString> PdfObject::as_string() const {
    if (kind_ != ObjectKind::String) return std::nullopt;
    if (scanned_) return scanned_->string()->bytes;
    try {
        return handle_->getStringValue();
    } catch (...) {
        return std::nullopt;
    }
}

std::size_t PdfObject::size() const {
    if (kind_ != ObjectKind::Array) return 0;
    if (scanned_) return scanned_->array()->items.size();
    try {
        const int n = handle_->getArrayNItems();
        // A negative count from the reader is reported as 0, so a loop over size() never runs.
        return n < 0 ? 0 : static_cast<std::size_t>(n);
    } catch (...) {
        return 0;
    }
}

PdfObject PdfObject::at(std::size_t index) const {
    // The reader indexes arrays with an int, so any larger index is answered with a default object
    // before it reaches the reader.
    if (kind_ != ObjectKind::Array || index > static_cast<std::size_t>(INT32_MAX)) return {};
    if (scanned_) {
        const auto& items = scanned_->array()->items;
        if (index >= items.size()) return {};
        return ReaderAccess::wrap_scanned(scanned_, items[index], references_may_be_null_);
    }
    try {
        return ReaderAccess::wrap_child(handle_->getArrayItem(static_cast<int>(index)),
                                        references_may_be_null_);
    } catch (...) {
        return {};
    }
}

std::optional<PdfObject> PdfObject::get(ByteView key) const {
    if (!has_dictionary()) return std::nullopt;
    if (scanned_) {
        const RawValue* value = scanned_->dictionary_value(key);
        // An entry written as null is treated as absent, matching what the reader path does.
        if (value == nullptr || value->is(RawValueKind::Null)) return std::nullopt;
        return ReaderAccess::wrap_scanned(scanned_, *value, references_may_be_null_);
    }
    try {
        std::string k = "/";
        k.append(key);
        QPDFObjectHandle stream_dictionary;
        // A stream's entries live in its dictionary. The local copy keeps that dictionary alive
        // while dict refers to it.
        QPDFObjectHandle& dict =
            kind_ == ObjectKind::Stream ? (stream_dictionary = handle_->getDict()) : *handle_;
        // A missing key makes the reader build a described null object, which costs more
        // than the lookup; its key test answers without one, and agrees with the lookup
        // below whenever no reference of the document leads to null.
        if (!references_may_be_null_ && !dict.hasKey(k)) return std::nullopt;
        // The reader hides entries whose value resolves to null, but hands out references
        // as they are written, so a reference to a missing or null object stays visible.
        QPDFObjectHandle value = dict.getKey(k);
        if (!value.isIndirect() && value.isNull()) return std::nullopt;
        return ReaderAccess::wrap_child(std::move(value), references_may_be_null_);
    } catch (...) {
        return std::nullopt;
    }
}

// Values come in key order: sorted pointers for scanned values, and the reader's map, which is
// ordered by key, otherwise. Values written as null are left out.
std::vector<PdfObject> PdfObject::values() const {
    std::vector<PdfObject> out;
    if (!has_dictionary()) return out;
    if (scanned_) {
        const auto entries = scanned_entries(*scanned_->dictionary());
        out.reserve(entries.size());
        for (const auto* entry : entries) {
            out.push_back(
                ReaderAccess::wrap_scanned(scanned_, entry->second, references_may_be_null_));
        }
        return out;
    }
    try {
        QPDFObjectHandle dict = kind_ == ObjectKind::Stream ? handle_->getDict() : *handle_;
        // One copy of the map; the item iterator of the reader looks each key up again.
        auto entries = dict.getDictAsMap();
        for (auto& [key, value] : entries) {
            if (!value.isIndirect() && value.isNull()) continue;
            out.push_back(ReaderAccess::wrap_child(value, references_may_be_null_));
        }
    } catch (...) {
        // A failure partway through returns no values rather than some of them.
        out.clear();
    }
    return out;
}

std::vector<ByteString> PdfObject::keys() const {
    std::vector<ByteString> out;
    if (!has_dictionary()) return out;
    if (scanned_) {
        const auto entries = scanned_entries(*scanned_->dictionary());
        out.reserve(entries.size());
        for (const auto* entry : entries) out.push_back(entry->first);
        return out;
    }
    try {
        QPDFObjectHandle dict = kind_ == ObjectKind::Stream ? handle_->getDict() : *handle_;
        if (!references_may_be_null_) {
            // The reader's key list leaves out entries that resolve to null, and so parses
            // every object the entries name; when no reference leads to null, only values
            // written as null are left out, which needs no parse.
            auto entries = dict.getDictAsMap();
            for (auto& [k, value] : entries) {
                if (!value.isIndirect() && value.isNull()) continue;
                // Reader keys start with a slash, which is removed, so "/Type" is returned as
                // "Type". The empty-key check avoids calling substr on an empty string.
                out.push_back(k.size() > 0 ? k.substr(1) : k);
            }
            return out;
        }
        for (const auto& k : dict.getKeys()) out.push_back(k.size() > 0 ? k.substr(1) : k);
    } catch (...) {
        out.clear();
    }
    return out;
}

std::size_t PdfObject::dictionary_size() const {
    // For a scanned dictionary the entries are counted without building a string for each key.
    if (scanned_ && has_dictionary()) return scanned_entries(*scanned_->dictionary()).size();
    return keys().size();
}

// This is the size of the stream's data as stored, before any filter is applied. A non-stream, an
// absent buffer or a reader error all give 0.
std::uint64_t PdfObject::raw_stream_length() const {
    if (kind_ != ObjectKind::Stream) return 0;
    try {
        const auto raw = handle_->getRawStreamData();
        return raw ? raw->getSize() : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace vorn
