/*
 * Tests decoders that are capped by a per-thread ceiling on the bytes each stage may deliver,
 * plugged into qpdf, covering Flate, LZW, RunLength and ASCII85 with PNG and TIFF predictors. Each
 * case builds a small PDF in memory with a correct table of offsets, encodes its data with the
 * local zlib, LZW and ASCII85 writers, opens the file in qpdf with recovery off and logging
 * discarded, and pipes one stream into a sink that counts every byte. The fixture registers the
 * capped filters and clears the ceiling-hit flag before each test. A DecodeCeilingScope sets the
 * ceiling for its lifetime and restores the previous value, and the flag is read after each decode
 * to tell a stopped decode from damaged data.
 */
#include "vorn/model/stream_filters.hpp"

#ifndef POINTERHOLDER_TRANSITION
// The qpdf headers read this macro, so it must be defined before any of them is included; the
// #ifndef lets a value given by the build take precedence.
#define POINTERHOLDER_TRANSITION 4
#endif

#include <gtest/gtest.h>
#include <zlib.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "vorn/core/limits.hpp"

namespace vorn {
namespace {

// Used both as a ceiling and as the unit of bomb sizes, so that expected sizes such as 64 * kMiB
// can be stated exactly.
constexpr std::uint64_t kMiB = 1024 * 1024;

// A PDF built in memory with correct offsets. Objects 1 and 2 are the catalog and page tree.
class TinyPdf {
public:
    // Objects 1 and 2 are added first, so every later add returns 3 or more, and decode_stream's
    // stream is always object 3.
    TinyPdf() {
        add("<< /Type /Catalog /Pages 2 0 R >>");
        add("<< /Type /Pages /Kids [] /Count 0 >>");
    }

    // The returned number is the one-based slot index, which build() also uses when writing "N 0
    // obj"; stream 0 marks the object as written inline.
    int add(std::string body) {
        slots_.push_back(Slot{std::move(body), 0, 0});
        return static_cast<int>(slots_.size());
    }

    // /Length is the size of `data` alone; the newline before "endstream" is not counted.
    int add_stream(std::string_view entries, std::string_view data) {
        std::string body = "<< " + std::string(entries) + " /Length " +
                           std::to_string(data.size()) + " >>\nstream\n";
        body.append(data);
        body += "\nendstream";
        return add(std::move(body));
    }

    // An object kept as member `index` of object stream `stream`; needs build_with_xref_stream.
    int add_compressed(int stream, int index) {
        // The body stays empty and write_objects writes nothing for this slot;
        // build_with_xref_stream gives it a type-2 entry naming `stream` and `index`.
        slots_.push_back(Slot{"", stream, index});
        return static_cast<int>(slots_.size());
    }

    // The binary comment on the second line follows the header; the table that follows has Size =
    // slots + 1 entries, entry 0 being the free head.
    std::string build() const {
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        const std::vector<std::size_t> offsets = write_objects(out);
        const std::size_t xref = out.size();
        out += "xref\n0 " + std::to_string(slots_.size() + 1) + "\n0000000000 65535 f \n";
        for (std::size_t offset : offsets) {
            const std::string digits = std::to_string(offset);
            // Each entry is a ten-digit zero-padded offset, so an object at byte 15 gets
            // "0000000015 00000 n \n", twenty bytes as the fixed-width table needs.
            out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
        }
        // startxref points at the "xref" keyword recorded before the table was written.
        out += "trailer\n<< /Size " + std::to_string(slots_.size() + 1) +
               " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

    // The cross-reference data goes into a stream, passed through `encode` and labelled with
    // `filter_entries`; `padding` is appended before encoding.
    template <class Encode>
    std::string build_with_xref_stream(std::string_view filter_entries, Encode encode,
                                       std::size_t* decoded_size = nullptr) const {
        // The xref stream takes the next free number after the slots, so its /Size of number + 1
        // covers entries 0 to number inclusive.
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        const std::vector<std::size_t> offsets = write_objects(out);
        const std::size_t xref = out.size();
        const std::size_t number = slots_.size() + 1;
        std::string entries;
        // With /W [1 4 2] an entry is a type byte, four big-endian bytes, then two big-endian
        // bytes; entry(1, 0x1234, 0) appends 01 00 00 12 34 00 00.
        auto entry = [&entries](unsigned type, std::uint64_t field2, unsigned field3) {
            entries += static_cast<char>(type);
            for (int shift = 24; shift >= 0; shift -= 8) {
                entries += static_cast<char>((field2 >> shift) & 0xFF);
            }
            entries += static_cast<char>((field3 >> 8) & 0xFF);
            entries += static_cast<char>(field3 & 0xFF);
        };
        // Object 0 is the head of the free list, generation 65535.
        entry(0, 0, 0xFFFF);
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].stream != 0) {
                entry(2, static_cast<std::uint64_t>(slots_[i].stream),
                      static_cast<unsigned>(slots_[i].index));
            } else {
                entry(1, offsets[i], 0);
            }
        }
        // The stream's own entry points at its own offset, which is where `xref` was taken before
        // it was written.
        entry(1, xref, 0);
        // The size is taken before encoding, so the cross-reference ceiling test can set its
        // ceiling to the raw entry bytes.
        if (decoded_size != nullptr) *decoded_size = entries.size();
        const std::string data = encode(entries);
        // No trailer is written: the stream dictionary carries /Size and /Root, and startxref
        // points at the stream object.
        out += std::to_string(number) + " 0 obj\n<< /Type /XRef /Size " +
               std::to_string(number + 1) + " /W [1 4 2] /Root 1 0 R " +
               std::string(filter_entries) + " /Length " + std::to_string(data.size()) +
               " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) +
               "\n%%EOF\n";
        return out;
    }

private:
    // `stream` is 0 for an object written inline; otherwise it is the number of the object stream
    // and `index` is the member's position there.
    struct Slot {
        std::string body;
        int stream;
        int index;
    };

    // An offset is recorded for every slot, compressed ones included, so offsets[i] stays aligned
    // with slots_[i] when the entries are written.
    std::vector<std::size_t> write_objects(std::string& out) const {
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            offsets.push_back(out.size());
            if (slots_[i].stream != 0) continue;
            out += std::to_string(i + 1) + " 0 obj\n" + slots_[i].body + "\nendobj\n";
        }
        return offsets;
    }

    std::vector<Slot> slots_;
};

// Keeps the first `keep` bytes and counts all of them, so a decode that is not stopped
// shows up as a count rather than as memory use.
class CountingSink final : public Pipeline {
public:
    // The pipeline has no next stage; this sink ends every decode chain in these tests.
    explicit CountingSink(std::size_t keep) : Pipeline("test sink", nullptr), keep_(keep) {}

    void write(unsigned char const* data, size_t len) override {
        count += len;
        // Only the room left under keep_ is copied, so with keep_ 0 nothing is stored and only
        // count grows.
        if (kept.size() < keep_) {
            kept.append(reinterpret_cast<const char*>(data), std::min(len, keep_ - kept.size()));
        }
    }

    // Nothing follows this stage, so there is nothing to flush.
    void finish() override {}

    // Counts every byte delivered, including bytes past keep_; tests compare it against the
    // ceiling and against the expected decoded size.
    std::uint64_t count = 0;
    std::string kept;

private:
    std::size_t keep_;
};

std::unique_ptr<QPDF> open_pdf(const std::string& pdf) {
    auto qpdf = std::make_unique<QPDF>();
    auto logger = QPDFLogger::create();
    // Warnings, info and errors are discarded so that decode failures in the negative cases do not
    // flood the test output.
    logger->setWarn(logger->discard());
    logger->setInfo(logger->discard());
    logger->setError(logger->discard());
    qpdf->setLogger(logger);
    qpdf->setSuppressWarnings(true);
    // With recovery off, a file whose cross-reference data cannot be read throws QPDFExc instead
    // of being rebuilt, which the cross-reference ceiling test relies on.
    qpdf->setAttemptRecovery(false);
    qpdf->processMemoryFile("input", pdf.data(), pdf.size(), nullptr);
    return qpdf;
}

// `ok` is the return value of pipeStreamData, `filtered` reports whether qpdf applied the filters
// or passed raw bytes, `size` counts all bytes and `data` keeps at most the sink's 16 MiB.
struct Decoded {
    bool ok = false;
    bool filtered = false;
    std::uint64_t size = 0;
    std::string data;
};

Decoded decode_object(const std::string& pdf, int number,
                      qpdf_stream_decode_level_e level = qpdf_dl_specialized) {
    // A fresh QPDF for each decode means no decoded state carries over between cases.
    auto qpdf = open_pdf(pdf);
    QPDFObjectHandle stream = qpdf->getObjectByID(number, 0);
    CountingSink sink(std::size_t{16} * kMiB);
    Decoded result;
    // The pointer argument selects the overload that reports success rather than "attempted".
    result.ok = stream.pipeStreamData(&sink, &result.filtered, 0, level, false, false);
    result.size = sink.count;
    result.data = std::move(sink.kept);
    return result;
}

// Wraps the stream in a TinyPdf of its own, making it object 3.
Decoded decode_stream(std::string_view entries, std::string_view data,
                      qpdf_stream_decode_level_e level = qpdf_dl_specialized) {
    TinyPdf pdf;
    const int number = pdf.add_stream(entries, data);
    return decode_object(pdf.build(), number, level);
}

// Deflates `head` followed by `times` copies of `chunk`, without holding the whole input.
std::string zlib_stream(std::string_view head, std::string_view chunk, std::size_t times) {
    // The loop makes times + 2 passes: pass 0 feeds `head`, passes 1 to `times` feed `chunk`, and
    // the last feeds nothing with Z_FINISH; with times 0 that is head, then finish.
    z_stream z{};
    deflateInit(&z, 9);
    std::string out;
    unsigned char buffer[65536];
    for (std::size_t i = 0; i <= times + 1; ++i) {
        const bool last = i == times + 1;
        // For times == 0, pass 1 is already the last, so `chunk` is never fed.
        const std::string_view input = i == 0 ? head : last ? std::string_view() : chunk;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        z.avail_in = static_cast<uInt>(input.size());
        // Output is drained while deflate fills the whole buffer, because a full buffer may mean
        // more output is pending.
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// Used to build large inputs, such as 64 MiB of zeros, without holding them in memory.
std::string zlib_repeat(std::string_view chunk, std::size_t times) {
    return zlib_stream("", chunk, times);
}

std::string zlib(std::string_view data) { return zlib_stream(data, "", 0); }

// LZW codes, most significant bit first, each at the width a decoder expects for the n-th
// code after a clear code.
class LzwCodes {
public:
    // With early change the code width grows one code earlier, matching /EarlyChange 1, the PDF
    // default.
    explicit LzwCodes(bool early_change = true) : early_(early_change ? 1U : 0U) {}

    LzwCodes& put(unsigned code) {
        // Codes 256 and 257 are clear and end of data, so the first table entry is 258. The width
        // is the smallest of 9 to 12 with next_free + early_ ≤ 2^width: with early change, codes
        // stay 9 bits while since_clear_ ≤ 253 and take 10 bits from 254 on.
        const unsigned next_free = 258 + since_clear_;
        unsigned width = 9;
        while (width < 12 && next_free + early_ > (1U << width)) ++width;
        // Bits are appended below the previous ones and whole bytes leave from the top, which
        // gives most-significant-bit-first packing.
        bits_ = (bits_ << width) | code;
        count_ += width;
        while (count_ >= 8) {
            count_ -= 8;
            out_ += static_cast<char>((bits_ >> count_) & 0xFF);
        }
        // Only the fewer than 8 bits not yet written are kept, so bits_ never holds more than 7 +
        // 12 bits.
        bits_ &= (1U << count_) - 1U;
        // A clear code restarts the count; any other code, end of data included, advances it.
        since_clear_ = code == 256 ? 0 : since_clear_ + 1;
        return *this;
    }

    // The table entry a decoder defines on reading the next code.
    unsigned next_entry() const { return 257 + since_clear_; }
    // With early change this is true once since_clear_ reaches 3835, so the caller can send a
    // clear code before the decoder's 12-bit table runs out.
    bool table_nearly_full() const { return 258 + since_clear_ + early_ >= 4094; }

    // A final partial byte is padded with zero bits on the right, so 3 leftover bits are shifted
    // up by 5.
    std::string finish() {
        if (count_ > 0) out_ += static_cast<char>((bits_ << (8 - count_)) & 0xFF);
        count_ = 0;
        return out_;
    }

private:
    unsigned early_;
    unsigned since_clear_ = 0;
    std::uint32_t bits_ = 0;
    unsigned count_ = 0;
    std::string out_;
};

std::string lzw_encode(std::string_view data, bool early_change = true) {
    LzwCodes codes(early_change);
    // The stream starts with a clear code so the decoder starts from an empty table and 9-bit
    // codes.
    codes.put(256);
    // The table maps a prefix code and the next byte to a code; single bytes are their own codes
    // and are never stored.
    std::map<std::pair<unsigned, unsigned char>, unsigned> table;
    if (!data.empty()) {
        unsigned current = static_cast<unsigned char>(data[0]);
        for (std::size_t i = 1; i < data.size(); ++i) {
            const auto byte = static_cast<unsigned char>(data[i]);
            const auto found = table.find({current, byte});
            if (found != table.end()) {
                current = found->second;
                continue;
            }
            // The new entry is next_entry() + 1 because the decoder defines it only when it reads
            // the code after the one about to be put. For "abab" this gives 256, 'a', 'b', 258,
            // 257, with 258 standing for "ab".
            table[{current, byte}] = codes.next_entry() + 1;
            codes.put(current);
            current = byte;
            // The clear comes after `current` has been reset to a single byte, which stays a valid
            // code in the emptied table.
            if (codes.table_nearly_full()) {
                codes.put(256);
                table.clear();
            }
        }
        codes.put(current);
    }
    return codes.put(257).finish();
}

// Each round sends `byte`, then codes that each name the entry being defined by that very
// code, so every code decodes to one byte more than the one before: about 7.4 MB per round
// from about 5.5 KB.
std::string lzw_bomb(int rounds, char byte) {
    // Each round puts a clear code, the literal, then one code while since_clear_ runs from 1 to
    // 3834, 3834 codes in all. They decode to lengths 2 to 3835, so with the literal one round is
    // 1 + 2 + ... + 3835 = 7,355,530 bytes, the figure used by the bomb tests.
    LzwCodes codes;
    for (int round = 0; round < rounds; ++round) {
        codes.put(256).put(static_cast<unsigned char>(byte));
        while (!codes.table_nearly_full()) codes.put(codes.next_entry());
    }
    return codes.put(257).finish();
}

// Every four bytes become a big-endian number written as five base-85 digits starting at '!'. A
// full zero group becomes 'z', and a short final group of n bytes is zero-padded with only n + 1
// digits kept, so "Ma" gives "9jn". The output has no "<~" start marker.
std::string a85_encode(std::string_view data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, data.size() - i);
        std::uint32_t value = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            value = (value << 8) | (j < n ? static_cast<unsigned char>(data[i + j]) : 0U);
        }
        if (n == 4 && value == 0) {
            out += 'z';
            continue;
        }
        char digits[5];
        for (int j = 4; j >= 0; --j) {
            digits[j] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        out.append(digits, n + 1);
    }
    return out + "~>";
}

// Text with enough variety to take an LZW table through every code width and a reset.
std::string sample_text(std::size_t size) {
    // A fixed-seed linear congruential generator makes the text the same on every run; each step
    // appends one word and one digit, and the result is cut to exactly `size`.
    static constexpr std::string_view words[] = {"stream ", "endobj ", "/Type ", "vorn ",
                                                 "0 R ",    "<< ",     ">> ",    "BT ET "};
    std::string out;
    std::uint32_t state = 12345;
    while (out.size() < size) {
        state = state * 1103515245U + 12345U;
        out += words[(state >> 16) % 8];
        out += static_cast<char>('0' + (state >> 8) % 10);
    }
    out.resize(size);
    return out;
}

// Each value is truncated to a char, so 255 becomes the byte 0xFF.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out += static_cast<char>(value);
    return out;
}

class CappedFilters : public ::testing::Test {
protected:
    void SetUp() override {
        // The flag is cleared because it belongs to the thread and could still be set by an
        // earlier test run on it.
        register_capped_filters();
        clear_decode_ceiling_hit();
    }
};

// `entries` are the stream dictionary entries placed before /Length; `expected` is the full
// decoded output.
struct DecodeCase {
    std::string name;
    std::string entries;
    std::string data;
    std::string expected;
};

std::vector<DecodeCase> decode_cases() {
    // 40000 bytes of text give the LZW cases enough distinct strings to pass through every code
    // width and a table reset.
    const std::string text = sample_text(40000);
    // Predictor 15 with two colors and two columns makes a row of four data bytes after its type
    // byte, with a two-byte pixel for the Sub and Average left neighbour.
    const std::string png_rows = bytes({
        1, 10, 20, 5, 255,  // Sub, two-byte pixels: 10 20 15 19
        2, 1,  2,  3, 4,    // Up: 11 22 18 23
        3, 0,  1,  0, 0,    // Average, rounding down: 5 12 11 17
        9, 7,  7,  7, 7,    // unknown type, passed on undecoded
    });
    const std::string png_decoded =
        bytes({10, 20, 15, 19, 11, 22, 18, 23, 5, 12, 11, 17, 7, 7, 7, 7});
    // Paeth picks up, up-left, left, up, and up on a tie with up-left; the first sum wraps.
    const std::string paeth_rows = bytes({0, 20, 30, 32, 16, 0, 4, 245, 1, 3, 8, 7});
    const std::string paeth_decoded = bytes({20, 30, 32, 16, 0, 9, 21, 24, 24, 7});
    // Traces of some less obvious cases: 16-bit Sub adds the byte two back, so 0 + 1 = 1 and 2 +
    // 255 wraps to 1. The short final Up row {1} is zero-padded to 1 0 0 and adds 1 2 3, giving 2
    // 2 3. 16-bit TIFF adds 0x00FF to 0x0001 for 0x0100, then 0xFFFF + 0x0100 wraps to 0x00FF. Run
    // length count 2 copies the next 3 bytes, 0xFD repeats 'x' 257 − 253 = 4 times, and 0x80 ends
    // the data.
    return {
        {"flate", "/Filter /FlateDecode", zlib(text), text},
        {"flate, abbreviated name", "/Filter /Fl", zlib("abc"), "abc"},
        {"png rows of each type",
         "/Filter /FlateDecode /DecodeParms "
         "<< /Predictor 15 /Colors 2 /Columns 2 >>",
         zlib(png_rows), png_decoded},
        {"png paeth", "/Filter /FlateDecode /DecodeParms << /Predictor 14 /Columns 5 >>",
         zlib(paeth_rows), paeth_decoded},
        {"png 16-bit samples are predicted bytewise",
         "/Filter /FlateDecode /DecodeParms "
         "<< /Predictor 11 /BitsPerComponent 16 /Columns 2 >>",
         zlib(bytes({1, 1, 255, 0, 2})), bytes({1, 255, 1, 1})},
        {"png 1-bit samples use a one-byte pixel",
         "/Filter /FlateDecode /DecodeParms "
         "<< /Predictor 11 /BitsPerComponent 1 /Columns 10 >>",
         zlib(bytes({1, 0x0F, 0x01})), bytes({0x0F, 0x10})},
        {"png short final row is padded",
         "/Filter /FlateDecode /DecodeParms "
         "<< /Predictor 12 /Columns 3 >>",
         zlib(bytes({2, 1, 2, 3, 2, 1})), bytes({1, 2, 3, 2, 2, 3})},
        {"png without columns means one column (qpdf refuses)",
         "/Filter /FlateDecode /DecodeParms "
         "<< /Predictor 12 >>",
         zlib(bytes({2, 5, 2, 1})), bytes({5, 6})},
        {"tiff 8-bit, predictor restarts each row",
         "/Filter /FlateDecode /DecodeParms "
         "<< /Predictor 2 /Colors 3 /Columns 3 >>",
         zlib(bytes({10, 20, 30, 1, 1, 1, 255, 0, 1, 5, 5, 5, 1, 1, 1, 1, 1, 1})),
         bytes({10, 20, 30, 11, 21, 31, 10, 21, 32, 5, 5, 5, 6, 6, 6, 7, 7, 7})},
        {"tiff 16-bit samples carry",
         "/Filter /FlateDecode /DecodeParms "
         "<< /Predictor 2 /BitsPerComponent 16 /Columns 3 >>",
         zlib(bytes({0x00, 0xFF, 0x00, 0x01, 0xFF, 0xFF})),
         bytes({0x00, 0xFF, 0x01, 0x00, 0x00, 0xFF})},
        {"tiff 4-bit samples wrap, padding bits cleared",
         "/Filter /FlateDecode /DecodeParms "
         "<< /Predictor 2 /BitsPerComponent 4 /Columns 3 >>",
         zlib(bytes({0xF2, 0x1A})), bytes({0xF1, 0x20})},
        {"lzw", "/Filter /LZWDecode", lzw_encode(text), text},
        {"lzw without early change", "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>",
         lzw_encode(text, false), text},
        {"lzw code defined by itself", "/Filter /LZWDecode", lzw_encode(std::string(5000, 'a')),
         std::string(5000, 'a')},
        {"lzw with png predictor",
         "/Filter /LZWDecode /DecodeParms "
         "<< /Predictor 14 /Columns 5 >>",
         lzw_encode(paeth_rows), paeth_decoded},
        {"run length", "/Filter /RunLengthDecode", bytes({2, 'a', 'b', 'c', 0xFD, 'x', 0x80}),
         "abcxxxx"},
        {"run length ignores an empty parameter dictionary (qpdf refuses)",
         "/Filter /RunLengthDecode /DecodeParms << >>", bytes({0xFE, 'y', 0x80}), "yyy"},
        {"ascii85 groups and short final groups", "/Filter /ASCII85Decode", "9jqo^Bla~>", "Man is"},
        {"ascii85 short groups", "/Filter /ASCII85Decode", "9jn~>", "Ma"},
        {"ascii85 z, whitespace, no end marker", "/Filter /ASCII85Decode", "z\n9j\tq o\r^ 9`",
         std::string(4, '\0') + "Man M"},
        {"ascii85 data after the end marker is ignored", "/Filter /ASCII85Decode", "9jqo^~>%%%",
         "Man "},
        {"ascii85 long", "/Filter /ASCII85Decode", a85_encode(text), text},
        {"chain with parameters per filter",
         "/Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 14 /Columns 5 >>]",
         a85_encode(zlib(paeth_rows)), paeth_decoded},
        {"chain flate, lzw, run length", "/Filter [/FlateDecode /LZWDecode /RunLengthDecode]",
         zlib(lzw_encode(bytes({0xF0, 'q', 0x80}))), std::string(17, 'q')},
    };
}

// The expected outputs are what qpdf's own decoders produce for the same bytes, except in the
// two cases marked "(qpdf refuses)", where qpdf hands out the raw bytes instead.
TEST_F(CappedFilters, DecodeValidData) {
    // Every case must decode through the capped filters; `filtered` false here would mean qpdf
    // handed out raw bytes.
    for (const auto& c : decode_cases()) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode_stream(c.entries, c.data);
        EXPECT_TRUE(d.ok);
        EXPECT_TRUE(d.filtered);
        EXPECT_EQ(d.data, c.expected);
    }
    EXPECT_FALSE(decode_ceiling_hit());
}

// qpdf reports truncated Flate data as a warning only when its own inflate stage heads the
// decode pipeline; losing it would hide damage from the reader.
TEST_F(CappedFilters, TruncatedFlateStillWarns) {
    // Half of a complete zlib stream: inflate yields some text, then the data ends early.
    const std::string data = zlib(sample_text(5000));
    TinyPdf pdf;
    const int number = pdf.add_stream("/Filter /FlateDecode", data.substr(0, data.size() / 2));
    const std::string file = pdf.build();
    auto qpdf = open_pdf(file);
    // A zero keep size means the sink only counts; a count above zero shows that output came
    // before the truncation.
    CountingSink sink(0);
    bool filtered = false;
    EXPECT_TRUE(qpdf->getObjectByID(number, 0).pipeStreamData(&sink, &filtered, 0,
                                                              qpdf_dl_specialized, false, false));
    EXPECT_GT(sink.count, 0U);
    EXPECT_EQ(qpdf->numWarnings(), 1U);
}

TEST_F(CappedFilters, RunLengthIsDecodedOnlyAsSpecializedCompression) {
    // Count 0xFE repeats 'y' 257 − 254 = 3 times.
    const std::string run = bytes({0xFE, 'y', 0x80});
    // At the generalized level the run-length stream comes back raw and unfiltered while LZW is
    // still decoded, so run length is decoded only at the specialized level.
    const Decoded generalized = decode_stream("/Filter /RunLengthDecode", run, qpdf_dl_generalized);
    EXPECT_TRUE(generalized.ok);
    EXPECT_FALSE(generalized.filtered);
    EXPECT_EQ(generalized.data, run);
    const Decoded lzw = decode_stream("/Filter /LZWDecode", lzw_encode("yyy"), qpdf_dl_generalized);
    EXPECT_TRUE(lzw.filtered);
    EXPECT_EQ(lzw.data, "yyy");
}

// Unusable parameters leave the stream undecoded (raw bytes, not filtered) instead of failing
// or allocating; the predictor row limit is checked at and just past its value.
TEST_F(CappedFilters, RefuseUnusableParameters) {
    struct Case {
        std::string parms;
        bool decoded;
    };
    // The BitsPerComponent 1 cases use eight times as many columns, so their row is the same
    // number of bytes as the plain limit case.
    const std::string limit = std::to_string(kMaxPredictorRowBytes);
    const std::string bit_limit = std::to_string(kMaxPredictorRowBytes * 8);
    // The rejected cases in order: one byte past the limit, one bit past it, a product over the
    // limit, a product that overflows 64 bits, zero columns, negative colors, an unsupported bit
    // depth, a 32-bit TIFF sample, an unknown predictor value, and a real number of columns.
    const Case cases[] = {
        {"<< /Predictor 12 /Columns " + limit + " >>", true},
        {"<< /Predictor 12 /Columns " + std::to_string(kMaxPredictorRowBytes + 1) + " >>", false},
        {"<< /Predictor 12 /BitsPerComponent 1 /Columns " + bit_limit + " >>", true},
        {"<< /Predictor 12 /BitsPerComponent 1 /Columns " +
             std::to_string(kMaxPredictorRowBytes * 8 + 1) + " >>",
         false},
        {"<< /Predictor 12 /Columns 1000000000 /Colors 4 >>", false},
        {"<< /Predictor 12 /Columns 9223372036854775807 /Colors 9223372036854775807 >>", false},
        {"<< /Predictor 12 /Columns 0 >>", false},
        {"<< /Predictor 12 /Columns 3 /Colors -1 >>", false},
        {"<< /Predictor 12 /Columns 3 /BitsPerComponent 3 >>", false},
        {"<< /Predictor 2 /Columns 3 /BitsPerComponent 32 >>", false},
        {"<< /Predictor 3 /Columns 3 >>", false},
        {"<< /Predictor 12 /Columns 3.0 >>", false},
    };
    // One all-zero row at the row limit after its type byte, so the accepted cases decode.
    const std::string data =
        zlib_stream(std::string(1, '\0'), std::string(kMaxPredictorRowBytes / 16, '\0'), 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parms);
        const Decoded d = decode_stream("/Filter /FlateDecode /DecodeParms " + c.parms, data);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.filtered, c.decoded);
        if (c.decoded) {
            EXPECT_EQ(d.size, kMaxPredictorRowBytes);
        } else {
            // A refused decode hands back the stored bytes unchanged, which here is the zlib data
            // itself.
            EXPECT_EQ(d.data, data);
        }
    }
    // An /EarlyChange other than 0 or 1 leaves the stream undecoded.
    const Decoded lzw =
        decode_stream("/Filter /LZWDecode /DecodeParms << /EarlyChange 2 >>", lzw_encode("abc"));
    EXPECT_FALSE(lzw.filtered);
}

struct SizedCase {
    std::string name;
    std::string entries;
    std::string data;
    std::uint64_t decoded_size;
};

// A stage may deliver exactly the ceiling; one byte more stops it. With a predictor the count
// is taken after it: the inflated rows are longer than the output by their type bytes.
TEST_F(CappedFilters, CeilingAtAndJustPastTheDecodedSize) {
    const std::string text = sample_text(30000);
    std::string rows;
    // 1000 rows of an Up type byte and 8 data bytes: 9000 inflated bytes, 8000 after the
    // predictor. For the TIFF case /Columns 9 treats the same 9000 bytes as data, since that
    // predictor has no type bytes.
    for (int i = 0; i < 1000; ++i) rows += bytes({2, 1, 2, 3, 4, 5, 6, 7, 8});
    const SizedCase cases[] = {
        {"flate", "/Filter /FlateDecode", zlib(text), text.size()},
        {"flate with png predictor",
         "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 8 >>", zlib(rows), 8000},
        {"lzw with tiff predictor", "/Filter /LZWDecode /DecodeParms << /Predictor 2 /Columns 9 >>",
         lzw_encode(rows), rows.size()},
        {"run length", "/Filter /RunLengthDecode", bytes({0x81, 'r', 0x81, 's', 0x80}), 256},
        {"ascii85", "/Filter /ASCII85Decode", a85_encode(text), text.size()},
        {"flate of flate", "/Filter [/FlateDecode /FlateDecode]", zlib(zlib(text)), text.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // At exactly the decoded size the decode succeeds and the flag stays clear.
            DecodeCeilingScope scope(c.decoded_size);
            const Decoded d = decode_stream(c.entries, c.data);
            EXPECT_TRUE(d.ok);
            EXPECT_EQ(d.size, c.decoded_size);
            EXPECT_FALSE(decode_ceiling_hit());
        }
        {
            // One byte less fails the decode, stops the output short and sets the flag.
            DecodeCeilingScope scope(c.decoded_size - 1);
            const Decoded d = decode_stream(c.entries, c.data);
            EXPECT_FALSE(d.ok);
            EXPECT_LT(d.size, c.decoded_size);
            EXPECT_TRUE(decode_ceiling_hit());
        }
    }
}

// Small files that would expand to tens of megabytes or more. Each decoder is the stage that
// passes the ceiling in one case; the earlier stages stay at or below it.
TEST_F(CappedFilters, BombsStopAtTheCeiling) {
    const std::uint64_t ceiling = kMiB;
    // Traces: four run-length stages grow {0x81, 0x81} to 128 bytes, then 64 pairs × 128 = 8192,
    // then 512 KiB, then 32 MiB. The LZW case is 16 rounds of 7,355,530 bytes, and 1 Mi 'z'
    // characters decode to 4 MiB.
    const SizedCase cases[] = {
        {"flate of flate", "/Filter [/FlateDecode /FlateDecode]",
         zlib(zlib_repeat(std::string(kMiB, '\0'), 64)), 64 * kMiB},
        {"run length x4",
         "/Filter [/RunLengthDecode /RunLengthDecode /RunLengthDecode "
         "/RunLengthDecode]",
         bytes({0x81, 0x81}), 32 * kMiB},
        {"lzw under flate", "/Filter [/FlateDecode /LZWDecode]", zlib(lzw_bomb(16, 'A')),
         16 * 7'355'530},
        {"ascii85 z under flate", "/Filter [/FlateDecode /ASCII85Decode]",
         zlib_repeat(std::string(1024, 'z'), 1024), 4 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must expand at least a thousandfold, so it is a real bomb and not merely large
        // data.
        EXPECT_GE(c.decoded_size / c.data.size(), 1000U);
        DecodeCeilingScope scope(ceiling);
        TinyPdf pdf;
        const int number = pdf.add_stream(c.entries, c.data);
        const std::string file = pdf.build();

        const Decoded piped = decode_object(file, number);
        EXPECT_FALSE(piped.ok);
        EXPECT_LE(piped.size, ceiling);
        EXPECT_TRUE(decode_ceiling_hit());

        // The flag is cleared so that the next check shows getStreamData set it again on its own.
        clear_decode_ceiling_hit();
        auto qpdf = open_pdf(file);
        // getStreamData reports the stopped decode by throwing QPDFExc rather than returning a
        // flag.
        EXPECT_THROW(qpdf->getObjectByID(number, 0).getStreamData(qpdf_dl_specialized), QPDFExc);
        EXPECT_TRUE(decode_ceiling_hit());
    }
}

// The last stage turns everything into nothing (ASCII85 skips whitespace), so only a limiter
// on the earlier stage's own output can notice that it ran away.
TEST_F(CappedFilters, EveryStageOfAChainHasItsOwnLimit) {
    std::string runs;
    // 16384 pairs of count 0x81 and a space give 16384 × 128 = 2 MiB of spaces.
    for (int i = 0; i < 16384; ++i) runs += bytes({0x81, ' '});
    const SizedCase cases[] = {
        {"flate", "/Filter [/FlateDecode /ASCII85Decode]",
         zlib_repeat(std::string(1024, ' '), 2048), 2 * kMiB},
        {"lzw", "/Filter [/LZWDecode /ASCII85Decode]", lzw_bomb(1, ' '), 7'355'530},
        {"run length", "/Filter [/RunLengthDecode /ASCII85Decode]", runs, 2 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeCeilingScope scope(kMiB);
        const Decoded d = decode_stream(c.entries, c.data);
        EXPECT_FALSE(d.ok);
        // Nothing reaches the sink, because ASCII85 drops every space, so only the earlier stage's
        // own limit can stop these decodes.
        EXPECT_EQ(d.size, 0U);
        EXPECT_TRUE(decode_ceiling_hit());
    }
}

// Object streams are decoded by qpdf itself, into memory, when an object in them is
// first looked up. Past the ceiling that object reads as null.
TEST_F(CappedFilters, ObjectStreamPastTheCeilingHidesItsObjects) {
    struct Case {
        std::string name;
        std::size_t decoded_size;
        std::uint64_t ceiling;
        bool readable;
    };
    const Case cases[] = {
        {"at the ceiling", 4096, 4096, true},
        {"just past", 4096, 4095, false},
        {"bomb", 64 * kMiB, kMiB, false},
    };
    // The member's text padded to one kilobyte, then kilobytes of spaces.
    std::string head = "3 0 << /Marker 42 >>";
    head.resize(1024, ' ');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TinyPdf pdf;
        // Slots 1 and 2 are the catalog and the page tree, so the member is object 3 and the
        // object stream added next is object 4, the number given here.
        const int member = pdf.add_compressed(4, 0);
        pdf.add_stream("/Type /ObjStm /N 1 /First 4 /Filter [/FlateDecode /FlateDecode]",
                       zlib(zlib_stream(head, std::string(1024, ' '), c.decoded_size / 1024 - 1)));
        // The identity encoder and empty filter entries leave the cross-reference stream itself
        // unfiltered, so only the object stream can reach the ceiling.
        const std::string file = pdf.build_with_xref_stream("", [](std::string s) { return s; });

        DecodeCeilingScope scope(c.ceiling);
        auto qpdf = open_pdf(file);
        QPDFObjectHandle found = qpdf->getObjectByID(member, 0);
        EXPECT_EQ(found.isNull(), !c.readable);
        if (c.readable) {
            EXPECT_EQ(found.getKey("/Marker").getIntValue(), 42);
        }
        EXPECT_EQ(decode_ceiling_hit(), !c.readable);
    }
}

// Cross-reference streams are decoded by qpdf while loading; past the ceiling the
// file does not load.
TEST_F(CappedFilters, CrossReferenceStreamPastTheCeilingFailsTheLoad) {
    TinyPdf pdf;
    // Receives the length of the raw entries, which is also the decoded size of the doubly
    // deflated stream.
    std::size_t decoded_size = 0;
    const std::string file = pdf.build_with_xref_stream(
        "/Filter [/FlateDecode /FlateDecode]",
        [](const std::string& entries) { return zlib(zlib(entries)); }, &decoded_size);
    {
        DecodeCeilingScope scope(decoded_size);
        auto qpdf = open_pdf(file);
        EXPECT_TRUE(qpdf->getRoot().isDictionary());
        EXPECT_FALSE(decode_ceiling_hit());
    }
    {
        // One byte under the decoded size makes the load throw, because open_pdf turns recovery
        // off.
        DecodeCeilingScope scope(decoded_size - 1);
        EXPECT_THROW(open_pdf(file), QPDFExc);
        EXPECT_TRUE(decode_ceiling_hit());
    }
    // The same with entries followed by 64 MiB of zeros, which is what a bomb would look like.
    const std::string bomb = pdf.build_with_xref_stream(
        "/Filter [/FlateDecode /FlateDecode]", [](const std::string& entries) {
            return zlib(zlib_stream(entries, std::string(kMiB, '\0'), 64));
        });
    // Under 2 KiB of file for 64 MiB of decoded data.
    EXPECT_LT(bomb.size(), 2048U);
    DecodeCeilingScope scope(kMiB);
    EXPECT_THROW(open_pdf(bomb), QPDFExc);
    EXPECT_TRUE(decode_ceiling_hit());
}

// Damaged data fails the decode without touching the ceiling flag, so the two stay apart.
TEST_F(CappedFilters, MalformedDataFailsCleanly) {
    struct Case {
        std::string name;
        std::string entries;
        std::string data;
    };
    // Trace of the LZW cases: right after a clear no entry exists yet, so 300 is undefined. After
    // 'a', reading the next code defines 258, so 260 lies past it. 3900 literals define 3899
    // entries, which would run past code 4095 with no clear code.
    const Case cases[] = {
        {"not zlib", "/Filter /FlateDecode", "this is not zlib data"},
        {"lzw table code before any entry", "/Filter /LZWDecode",
         LzwCodes().put(256).put(300).put(257).finish()},
        {"lzw code past the next entry", "/Filter /LZWDecode",
         LzwCodes().put(256).put('a').put(260).put(257).finish()},
        {"lzw table full without a clear code", "/Filter /LZWDecode",
         [] {
             LzwCodes codes;
             codes.put(256);
             for (int i = 0; i < 3900; ++i) codes.put('b');
             return codes.put(257).finish();
         }()},
        {"ascii85 character out of range", "/Filter /ASCII85Decode", "9jqo^v~>"},
        {"ascii85 z inside a group", "/Filter /ASCII85Decode", "9jz~>"},
        {"ascii85 broken end marker", "/Filter /ASCII85Decode", "9jqo^~x"},
        {"ascii85 nul byte", "/Filter /ASCII85Decode", std::string("9jqo^\0~>", 8)},
        {"ascii85 start marker", "/Filter /ASCII85Decode", "<~9jqo^~>"},
        {"not zlib, under a predictor",
         "/Filter /FlateDecode /DecodeParms "
         "<< /Predictor 12 /Columns 4 >>",
         "this is not zlib data"},
    };
    // A ceiling is set so that a decode stopped by it would set the flag; the flag staying clear
    // shows each failure came from the data.
    DecodeCeilingScope scope(kMiB);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode_stream(c.entries, c.data);
        EXPECT_FALSE(d.ok);
        EXPECT_FALSE(decode_ceiling_hit());
    }
}

TEST_F(CappedFilters, ScopesNestAndRestore) {
    const std::string bomb = bytes({0x81, 0x81});
    const std::string entries = "/Filter [/RunLengthDecode /RunLengthDecode /RunLengthDecode]";
    ASSERT_EQ(decode_ceiling(), kUnlimited);
    // With no ceiling, three run-length stages grow {0x81, 0x81} to 128, then 8192, then 512 KiB
    // bytes.
    EXPECT_EQ(decode_stream(entries, bomb).size, 512U * 1024);
    {
        DecodeCeilingScope outer(1000);
        EXPECT_FALSE(decode_stream(entries, bomb).ok);
        EXPECT_TRUE(decode_ceiling_hit());
        {
            DecodeCeilingScope inner(kUnlimited);
            // Inside the inner scope the flag reads clear, and after it closes the outer flag
            // reads set again, so each scope keeps its own ceiling and flag.
            EXPECT_FALSE(decode_ceiling_hit());
            EXPECT_TRUE(decode_stream(entries, bomb).ok);
        }
        EXPECT_EQ(decode_ceiling(), 1000U);
        EXPECT_TRUE(decode_ceiling_hit());
        clear_decode_ceiling_hit();
        EXPECT_FALSE(decode_ceiling_hit());
    }
    EXPECT_EQ(decode_ceiling(), kUnlimited);
}

TEST_F(CappedFilters, CeilingAndFlagBelongToTheCallingThread) {
    const std::string bomb = bytes({0x81, 0x81});
    const std::string entries = "/Filter [/RunLengthDecode /RunLengthDecode /RunLengthDecode]";
    DecodeCeilingScope scope(1000);
    EXPECT_FALSE(decode_stream(entries, bomb).ok);
    ASSERT_TRUE(decode_ceiling_hit());

    bool hit_before = true;
    bool hit_after = true;
    Decoded decoded;
    // A new thread starts with no ceiling and a clear flag even though this thread has both.
    std::thread unlimited([&] {
        hit_before = decode_ceiling_hit();
        decoded = decode_stream(entries, bomb);
        hit_after = decode_ceiling_hit();
    });
    unlimited.join();
    EXPECT_FALSE(hit_before);
    EXPECT_TRUE(decoded.ok);
    EXPECT_FALSE(hit_after);
    EXPECT_TRUE(decode_ceiling_hit());

    clear_decode_ceiling_hit();
    std::thread capped([&] {
        // A hit in the other thread leaves this thread's cleared flag untouched.
        DecodeCeilingScope own(10);
        decoded = decode_stream(entries, bomb);
        hit_after = decode_ceiling_hit();
    });
    capped.join();
    EXPECT_FALSE(decoded.ok);
    EXPECT_TRUE(hit_after);
    EXPECT_FALSE(decode_ceiling_hit());
}

}  // namespace
}  // namespace vorn
