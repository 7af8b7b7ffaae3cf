#include "vorn/model/stream_filters.hpp"

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_RunLength.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFStreamFilter.hh>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/core/limits.hpp"

namespace vorn {
namespace {

// Filters run on the thread that asked for the data (qpdf starts no threads of its own), so a
// per-thread ceiling reaches every decode of a run, including qpdf's own object stream and
// cross-reference stream decodes.
thread_local std::uint64_t t_ceiling = kUnlimited;
thread_local bool t_ceiling_hit = false;
// Set when a decode stage or the pipeline after it ran out of memory. qpdf swallows the
// exception and calls the stream unfilterable, which must not read as a damaged file.
thread_local bool t_out_of_memory = false;

// Sits at the output of every decoder stage, after any predictor: counting before the
// predictor would let a huge /Columns turn a few counted bytes into a huge row. Each stage
// gets its own limiter, so a chain of expanding filters is stopped at the first stage that
// passes the ceiling rather than after the earlier stages have ground through gigabytes.
//
// Throwing is the only way to stop a pipeline. qpdf catches the exception and reports a
// generic decoding failure, which is why the flag is set first.
class CeilingLimiter final : public Pipeline {
public:
    explicit CeilingLimiter(Pipeline* downstream) : Pipeline("decode ceiling", downstream) {}

    void write(unsigned char const* data, size_t len) override {
        delivered_ = saturating_add(delivered_, len);
        if (delivered_ > t_ceiling) {
            t_ceiling_hit = true;
            throw std::length_error("decoded stream data exceeds the decode ceiling");
        }
        if (len == 0) return;
        // The run-length decoder hands over one byte per call; batching here keeps a chain
        // of decoders from paying a virtual call per byte at every later stage.
        if (pending_ + len > batch_.size()) flush();
        if (len >= batch_.size()) {
            forward(data, len);
            return;
        }
        std::memcpy(batch_.data() + pending_, data, len);
        pending_ += len;
    }

    // qpdf also finishes a pipeline whose decode failed; the batched bytes were counted
    // within the ceiling and are a true prefix of the output, so they still go out.
    void finish() override {
        flush();
        try {
            getNext()->finish();
        } catch (const std::bad_alloc&) {
            t_out_of_memory = true;
            throw;
        }
    }

private:
    void flush() {
        const std::size_t count = pending_;
        pending_ = 0;
        if (count != 0) forward(batch_.data(), count);
    }

    // Whatever receives the output may run out of memory keeping it (qpdf's own buffers
    // do when it reads object and cross-reference streams).
    void forward(unsigned char const* data, size_t len) {
        try {
            getNext()->write(data, len);
        } catch (const std::bad_alloc&) {
            t_out_of_memory = true;
            throw;
        }
    }

    std::uint64_t delivered_ = 0;
    std::size_t pending_ = 0;
    std::array<unsigned char, 16384> batch_{};
};

// Collects input into rows of `size` bytes and hands each complete row to `decode`. A short
// final row is padded with zeros and decoded in full, as qpdf's own predictors do.
class RowBuffer {
public:
    explicit RowBuffer(std::size_t size) : row_(size) {}

    template <class Decode>
    void feed(unsigned char const* data, size_t len, Decode&& decode) {
        while (len > 0) {
            const std::size_t take = std::min(len, row_.size() - filled_);
            std::memcpy(row_.data() + filled_, data, take);
            filled_ += take;
            data += take;
            len -= take;
            if (filled_ == row_.size()) {
                filled_ = 0;
                decode(row_);
            }
        }
    }

    template <class Decode>
    void finish(Decode&& decode) {
        if (filled_ == 0) return;
        std::fill(row_.begin() + static_cast<std::ptrdiff_t>(filled_), row_.end(), 0);
        filled_ = 0;
        decode(row_);
    }

private:
    std::vector<unsigned char> row_;
    std::size_t filled_ = 0;
};

int paeth(int left, int up, int up_left) {
    const int estimate = left + up - up_left;
    const int to_left = std::abs(estimate - left);
    const int to_up = std::abs(estimate - up);
    const int to_up_left = std::abs(estimate - up_left);
    if (to_left <= to_up && to_left <= to_up_left) return left;
    if (to_up <= to_up_left) return up;
    return up_left;
}

// PNG row predictors. Each row starts with its own predictor type byte, which is dropped from
// the output; the row above the first one counts as zeros.
class PngPredictor final : public Pipeline {
public:
    PngPredictor(Pipeline* downstream, std::size_t row_bytes, std::size_t pixel_bytes)
        : Pipeline("png predictor", downstream),
          pixel_bytes_(pixel_bytes),
          input_(row_bytes + 1),
          previous_(row_bytes, 0) {}

    void write(unsigned char const* data, size_t len) override {
        input_.feed(data, len, [this](std::vector<unsigned char>& row) { decode(row); });
    }

    void finish() override {
        input_.finish([this](std::vector<unsigned char>& row) { decode(row); });
        getNext()->finish();
    }

private:
    void decode(std::vector<unsigned char>& typed_row) {
        unsigned char* row = typed_row.data() + 1;
        const unsigned char* up = previous_.data();
        const std::size_t size = previous_.size();
        const std::size_t bpp = pixel_bytes_;
        switch (typed_row[0]) {
            case 1:
                for (std::size_t i = bpp; i < size; ++i) {
                    row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
                }
                break;
            case 2:
                for (std::size_t i = 0; i < size; ++i) {
                    row[i] = static_cast<unsigned char>(row[i] + up[i]);
                }
                break;
            case 3:
                for (std::size_t i = 0; i < size; ++i) {
                    const unsigned left = i >= bpp ? row[i - bpp] : 0U;
                    row[i] = static_cast<unsigned char>(row[i] + (left + up[i]) / 2);
                }
                break;
            case 4:
                for (std::size_t i = 0; i < size; ++i) {
                    const int left = i >= bpp ? row[i - bpp] : 0;
                    const int up_left = i >= bpp ? up[i - bpp] : 0;
                    row[i] = static_cast<unsigned char>(row[i] + paeth(left, up[i], up_left));
                }
                break;
            default:
                // Type 0, and unknown types, which are passed on undecoded rather than failing
                // the whole stream.
                break;
        }
        std::memcpy(previous_.data(), row, size);
        getNext()->write(previous_.data(), size);
    }

    std::size_t pixel_bytes_;
    RowBuffer input_;
    std::vector<unsigned char> previous_;
};

unsigned read_sample(const unsigned char* row, std::size_t index, unsigned bits) {
    if (bits == 16) return (unsigned{row[2 * index]} << 8) | row[2 * index + 1];
    unsigned value = 0;
    std::size_t bit = index * bits;
    for (unsigned i = 0; i < bits; ++i, ++bit) {
        value = (value << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1U);
    }
    return value;
}

void write_sample(unsigned char* row, std::size_t index, unsigned bits, unsigned value) {
    if (bits == 16) {
        row[2 * index] = static_cast<unsigned char>(value >> 8);
        row[2 * index + 1] = static_cast<unsigned char>(value);
        return;
    }
    std::size_t bit = index * bits + bits;
    for (unsigned i = 0; i < bits; ++i, value >>= 1) {
        --bit;
        const auto mask = static_cast<unsigned char>(0x80U >> (bit % 8));
        if ((value & 1U) != 0) {
            row[bit / 8] = static_cast<unsigned char>(row[bit / 8] | mask);
        } else {
            row[bit / 8] = static_cast<unsigned char>(row[bit / 8] & ~mask);
        }
    }
}

// TIFF predictor 2: each sample is stored as the difference to the same component of the
// pixel to its left, modulo 2^bits. Bits after the last sample of a row come out as zeros.
class TiffPredictor final : public Pipeline {
public:
    TiffPredictor(Pipeline* downstream, std::size_t row_bytes, std::size_t samples,
                  std::size_t colors, unsigned bits)
        : Pipeline("tiff predictor", downstream),
          input_(row_bytes),
          samples_(samples),
          colors_(colors),
          bits_(bits) {}

    void write(unsigned char const* data, size_t len) override {
        input_.feed(data, len, [this](std::vector<unsigned char>& row) { decode(row); });
    }

    void finish() override {
        input_.finish([this](std::vector<unsigned char>& row) { decode(row); });
        getNext()->finish();
    }

private:
    void decode(std::vector<unsigned char>& row) {
        if (bits_ == 8) {
            for (std::size_t i = colors_; i < row.size(); ++i) {
                row[i] = static_cast<unsigned char>(row[i] + row[i - colors_]);
            }
        } else {
            const unsigned mask = (1U << bits_) - 1U;
            for (std::size_t i = colors_; i < samples_; ++i) {
                const unsigned sum =
                    read_sample(row.data(), i, bits_) + read_sample(row.data(), i - colors_, bits_);
                write_sample(row.data(), i, bits_, sum & mask);
            }
            const std::size_t used_bits = samples_ * bits_;
            if (used_bits % 8 != 0) {
                row.back() = static_cast<unsigned char>(row.back() & (0xFF00U >> used_bits % 8));
            }
        }
        getNext()->write(row.data(), row.size());
    }

    RowBuffer input_;
    std::size_t samples_;
    std::size_t colors_;
    unsigned bits_;
};

// LZW with 9 to 12 bit codes, most significant bit first. The code width grows when the
// table reaches 511, 1023 and 2047 entries, one entry early unless /EarlyChange is 0.
// Entries are kept as (prefix code, last byte) pairs, so the table stays a few kilobytes
// however long its strings get.
class LzwDecoder final : public Pipeline {
public:
    LzwDecoder(Pipeline* downstream, bool early_change)
        : Pipeline("lzw decode", downstream), early_change_(early_change ? 1U : 0U) {
        for (unsigned code = 0; code < 256; ++code) {
            const auto byte = static_cast<std::uint8_t>(code);
            entries_[code] = Entry{0, byte, byte, 1};
        }
    }

    void write(unsigned char const* data, size_t len) override {
        for (std::size_t i = 0; i < len; ++i) {
            bits_ = (bits_ << 8) | data[i];
            bit_count_ += 8;
            while (bit_count_ >= code_size_) {
                bit_count_ -= code_size_;
                const unsigned code = (bits_ >> bit_count_) & ((1U << code_size_) - 1U);
                bits_ &= (1U << bit_count_) - 1U;
                handle(code);
            }
        }
    }

    // Bits left over after the last whole code are padding.
    void finish() override { getNext()->finish(); }

private:
    struct Entry {
        std::uint16_t prefix;
        std::uint8_t last;
        std::uint8_t first;
        std::uint16_t length;
    };

    static constexpr unsigned kClear = 256;
    static constexpr unsigned kEndOfData = 257;
    static constexpr unsigned kFirstFree = 258;
    static constexpr unsigned kTableSize = 4096;

    void handle(unsigned code) {
        if (end_of_data_) return;
        if (code == kClear) {
            next_free_ = kFirstFree;
            code_size_ = 9;
            previous_ = kClear;
            return;
        }
        if (code == kEndOfData) {
            end_of_data_ = true;
            return;
        }
        if (previous_ != kClear) {
            // The encoder added "previous string + first byte of this one" after sending the
            // previous code. A code equal to that new entry is the one case where this string
            // is not known yet; its first byte is then the previous string's first byte.
            std::uint8_t first = 0;
            if (code < next_free_) {
                first = entries_[code].first;
            } else if (code == next_free_) {
                first = entries_[previous_].first;
            } else {
                throw std::runtime_error("LZW code refers to an undefined table entry");
            }
            if (next_free_ == kTableSize) {
                throw std::runtime_error("LZW table full without a clear code");
            }
            const Entry& prefix = entries_[previous_];
            entries_[next_free_] = Entry{static_cast<std::uint16_t>(previous_), first, prefix.first,
                                         static_cast<std::uint16_t>(prefix.length + 1)};
            const unsigned width_point = next_free_ + early_change_;
            ++next_free_;
            if (width_point == 511 || width_point == 1023 || width_point == 2047) ++code_size_;
        } else if (code >= next_free_) {
            throw std::runtime_error("LZW code refers to an undefined table entry");
        }
        emit(code);
        previous_ = code;
    }

    void emit(unsigned code) {
        const std::size_t length = entries_[code].length;
        for (std::size_t i = length; i-- > 0;) {
            scratch_[i] = entries_[code].last;
            code = entries_[code].prefix;
        }
        getNext()->write(scratch_.data(), length);
    }

    unsigned early_change_;
    std::array<Entry, kTableSize> entries_{};
    std::array<unsigned char, kTableSize> scratch_{};
    unsigned next_free_ = kFirstFree;
    unsigned code_size_ = 9;
    unsigned previous_ = kClear;
    std::uint32_t bits_ = 0;
    unsigned bit_count_ = 0;
    bool end_of_data_ = false;
};

// Base-85 groups of five characters into four bytes; `z` stands for four zero bytes and `~>`
// ends the data. A short final group of n characters gives n - 1 bytes.
class Ascii85Decoder final : public Pipeline {
public:
    explicit Ascii85Decoder(Pipeline* downstream) : Pipeline("ascii85 decode", downstream) {}

    void write(unsigned char const* data, size_t len) override {
        for (std::size_t i = 0; i < len && state_ != State::Done; ++i) {
            const unsigned char ch = data[i];
            if (state_ == State::Tilde) {
                if (ch != '>') throw std::runtime_error("ASCII85 end marker ~ not followed by >");
                state_ = State::Done;
                flush_group();
                break;
            }
            switch (ch) {
                case ' ':
                case '\t':
                case '\n':
                case '\r':
                case '\f':
                case '\v':
                    break;
                case '~':
                    state_ = State::Tilde;
                    break;
                case 'z': {
                    if (count_ != 0) throw std::runtime_error("ASCII85 z inside a group");
                    static constexpr unsigned char zeros[4] = {0, 0, 0, 0};
                    getNext()->write(zeros, sizeof zeros);
                    break;
                }
                default:
                    if (ch < '!' || ch > 'u') {
                        throw std::runtime_error("ASCII85 character out of range");
                    }
                    group_[count_++] = ch;
                    if (count_ == group_.size()) flush_group();
                    break;
            }
        }
    }

    void finish() override {
        flush_group();
        getNext()->finish();
    }

private:
    enum class State : std::uint8_t { Data, Tilde, Done };

    // A short group is padded with the highest digit so that the bytes it does carry come out
    // right. Groups above 2^32 - 1 keep their low 32 bits, as qpdf's decoder does.
    void flush_group() {
        if (count_ == 0) return;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < group_.size(); ++i) {
            value = value * 85 + (i < count_ ? group_[i] - 33U : 84U);
        }
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
        const std::size_t produced = count_ - 1;
        count_ = 0;
        getNext()->write(bytes, produced);
    }

    std::array<unsigned char, 5> group_{};
    std::size_t count_ = 0;
    State state_ = State::Data;
};

enum class PredictorKind : std::uint8_t { None, Tiff, Png };

struct Predictor {
    PredictorKind kind = PredictorKind::None;
    std::size_t row_bytes = 0;
    std::size_t pixel_bytes = 0;
    std::size_t samples = 0;
    std::size_t colors = 0;
    unsigned bits = 0;
};

// Reads an optional integer entry; false if present with another type.
bool read_integer(QPDFObjectHandle& parms, const char* key, long long& value) {
    if (!parms.hasKey(key)) return true;
    QPDFObjectHandle item = parms.getKey(key);
    if (!item.isInteger()) return false;
    value = item.getIntValue();
    return true;
}

// Reads the predictor entries shared by Flate and LZW. False means the stream cannot be
// decoded with these parameters; qpdf then hands out the raw bytes as undecodable. /Columns
// defaults to 1; qpdf's own decoder refuses a predictor without it, which would leave such
// streams undecoded.
bool read_predictor(QPDFObjectHandle& parms, Predictor& out) {
    long long predictor = 1;
    long long columns = 1;
    long long colors = 1;
    long long bits = 8;
    if (!read_integer(parms, "/Predictor", predictor) ||
        !read_integer(parms, "/Columns", columns) || !read_integer(parms, "/Colors", colors) ||
        !read_integer(parms, "/BitsPerComponent", bits)) {
        return false;
    }
    if (predictor == 1) return true;
    const bool png = predictor >= 10 && predictor <= 15;
    if (!png && predictor != 2) return false;
    if (png ? (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
            : (bits < 1 || bits > 16)) {
        return false;
    }
    // Each factor is at least 1, so bounding each by the row limit keeps the product far
    // from overflow before it is compared.
    const std::uint64_t max_row_bits = kMaxPredictorRowBytes * 8;
    if (columns < 1 || colors < 1 || static_cast<std::uint64_t>(columns) > max_row_bits ||
        static_cast<std::uint64_t>(colors) > max_row_bits) {
        return false;
    }
    const std::uint64_t samples =
        static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(colors);
    const std::uint64_t row_bytes = (samples * static_cast<std::uint64_t>(bits) + 7) / 8;
    if (row_bytes > kMaxPredictorRowBytes) return false;

    out.kind = png ? PredictorKind::Png : PredictorKind::Tiff;
    out.row_bytes = static_cast<std::size_t>(row_bytes);
    out.pixel_bytes = static_cast<std::size_t>((colors * bits + 7) / 8);
    out.samples = static_cast<std::size_t>(samples);
    out.colors = static_cast<std::size_t>(colors);
    out.bits = static_cast<unsigned>(bits);
    return true;
}

// qpdf's inflate stage, telling an allocation failure inside zlib apart from damaged data:
// zlib reports both as errors, which the stage turns into one kind of exception.
class Inflate final : public Pl_Flate {
public:
    explicit Inflate(Pipeline* next) : Pl_Flate("stream inflate", next, Pl_Flate::a_inflate) {}

    void write(unsigned char const* data, size_t len) override {
        try {
            Pl_Flate::write(data, len);
        } catch (const std::exception& e) {
            note_allocation_failure(e);
            throw;
        }
    }

    void finish() override {
        try {
            Pl_Flate::finish();
        } catch (const std::exception& e) {
            note_allocation_failure(e);
            throw;
        }
    }

private:
    static void note_allocation_failure(const std::exception& e) {
        if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
            t_out_of_memory = true;
            return;
        }
        // The texts the stage gives zlib's Z_MEM_ERROR, with or without zlib's own message.
        const std::string_view text = e.what();
        if (text.find("zlib memory error") != std::string_view::npos ||
            text.find("insufficient memory") != std::string_view::npos) {
            t_out_of_memory = true;
        }
    }
};

class CappedFilter : public QPDFStreamFilter {
protected:
    template <class Stage, class... Args>
    Pipeline* add_stage(Args&&... args) {
        try {
            stages_.push_back(std::make_unique<Stage>(std::forward<Args>(args)...));
        } catch (const std::bad_alloc&) {
            t_out_of_memory = true;
            throw;
        }
        return stages_.back().get();
    }

private:
    // qpdf requires the filter to own the pipelines it hands out.
    std::vector<std::unique_ptr<Pipeline>> stages_;
};

class CappedFlateLzw final : public CappedFilter {
public:
    explicit CappedFlateLzw(bool lzw) : lzw_(lzw) {}

    // Parameters that are not a dictionary are read as absent, as qpdf does.
    bool setDecodeParms(QPDFObjectHandle parms) override {
        predictor_ = Predictor{};
        early_change_ = true;
        try {
            if (!parms.isDictionary()) return true;
            if (!read_predictor(parms, predictor_)) return false;
            long long early_change = 1;
            if (lzw_) {
                if (!read_integer(parms, "/EarlyChange", early_change)) return false;
                if (early_change != 0 && early_change != 1) return false;
            }
            early_change_ = early_change == 1;
            return true;
        } catch (const std::bad_alloc&) {
            // Running out of memory says nothing about the stream: taken for a refusal, it
            // would make qpdf call the stream unfilterable and the file damaged.
            throw;
        } catch (const std::exception&) {
            return false;
        }
    }

    // The decoder itself must be the returned head: qpdf reports truncated Flate data only
    // when the head is its own inflate stage.
    Pipeline* getDecodePipeline(Pipeline* next) override {
        Pipeline* tail = add_stage<CeilingLimiter>(next);
        if (predictor_.kind == PredictorKind::Png) {
            tail = add_stage<PngPredictor>(tail, predictor_.row_bytes, predictor_.pixel_bytes);
        } else if (predictor_.kind == PredictorKind::Tiff) {
            tail = add_stage<TiffPredictor>(tail, predictor_.row_bytes, predictor_.samples,
                                            predictor_.colors, predictor_.bits);
        }
        if (lzw_) return add_stage<LzwDecoder>(tail, early_change_);
        return add_stage<Inflate>(tail);
    }

private:
    bool lzw_;
    bool early_change_ = true;
    Predictor predictor_;
};

// Neither filter takes parameters. An empty or irrelevant parameter dictionary, as some
// producers write, does not make the stream undecodable.
bool accepts_no_parameters(QPDFObjectHandle& parms) {
    try {
        return parms.isNull() || parms.isDictionary();
    } catch (const std::bad_alloc&) {
        throw;  // as in CappedFlateLzw::setDecodeParms
    } catch (const std::exception&) {
        return false;
    }
}

class CappedRunLength final : public CappedFilter {
public:
    bool setDecodeParms(QPDFObjectHandle parms) override { return accepts_no_parameters(parms); }

    Pipeline* getDecodePipeline(Pipeline* next) override {
        Pipeline* tail = add_stage<CeilingLimiter>(next);
        return add_stage<Pl_RunLength>("run-length decode", tail, Pl_RunLength::a_decode);
    }

    // Keeps run-length streams out of generalized decoding, as with qpdf's own decoder, so
    // rewriting a file leaves them as they are.
    bool isSpecializedCompression() override { return true; }
};

class CappedAscii85 final : public CappedFilter {
public:
    bool setDecodeParms(QPDFObjectHandle parms) override { return accepts_no_parameters(parms); }

    Pipeline* getDecodePipeline(Pipeline* next) override {
        Pipeline* tail = add_stage<CeilingLimiter>(next);
        return add_stage<Ascii85Decoder>(tail);
    }
};

}  // namespace

bool register_capped_filters() noexcept {
    static std::once_flag once;
    try {
        std::call_once(once, [] {
            QPDF::registerStreamFilter("/FlateDecode",
                                       [] { return std::make_shared<CappedFlateLzw>(false); });
            QPDF::registerStreamFilter("/LZWDecode",
                                       [] { return std::make_shared<CappedFlateLzw>(true); });
            QPDF::registerStreamFilter("/RunLengthDecode",
                                       [] { return std::make_shared<CappedRunLength>(); });
            QPDF::registerStreamFilter("/ASCII85Decode",
                                       [] { return std::make_shared<CappedAscii85>(); });
        });
    } catch (...) {
        // Only allocation can fail here. The once flag stays unset, so the next call retries.
        return false;
    }
    return true;
}

DecodeCeilingScope::DecodeCeilingScope(std::uint64_t ceiling) noexcept
    : previous_ceiling_(t_ceiling),
      previous_hit_(t_ceiling_hit),
      previous_out_of_memory_(t_out_of_memory) {
    t_ceiling = ceiling;
    t_ceiling_hit = false;
    t_out_of_memory = false;
}

DecodeCeilingScope::~DecodeCeilingScope() {
    t_ceiling = previous_ceiling_;
    t_ceiling_hit = previous_hit_;
    t_out_of_memory = previous_out_of_memory_;
}

bool decode_out_of_memory() noexcept { return t_out_of_memory; }

std::uint64_t decode_ceiling() noexcept { return t_ceiling; }

bool decode_ceiling_hit() noexcept { return t_ceiling_hit; }

void clear_decode_ceiling_hit() noexcept { t_ceiling_hit = false; }

}  // namespace vorn
