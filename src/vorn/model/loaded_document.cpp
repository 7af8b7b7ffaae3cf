// The loaded document of the reader layer: loading through the reader (strict or lenient,
// with the encryption hidden when a password is needed), the object table and lookups, the
// serving of scanned objects where our parse stands in for the reader's, and stream decoding
// under a ceiling.

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <mutex>
#include <new>
#include <stdexcept>

#include "vorn/core/text_format.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/reader_internal.hpp"
#include "vorn/model/stream_filters.hpp"

namespace vorn {
namespace {

// Destroying reader documents writes into state the reader shares between documents, so
// two documents must never be destroyed at the same time on different threads.
std::mutex& destruction_mutex() {
    static std::mutex m;
    return m;
}

// Every object is parsed by now, so the reader knows every object a reference names, the
// missing ones included (they read as null). A kind we do not model counts as null too, which
// only keeps the lookup that needs no answer.
bool any_null_object(QPDF& q) {
    for (QPDFObjectHandle& h : q.getAllObjects()) {
        if (kind_of(h) == ObjectKind::Null) return true;
    }
    return false;
}

bool some_object_is_null(QPDF& q) noexcept {
    try {
        return any_null_object(q);
    } catch (...) {
        return true;  // unknown: keep the lookup that needs no answer
    }
}

// The sink of our own decodes: it stops at the ceiling even when no filter expands, so no
// single stream ever grows past it in memory.
class CappedSink : public Pipeline {
public:
    CappedSink(ByteString& out, std::uint64_t ceiling)
        : Pipeline("vorn capped sink", nullptr), out_(out), ceiling_(ceiling) {}
    void write(unsigned char const* data, size_t len) override {
        if (exceeded_) return;
        if (len > ceiling_ || out_.size() > ceiling_ - len) {
            exceeded_ = true;
            throw std::runtime_error("decoded stream exceeds the configured limit");
        }
        try {
            out_.append(reinterpret_cast<const char*>(data), len);
        } catch (const std::bad_alloc&) {
            // The reader turns any exception of a pipeline into "could not decode"; the flag
            // keeps what really happened.
            out_of_memory_ = true;
            throw;
        }
    }
    void finish() override {}
    bool exceeded() const { return exceeded_; }
    bool out_of_memory() const { return out_of_memory_; }

private:
    ByteString& out_;
    std::uint64_t ceiling_;
    bool exceeded_ = false;
    bool out_of_memory_ = false;
};

bool is_invalid_object_warning(const std::string& detail) {
    // The reader reports an object it could not find at its cross-reference offset, or a
    // stream whose length does not lead to "endstream", only as a warning plus a null.
    if (detail.find("expected endstream") != std::string::npos) return true;
    const auto pos = detail.find("expected ");
    if (pos == std::string::npos) return false;
    return detail.size() >= pos + 4 && detail.compare(detail.size() - 4, 4, " obj") == 0;
}

}  // namespace

std::uint64_t find_header_offset(ByteView bytes) {
    const auto window = bytes.substr(0, std::min<std::size_t>(bytes.size(), 1024 + 5));
    const auto pos = window.find("%PDF-");
    return pos == ByteView::npos ? 0 : pos;
}

LoadedDocument::~LoadedDocument() {
    std::lock_guard<std::mutex> lock(destruction_mutex());
    qpdf_.reset();
}

namespace {

ReaderError reader_error_from(const std::exception& e) {
    ReaderError err;
    err.message = e.what();
    err.decompression_limit = decode_ceiling_hit();
    return err;
}

std::unique_ptr<QPDF> new_reader(LoadMode mode) {
    auto q = std::make_unique<QPDF>();
    auto logger = QPDFLogger::create();
    logger->setWarn(logger->discard());
    logger->setInfo(logger->discard());
    logger->setError(logger->discard());
    q->setLogger(logger);
    q->setSuppressWarnings(true);
    q->setAttemptRecovery(mode == LoadMode::Lenient);
    return q;
}

void destroy_reader(std::unique_ptr<QPDF>& q) {
    std::lock_guard<std::mutex> lock(destruction_mutex());
    q.reset();
}

// A copy in which every "/Encrypt" name reads "/EncrypX": the reader then loads a document
// that needs a user password as if it were not encrypted, so its trailer can be summarised.
ByteString hide_encryption(ByteView bytes) {
    ByteString copy(bytes);
    std::size_t pos = 0;
    while ((pos = copy.find("/Encrypt", pos)) != ByteString::npos) {
        copy[pos + 7] = 'X';
        pos += 8;
    }
    return copy;
}

}  // namespace

Result<std::unique_ptr<LoadedDocument>> LoadedDocument::load(
    ByteView bytes, std::shared_ptr<const ByteString> owned, LoadMode mode,
    std::uint64_t decode_ceiling,
    std::map<std::uint64_t, PdfObjectId> reference_objects_by_offset,
    const std::optional<ScannedObjects>& scanned) {
    // Without the capped decoders qpdf would decode with its own, uncapped and different on
    // some valid data; failing to register them is running out of memory, not a verdict.
    if (!register_capped_filters()) throw std::bad_alloc();
    DecodeCeilingScope ceiling(decode_ceiling);

    std::unique_ptr<LoadedDocument> doc(new LoadedDocument());
    doc->owned_ = std::move(owned);
    doc->header_offset_ = find_header_offset(bytes);
    auto q = new_reader(mode);
    ByteView data = bytes;
    try {
        try {
            q->processMemoryFile("input", data.data(), data.size(), nullptr);
        } catch (const QPDFExc& e) {
            if (e.getErrorCode() != qpdf_e_password) throw;
            destroy_reader(q);
            auto hidden = std::make_shared<const ByteString>(hide_encryption(bytes));
            doc->owned_ = hidden;
            data = *hidden;
            doc->encryption_hidden_ = true;
            q = new_reader(mode);
            q->processMemoryFile("input", data.data(), data.size(), nullptr);
        }

        // Our own parse stands in for the reader's only where the two read the same bytes
        // the same way: a strict load (no reconstruction moves an object), no decryption (the
        // reader decrypts strings), and the object at exactly the reader's offset.
        const bool serve_scanned = scanned && mode == LoadMode::Strict &&
                                   !doc->encryption_hidden_ && !q->isEncrypted();
        const auto scanned_at = [&](std::uint64_t offset, PdfObjectId id) -> const ScannedObject* {
            if (!serve_scanned) return nullptr;
            const auto& objects = scanned->at_offsets;
            const auto it = std::lower_bound(
                objects.begin(), objects.end(), offset,
                [](const ScannedObject& o, std::uint64_t at) { return o.offset < at; });
            if (it == objects.end() || it->offset != offset || it->id != id) return nullptr;
            return &*it;
        };
        const auto table = q->getXRefTable();
        std::map<int, std::map<int, std::shared_ptr<const RawValue>>> stream_objects;
        if (serve_scanned) {
            for (const auto& [og, entry] : table) {
                if (entry.getType() != 2) continue;
                const int stream = entry.getObjStreamNumber();
                if (stream_objects.count(stream) != 0) continue;
                stream_objects[stream] =
                    object_stream_values(*q, stream, table, *scanned, decode_ceiling);
            }
        }

        // The reader parses objects lazily and only warns about broken ones, so every object
        // it serves is read now: later views never parse, and a broken object is known at
        // load time.
        std::string invalid_object;
        struct Served {
            PdfObjectId id;
            std::shared_ptr<const RawValue> value;
            bool stream = false;
        };
        std::vector<Served> served;
        // With whether our parse holds the object's value (a stream's dictionary).
        std::vector<std::pair<QPDFObjectHandle, bool>> parsed;
        for (const auto& [og, entry] : table) {
            const PdfObjectId id = id_of(og);
            std::shared_ptr<const RawValue> value;
            bool stream = false;
            if (entry.getType() == 2) {
                const int stream = entry.getObjStreamNumber();
                doc->xref_.push_back(
                    XrefEntry{id, true, 0, static_cast<std::uint32_t>(stream < 0 ? 0 : stream)});
                if (const auto it = stream_objects.find(stream); it != stream_objects.end()) {
                    if (const auto found = it->second.find(og.getObj());
                        found != it->second.end() && og.getGen() == 0) {
                        value = found->second;
                    }
                }
            }
            if (entry.getType() == 1) {
                const qpdf_offset_t at = entry.getOffset();
                const auto offset = static_cast<std::uint64_t>(at < 0 ? 0 : at);
                doc->xref_.push_back(XrefEntry{id, false, offset, 0});
                const auto it = reference_objects_by_offset.find(offset + doc->header_offset_);
                if (it != reference_objects_by_offset.end()) {
                    doc->reference_objects_.emplace(id, it->second);
                } else if (const ScannedObject* found =
                               scanned_at(offset + doc->header_offset_, id)) {
                    value = found->value;
                    stream = found->stream;
                }
            }
            // A stream is read by the reader too, which holds its data and finds a length
            // that does not lead to "endstream".
            if (!value || stream) {
                auto h = q->getObject(og);
                (void)h.getTypeCode();
                parsed.emplace_back(std::move(h), value != nullptr);
            }
            served.push_back(Served{id, std::move(value), stream});
        }
        std::sort(served.begin(), served.end(),
                  [](const Served& a, const Served& b) { return a.id < b.id; });
        for (const auto& s : served) doc->ids_.push_back(s.id);
        std::sort(doc->xref_.begin(), doc->xref_.end(),
                  [](const XrefEntry& a, const XrefEntry& b) { return a.id < b.id; });
        // The first warning since the last look that names a broken object, in a strict load.
        const auto take_invalid_object = [&] {
            for (const auto& w : q->getWarnings()) {
                if (mode == LoadMode::Strict && invalid_object.empty() &&
                    is_invalid_object_warning(w.getMessageDetail())) {
                    invalid_object = w.what();
                }
            }
        };
        take_invalid_object();
        if (decode_out_of_memory()) throw std::bad_alloc();  // see the catch below
        if (decode_ceiling_hit()) {
            destroy_reader(q);
            return PdfError::parse(ReaderError{
                format_text("decoded stream data exceeds the configured limit of {} bytes",
                            decode_ceiling),
                true, false});
        }
        if (!invalid_object.empty()) {
            destroy_reader(q);
            return PdfError::parse(ReaderError{invalid_object, false, true});
        }
        if (parsed.size() == served.size()) {
            doc->references_may_be_null_ = some_object_is_null(*q);
        } else {
            // The reader knows only the objects it parsed, so the answer is put together:
            // an object that reads as null, or a reference to an object the table lacks.
            // A whole value written as a reference is left unjudged.
            bool may_be_null = !doc->reference_objects_.empty();
            for (auto& [h, walked_below] : parsed) {
                if (may_be_null) break;
                may_be_null = kind_of(h) == ObjectKind::Null ||
                              (!walked_below && names_unknown_object(h, doc->ids_, 0));
            }
            for (const auto& s : served) {
                if (may_be_null) break;
                may_be_null = s.value && (s.value->is(RawValueKind::Null) ||
                                          names_unknown_object(*s.value, doc->ids_));
            }
            if (!may_be_null) may_be_null = names_unknown_object(q->getTrailer(), doc->ids_, 0);
            doc->references_may_be_null_ = may_be_null;
        }
        if (doc->references_may_be_null_) {
            // Our views would keep an entry whose reference leads to null where the reader's
            // hide it, so such a document is served by the reader alone.
            for (const auto& s : served) {
                if (!s.value) continue;
                auto h = q->getObjectByID(static_cast<int>(s.id.object_number), s.id.generation);
                (void)h.getTypeCode();
            }
            take_invalid_object();
            if (decode_out_of_memory()) throw std::bad_alloc();
            if (!invalid_object.empty()) {
                destroy_reader(q);
                return PdfError::parse(ReaderError{invalid_object, false, true});
            }
        } else {
            doc->scanned_.reserve(served.size());
            doc->scanned_streams_.reserve(served.size());
            for (auto& s : served) {
                doc->scanned_.push_back(std::move(s.value));
                doc->scanned_streams_.push_back(s.stream);
            }
        }
    } catch (const std::bad_alloc&) {
        destroy_reader(q);
        throw;  // not a property of the document; see decode_stream
    } catch (const std::exception& e) {
        if (decode_out_of_memory()) {
            destroy_reader(q);
            throw std::bad_alloc();
        }
        auto err = reader_error_from(e);
        destroy_reader(q);
        // The reader turns an allocation failure met while reading cross-reference data into
        // an error of its own that keeps only the original text. It is no more a property of
        // the document than any other allocation failure, and must not read as a damaged file.
        if (err.message.find("std::bad_alloc") != std::string::npos) throw std::bad_alloc();
        return PdfError::parse(std::move(err));
    } catch (...) {
        destroy_reader(q);
        return PdfError::parse(ReaderError{"unknown reader failure", decode_ceiling_hit(), false});
    }
    if (decode_out_of_memory()) {
        destroy_reader(q);
        throw std::bad_alloc();
    }
    doc->qpdf_ = std::move(q);
    return doc;
}

std::string LoadedDocument::version() const {
    try {
        return qpdf_->getPDFVersion();
    } catch (...) {
        return {};
    }
}

PdfObject LoadedDocument::trailer() const {
    try {
        return ReaderAccess::wrap_value(qpdf_->getTrailer(), std::nullopt);
    } catch (...) {
        return {};
    }
}

std::vector<ByteString> LoadedDocument::trailer_keys() const {
    try {
        // With the document's own answer on null references the keys are read without the
        // reader parsing the objects the entries name (see PdfObject::keys).
        return ReaderAccess::wrap_value(qpdf_->getTrailer(), std::nullopt, references_may_be_null_)
            .keys();
    } catch (...) {
        return {};
    }
}

std::optional<std::size_t> LoadedDocument::index_of(PdfObjectId id) const {
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (at == ids_.end() || *at != id) return std::nullopt;
    return static_cast<std::size_t>(at - ids_.begin());
}

std::optional<PdfObject> LoadedDocument::object(PdfObjectId id) const {
    const auto index = index_of(id);
    if (!index) return std::nullopt;
    if (const auto it = reference_objects_.find(id); it != reference_objects_.end()) {
        PdfObject ref = PdfObject::reference(it->second);
        ref.own_id_ = id;
        return ref;
    }
    const std::shared_ptr<const RawValue> value = scanned_.empty() ? nullptr : scanned_[*index];
    if (value && !scanned_streams_[*index]) {
        PdfObject o = ReaderAccess::wrap_scanned(value, *value, references_may_be_null_);
        o.own_id_ = id;
        return o;
    }
    try {
        PdfObject o = ReaderAccess::wrap_value(
            qpdf_->getObjectByID(static_cast<int>(id.object_number), id.generation), id,
            references_may_be_null_);
        // A served stream: the reader's, for its data, with the dictionary of our parse, since
        // looking entries up in the reader's dictionary would make it parse what they name.
        if (value && o.kind_ == ObjectKind::Stream) o.scanned_ = value;
        return o;
    } catch (...) {
        return PdfObject{};
    }
}

bool LoadedDocument::serves_from_scan(PdfObjectId id) const {
    const auto index = index_of(id);
    return index && !scanned_.empty() && scanned_[*index] != nullptr;
}

EncryptionState LoadedDocument::encryption() const {
    EncryptionState state;
    try {
        if (encryption_hidden_ || !qpdf_->isEncrypted()) return state;
        int r = 0;
        int p = 0;
        if (qpdf_->isEncrypted(r, p)) {
            state.decrypted = true;
            // The permission flags are a signed 32-bit value; keep its bit pattern.
            state.permissions = static_cast<std::uint64_t>(static_cast<std::uint32_t>(p));
        }
        const auto enc = qpdf_->getTrailer().getKey("/Encrypt");
        if (enc.isIndirect()) state.dictionary = id_of(enc.getObjGen());
    } catch (...) {}
    return state;
}

std::optional<ByteString> LoadedDocument::raw_stream_data(const PdfObject& stream) const {
    if (!stream.is_stream() || !stream.handle_) return std::nullopt;
    try {
        const auto buffer = stream.handle_->getRawStreamData();
        if (!buffer) return std::nullopt;
        return ByteString(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (...) {
        return std::nullopt;
    }
}

// Decodes a stream of any reader document through its filters, under the ceiling.
Result<ByteString, DecodeFailure> pipe_decoded(QPDFObjectHandle& stream, std::uint64_t ceiling) {
    DecodeCeilingScope scope(ceiling);
    ByteString out;
    CappedSink sink(out, ceiling);
    bool filtered = false;
    bool ok = false;
    std::string message;
    try {
        ok = stream.pipeStreamData(&sink, &filtered, 0, qpdf_dl_specialized, true, false);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "stream data could not be decoded";
    }
    // Running out of memory says nothing about the stream, so it must not become a finding
    // about it: it leaves the run as the allocation failure it is, like the failure of any
    // other allocation of the run.
    if (sink.out_of_memory() || decode_out_of_memory()) throw std::bad_alloc();
    if (sink.exceeded() || decode_ceiling_hit()) {
        return DecodeFailure{
            true, format_text("decoded stream exceeds the configured limit of {} bytes", ceiling)};
    }
    if (!message.empty()) return DecodeFailure{false, message};
    if (!ok) return DecodeFailure{false, "stream data could not be decoded"};
    if (!filtered) return DecodeFailure{false, "stream uses a filter that cannot be decoded"};
    return out;
}

namespace {

// A copy of a filter or parameter value that belongs to no document, with references replaced
// by their values; only the kinds that filters and their parameters use.
constexpr int kMaxDetachedDepth = 32;

std::optional<QPDFObjectHandle> detached(QPDFObjectHandle h, int depth) {
    // The reader follows references itself; the depth bound also ends reference cycles.
    if (depth > kMaxDetachedDepth) return std::nullopt;
    if (h.isNull()) return QPDFObjectHandle::newNull();
    if (h.isBool()) return QPDFObjectHandle::newBool(h.getBoolValue());
    if (h.isInteger()) return QPDFObjectHandle::newInteger(h.getIntValue());
    if (h.isReal()) return QPDFObjectHandle::newReal(h.getRealValue());
    if (h.isName()) return QPDFObjectHandle::newName(h.getName());
    if (h.isString()) return QPDFObjectHandle::newString(h.getStringValue());
    if (h.isArray()) {
        auto array = QPDFObjectHandle::newArray();
        for (int i = 0; i < h.getArrayNItems(); ++i) {
            auto item = detached(h.getArrayItem(i), depth + 1);
            if (!item) return std::nullopt;
            array.appendItem(*item);
        }
        return array;
    }
    if (h.isDictionary()) {
        auto dict = QPDFObjectHandle::newDictionary();
        for (const std::string& key : h.getKeys()) {
            auto value = detached(h.getKey(key), depth + 1);
            if (!value) return std::nullopt;
            dict.replaceKey(key, *value);
        }
        return dict;
    }
    return std::nullopt;
}

}  // namespace

Result<ByteString, DecodeFailure> LoadedDocument::decode_stream(const PdfObject& stream,
                                                                std::uint64_t ceiling) const {
    if (!stream.is_stream() || !stream.handle_) {
        return DecodeFailure{false, "object is not a stream"};
    }
    return pipe_decoded(*stream.handle_, ceiling);
}

Result<ByteString, DecodeFailure> LoadedDocument::decode_stream_prefix(
    const PdfObject& stream, std::size_t filter_count, std::uint64_t ceiling) const {
    if (!stream.is_stream() || !stream.handle_) {
        return DecodeFailure{false, "object is not a stream"};
    }
    auto raw = raw_stream_data(stream);
    if (!raw) return DecodeFailure{false, "stream data could not be read"};
    if (filter_count == 0) {
        if (raw->size() > ceiling) {
            return DecodeFailure{
                true,
                format_text("decoded stream exceeds the configured limit of {} bytes", ceiling)};
        }
        return std::move(*raw);
    }
    // The leading filters are applied to a copy of the stored bytes in a scratch document,
    // so the loaded document is never changed.
    std::unique_ptr<QPDF> scratch;
    std::optional<Result<ByteString, DecodeFailure>> result;
    try {
        QPDFObjectHandle dict = stream.handle_->getDict();
        QPDFObjectHandle filters = dict.getKey("/Filter");
        QPDFObjectHandle parms = dict.getKey("/DecodeParms");
        if (!filters.isArray() || filters.getArrayNItems() < static_cast<int>(filter_count)) {
            return DecodeFailure{false, "stream has fewer filters than requested"};
        }
        auto leading_filters = QPDFObjectHandle::newArray();
        auto leading_parms = QPDFObjectHandle::newArray();
        for (std::size_t i = 0; i < filter_count; ++i) {
            const int index = static_cast<int>(i);
            auto filter = detached(filters.getArrayItem(index), 0);
            auto parm = detached(
                parms.isArray() ? parms.getArrayItem(index) : QPDFObjectHandle::newNull(), 0);
            if (!filter || !parm) return DecodeFailure{false, "unsupported filter parameters"};
            leading_filters.appendItem(*filter);
            leading_parms.appendItem(*parm);
        }
        scratch = new_reader(LoadMode::Strict);
        scratch->emptyPDF();
        {
            QPDFObjectHandle copy = QPDFObjectHandle::newStream(scratch.get(), *raw);
            copy.getDict().replaceKey("/Filter", leading_filters);
            copy.getDict().replaceKey("/DecodeParms", leading_parms);
            result = pipe_decoded(copy, ceiling);
        }
    } catch (const std::bad_alloc&) {
        if (scratch) destroy_reader(scratch);
        throw;
    } catch (const std::exception& e) {
        result = DecodeFailure{false, e.what()};
    }
    if (scratch) destroy_reader(scratch);
    return std::move(*result);
}

}  // namespace vorn
