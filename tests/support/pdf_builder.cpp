/*
 * Builds PDF files as bytes for tests. Objects, raw bytes, streams, object streams and free
 * entries are stored per revision and turned into bytes only by build(), which computes offsets,
 * cross-reference tables or streams, free-list chains and /Prev links. Because of that, set, free
 * or pack calls made before build() still change the output. Stream data is encoded through Flate,
 * RunLength, LZW or ASCIIHex, and the bomb helpers produce small encodings of very large decoded
 * sizes. start_update closes the current revision, and later puts land in the new one.
 */
#include "support/pdf_builder.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace vorn::testing {
namespace {

constexpr std::string_view default_binary_comment = "%\xE2\xE3\xCF\xD3";
constexpr std::string_view whitespace = " \t\n\r\v\f";

// Returns an empty view when the text is all whitespace; otherwise it keeps everything up to the
// last non-whitespace character.
std::string_view trim_right(std::string_view text) {
    const auto end = text.find_last_not_of(whitespace);
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view trim(std::string_view text) {
    const auto begin = text.find_first_not_of(whitespace);
    return begin == std::string_view::npos ? std::string_view{} : trim_right(text.substr(begin));
}

// Strips every leading slash, so callers may pass names with or without '/'; "//X" becomes "X".
std::string bare_name(std::string_view name) {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    return std::string(name);
}

// Writes two uppercase digits per byte, high nibble first: byte 0x9A becomes "9A".
std::string hex_upper(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

// Joins the non-empty parts with single spaces.
std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const auto part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

// Adds entries before the closing ">>" of a dictionary given as text.
std::string insert_entries(std::string_view dict, std::initializer_list<std::string_view> entries) {
    std::string body(trim_right(dict));
    // Empty or whitespace-only input is treated as an empty dictionary, so the entries still get
    // one.
    if (body.empty()) body = "<< >>";
    if (body.size() < 2 || body.compare(body.size() - 2, 2, ">>") != 0) {
        throw std::invalid_argument("stream dictionary must end with '>>': " + body);
    }
    const std::string extra = join(entries);
    if (extra.empty()) return body;
    // Drops the closing ">>" and any trailing whitespace, then closes again after the extra
    // entries: "<< /A 1 >>" with "/Length 3" becomes "<< /A 1 /Length 3 >>".
    std::string out(trim_right(std::string_view(body).substr(0, body.size() - 2)));
    return out + ' ' + extra + " >>";
}

// The newline before "endstream" belongs to the syntax, not the data; callers size /Length from
// the data alone.
std::string stream_object(std::string_view head, std::string_view dict, std::string_view data) {
    std::string out;
    out.reserve(head.size() + dict.size() + data.size() + 40);
    out.append(head).append(dict).append("\nstream\n");
    out.append(data).append("\nendstream\nendobj\n");
    return out;
}

// Gives the fewest bytes, 1 to 8, that hold value: 0 and 255 need 1, and 256 needs 2.
int byte_width(std::uint64_t value) {
    int width = 1;
    while (width < 8 && (value >> (8 * width)) != 0) ++width;
    return width;
}

// -- run-length ------------------------------------------------------------------------------

// Run-length data is handled as (byte, count) runs so that the bomb helper can encode a
// 100 MiB run without ever holding it in memory.
using Runs = std::vector<std::pair<std::uint8_t, std::uint64_t>>;

// Merges with the last run when the byte matches, so adjacent runs always differ. A zero count
// adds nothing.
void append_run(Runs& runs, std::uint8_t value, std::uint64_t count) {
    if (count == 0) return;
    if (!runs.empty() && runs.back().first == value) {
        runs.back().second += count;
    } else {
        runs.emplace_back(value, count);
    }
}

Runs runs_of(std::string_view data) {
    Runs runs;
    for (const char c : data) append_run(runs, static_cast<std::uint8_t>(c), 1);
    return runs;
}

std::string bytes_of(const Runs& runs) {
    std::string out;
    for (const auto& [value, count] : runs) out.append(count, static_cast<char>(value));
    return out;
}

// Produces RunLengthDecode output, where a length byte n below 128 copies the next n+1 bytes, n
// above 128 repeats the next byte 257-n times, and 128 ends the data. A run of 300 bytes gives two
// full blocks (0x81, byte) of 128 each, then (0xD5, byte) for the remaining 44.
Runs runlength_encode_runs(const Runs& runs) {
    Runs out;
    std::string literal;
    const auto flush_literal = [&] {
        for (std::size_t at = 0; at < literal.size(); at += 128) {
            const auto chunk = std::string_view(literal).substr(at, 128);
            // A chunk of at most 128 pending single bytes gets length byte size-1, in the range 0
            // to 127.
            append_run(out, static_cast<std::uint8_t>(chunk.size() - 1), 1);
            for (const char c : chunk) append_run(out, static_cast<std::uint8_t>(c), 1);
        }
        literal.clear();
    };
    for (const auto& [value, count] : runs) {
        const std::uint64_t full = count / 128;
        const std::uint64_t rest = count % 128;
        // Pending single bytes are written before any repeat output so byte order is kept. A run
        // with no full block and a rest of 1 just joins the pending literal.
        if (full != 0 || rest >= 2) flush_literal();
        if (value == 0x81) {
            // The pair (0x81, 0x81) repeats itself, so a whole layer stays one run.
            append_run(out, 0x81, 2 * full);
        } else {
            for (std::uint64_t i = 0; i < full; ++i) {
                append_run(out, 0x81, 1);
                append_run(out, value, 1);
            }
        }
        if (rest >= 2) {
            // Maps rest 2 to length byte 255 and rest 127 to length byte 130.
            append_run(out, static_cast<std::uint8_t>(257 - rest), 1);
            append_run(out, value, 1);
        } else if (rest == 1) {
            literal += static_cast<char>(value);
        }
    }
    flush_literal();
    // 0x80 is the end-of-data marker.
    append_run(out, 0x80, 1);
    return out;
}

// -- LZW -----------------------------------------------------------------------------------------

constexpr unsigned lzw_clear = 256;
// Codes 256 and 257 are reserved for clear and end of data, so string codes start at 258.
constexpr unsigned lzw_eod = 257;
constexpr unsigned lzw_first = 258;
// Reset one entry early, as common writers do, so no decoder ever sees a full table.
constexpr unsigned lzw_reset_at = 4094;

// With EarlyChange 1 the decoder widens one code before its table needs it; seen from the
// encoder, which is one entry ahead, a code is written wide enough to hold `next_code`.
int lzw_width(unsigned next_code) {
    int width = 9;
    while (width < 12 && (next_code >> width) != 0) ++width;
    return width;
}

// Packs codes most significant bit first. Each write shifts the code into the accumulator, emits
// whole bytes from the top and masks off what was sent. Between calls acc_ holds fewer than 8
// bits, so a 12-bit code never overflows it.
class BitWriter {
public:
    void write(unsigned code, int width) {
        acc_ = (acc_ << width) | code;
        bits_ += width;
        while (bits_ >= 8) {
            bits_ -= 8;
            out_ += static_cast<char>((acc_ >> bits_) & 0xFF);
        }
        acc_ &= (std::uint64_t{1} << bits_) - 1;
    }
    std::string finish() {
        // The last partial byte is padded with zero bits on the right.
        if (bits_ != 0) out_ += static_cast<char>((acc_ << (8 - bits_)) & 0xFF);
        acc_ = 0;
        bits_ = 0;
        return std::move(out_);
    }

private:
    std::string out_;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
};

// -- flate ---------------------------------------------------------------------------------------

// Deflates `total` zero bytes fed in 1 MiB pieces and then finishes, exactly as the Python twin
// does, so both write identical bytes.
std::string deflate_zeros(std::uint64_t total, int level) {
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK) throw std::runtime_error("deflateInit failed");
    const std::string zeros(mib, '\0');
    std::string out;
    std::array<unsigned char, 1 << 16> buffer{};
    // Feeds size bytes from the zero buffer and drains output through a 64 KiB buffer until all
    // input is taken. With Z_FINISH it keeps draining until deflate reports Z_STREAM_END.
    const auto run = [&](uInt size, int flush) {
        // zlib's interface takes non-const input but never writes through it.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = size;
        int rc = Z_OK;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            rc = deflate(&stream, flush);
            out.append(reinterpret_cast<const char*>(buffer.data()),
                       buffer.size() - stream.avail_out);
        } while (stream.avail_in != 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    };
    // Input is offered in pieces no larger than mib, so a total beyond uInt's range still works
    // and the zero buffer stays small.
    for (std::uint64_t left = total; left != 0;) {
        const auto take = static_cast<uInt>(std::min<std::uint64_t>(left, mib));
        run(take, Z_NO_FLUSH);
        left -= take;
    }
    run(0, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

}  // namespace

// -- strings and filters -------------------------------------------------------------------------

std::string pdf_string(std::string_view utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string out = "(";
        for (const char c : utf8) {
            if (c == '(' || c == ')' || c == '\\') {
                out += '\\';
                out += c;
            } else if (c >= 0x20 && c < 0x7F) {
                out += c;
            } else {
                const auto code = static_cast<unsigned char>(c);
                out += '\\';
                out += static_cast<char>('0' + (code >> 6));
                out += static_cast<char>('0' + ((code >> 3) & 7));
                out += static_cast<char>('0' + (code & 7));
            }
        }
        return out + ")";
    }
    std::string utf16 = "\xFE\xFF";
    const auto unit = [&](unsigned value) {
        utf16 += static_cast<char>(value >> 8);
        utf16 += static_cast<char>(value & 0xFF);
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone picks the sequence length: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four. A sequence cut off at the end of input uses only the
        // bytes present.
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // 0x3F >> extra keeps the payload bits of the lead byte: 0x1F for two-byte, 0x0F for
        // three-byte and 0x07 for four-byte sequences.
        unsigned code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += static_cast<std::size_t>(extra) + 1;
        // Code points above the Basic Multilingual Plane become a surrogate pair. For 0x1F600,
        // subtracting 0x10000 leaves 0xF600, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 =
        // 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
    }
    return "<" + hex_upper(utf16) + ">";
}

// An empty list gives an empty string, which join and insert_entries skip. One filter gives a bare
// name, and several give an array in the given order.
std::string filter_entry(const Filters& filters) {
    if (filters.empty()) return "";
    if (filters.size() == 1) return "/Filter /" + bare_name(filters.front());
    std::string out = "/Filter [";
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (i != 0) out += ' ';
        out += '/' + bare_name(filters[i]);
    }
    return out + "]";
}

// -- encoders ------------------------------------------------------------------------------------

std::string flate_encode(std::string_view data, int level) {
    // compressBound sizes the buffer for a single compress2 call, which writes the size actually
    // used back into size.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(data.data()),
                             static_cast<uLong>(data.size()), level);
    if (rc != Z_OK) throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

std::string runlength_encode(std::string_view data) {
    return bytes_of(runlength_encode_runs(runs_of(data)));
}

// Greedy LZW: word holds the code of the longest string already in the table. Each byte either
// extends that string or causes the word to be written and the extended string to be added as
// next_code.
std::string lzw_encode(std::string_view data) {
    BitWriter out;
    out.write(lzw_clear, 9);
    // Keyed by (code of the current string, next byte): the greedy encoder's string table.
    std::unordered_map<std::uint32_t, unsigned> table;
    unsigned next_code = lzw_first;
    std::optional<unsigned> word;
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        if (!word) {
            word = byte;
            continue;
        }
        // Codes never exceed 12 bits, so the code shifted left by 8 and joined with the byte forms
        // a unique key.
        const std::uint32_t key = (*word << 8) | byte;
        if (const auto found = table.find(key); found != table.end()) {
            word = found->second;
            continue;
        }
        // The width comes from next_code before the new entry is counted, matching the
        // early-change rule above.
        out.write(*word, lzw_width(next_code));
        table.emplace(key, next_code);
        ++next_code;
        // At 4094 a clear code is written at 12 bits, and both the table and the code counter
        // restart.
        if (next_code == lzw_reset_at) {
            out.write(lzw_clear, lzw_width(next_code));
            table.clear();
            next_code = lzw_first;
        }
        word = byte;
    }
    if (word) out.write(*word, lzw_width(next_code));
    // End of data is sized for next_code + 1 because the decoder adds one more entry after reading
    // the final data code.
    out.write(lzw_eod, lzw_width(next_code + 1));
    return out.finish();
}

// On a run the greedy encoder emits strings of length 1, 2, 3, ... and the string of length
// k >= 2 always gets code 256 + k, so the code sequence follows from arithmetic alone.
std::string lzw_encode_run(std::uint8_t value, std::uint64_t count) {
    BitWriter out;
    out.write(lzw_clear, 9);
    unsigned next_code = lzw_first;
    unsigned length = 1;
    std::uint64_t remaining = count;
    // A string of length 1 is the byte itself, and a string of length n of 2 or more is code
    // 256+n, so length 2 is 258, the first free code.
    const auto code_for = [&](std::uint64_t n) {
        return n == 1 ? unsigned{value} : static_cast<unsigned>(256 + n);
    };
    while (remaining != 0) {
        // A shorter final piece is always already defined, because after emitting length L the
        // table holds strings up to length L+1. Count 7 gives codes v, 258 and 259 for 1+2+3
        // bytes, then v for the last byte.
        if (remaining <= length) {
            out.write(code_for(remaining), lzw_width(next_code));
            break;
        }
        out.write(code_for(length), lzw_width(next_code));
        remaining -= length;
        ++next_code;
        ++length;
        // After a clear the table is empty again, so lengths restart at 1.
        if (next_code == lzw_reset_at) {
            out.write(lzw_clear, lzw_width(next_code));
            next_code = lzw_first;
            length = 1;
        }
    }
    out.write(lzw_eod, lzw_width(next_code + 1));
    return out.finish();
}

// '>' is the end-of-data marker for ASCIIHexDecode.
std::string ascii_hex_encode(std::string_view data) { return hex_upper(data) + ">"; }

// Filters are listed in decoding order, so encoding applies them last to first: [ASCIIHexDecode
// FlateDecode] deflates the data and then hex-encodes the result.
std::string encode(std::string_view data, const Filters& filters) {
    std::string out(data);
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
        const std::string name = bare_name(*it);
        if (name == "FlateDecode") {
            out = flate_encode(out);
        } else if (name == "RunLengthDecode") {
            out = runlength_encode(out);
        } else if (name == "LZWDecode") {
            out = lzw_encode(out);
        } else if (name == "ASCIIHexDecode") {
            out = ascii_hex_encode(out);
        } else {
            throw std::invalid_argument("no encoder for filter " + name +
                                        "; put raw data and the /Filter entry in yourself");
        }
    }
    return out;
}

// -- bombs ---------------------------------------------------------------------------------------

EncodedStream flate_bomb(std::uint64_t decoded_size, int rounds) {
    // The first round deflates decoded_size zeros without ever holding them in memory. Each
    // further round deflates the previous output again, and FlateDecode appears once per round.
    if (rounds < 1) throw std::invalid_argument("rounds must be at least 1");
    std::string data = deflate_zeros(decoded_size, 9);
    for (int i = 1; i < rounds; ++i) data = flate_encode(data, 9);
    return {std::move(data), Filters(static_cast<std::size_t>(rounds), "FlateDecode"),
            decoded_size};
}

// Starts from a single run of decoded_size bytes of 0x81. Each layer turns a long 0x81 run into
// another 0x81 run about 64 times shorter plus a few bytes, so every layer stays a handful of runs
// in memory.
EncodedStream runlength_bomb(std::uint64_t decoded_size, int layers) {
    if (layers < 1) throw std::invalid_argument("layers must be at least 1");
    Runs runs;
    append_run(runs, 0x81, decoded_size);
    for (int i = 0; i < layers; ++i) runs = runlength_encode_runs(runs);
    return {bytes_of(runs), Filters(static_cast<std::size_t>(layers), "RunLengthDecode"),
            decoded_size};
}

EncodedStream lzw_bomb(std::uint64_t decoded_size, std::uint8_t value) {
    // Uses a single LZWDecode filter over a code sequence derived arithmetically, so the decoded
    // bytes are never built.
    return {lzw_encode_run(value, decoded_size), {"LZWDecode"}, decoded_size};
}

// -- builder -------------------------------------------------------------------------------------

PdfBuilder::PdfBuilder(std::string version, XrefKind xref)
    : version_(std::move(version)), binary_comment_(std::string(default_binary_comment)) {
    // The builder starts with one revision using the requested cross-reference kind.
    revisions_.push_back(Revision{.xref = xref});
}

void PdfBuilder::set_binary_comment(std::optional<std::string> line) {
    // nullopt leaves the comment line after the header out entirely.
    binary_comment_ = std::move(line);
}

// When counted_in_offsets is false, build subtracts the prefix length from every cross-reference
// offset, startxref and /Prev, so they count from the header. offsets_ still records raw positions
// in the output.
void PdfBuilder::set_prefix(std::string bytes, bool counted_in_offsets) {
    prefix_ = std::move(bytes);
    prefix_counted_ = counted_in_offsets;
}

void PdfBuilder::set_suffix(std::string bytes) { suffix_ = std::move(bytes); }

// Hands out the next unused number without creating an entry; put moves next_ past any number set
// directly.
int PdfBuilder::reserve() { return next_++; }

// Replacing an entry keeps its container link, so an object-stream member stays packed. Replacing
// an object stream that still has members is refused.
void PdfBuilder::put(int number, Entry entry) {
    if (number < 1) throw std::invalid_argument("object numbers start at 1");
    auto& entries = current().entries;
    if (const auto old = entries.find(number); old != entries.end()) {
        if (old->second.kind == EntryKind::ObjectStream && !old->second.members.empty()) {
            throw std::invalid_argument("object is an object stream with members");
        }
        entry.container = old->second.container;
    }
    entries[number] = std::move(entry);
    next_ = std::max(next_, number + 1);
}

int PdfBuilder::add(std::string_view text) {
    const int number = reserve();
    set(number, text);
    return number;
}

void PdfBuilder::set(int number, std::string_view text, int gen) {
    // The body is trimmed of surrounding whitespace; serialise adds the obj and endobj lines.
    put(number, Entry{.kind = EntryKind::Object, .gen = gen, .body = std::string(trim(text))});
}

void PdfBuilder::set_raw(int number, std::string_view bytes, int gen) {
    // Raw bytes are written exactly as given, so the caller supplies any object header and endobj.
    put(number, Entry{.kind = EntryKind::Raw, .gen = gen, .body = std::string(bytes)});
}

int PdfBuilder::add_stream(std::string_view dict, std::string_view data,
                           const StreamOptions& options) {
    const int number = reserve();
    set_stream(number, dict, data, options);
    return number;
}

int PdfBuilder::add_stream(std::string_view dict, const EncodedStream& stream,
                           const StreamOptions& options) {
    const int number = reserve();
    set_stream(number, dict, stream, options);
    return number;
}

void PdfBuilder::set_stream(int number, std::string_view dict, std::string_view data,
                            const StreamOptions& options) {
    // Plain data is encoded through options.filters at the time of this call, not at build.
    store_stream(number, dict, options.filters, encode(data, options.filters), options);
}

void PdfBuilder::set_stream(int number, std::string_view dict, const EncodedStream& stream,
                            const StreamOptions& options) {
    // Encoded data already names its filters, so extra filters are refused.
    if (!options.filters.empty()) {
        throw std::invalid_argument("an EncodedStream carries its own filters");
    }
    store_stream(number, dict, stream.filters, stream.data, options);
}

void PdfBuilder::store_stream(int number, std::string_view dict, const Filters& filters,
                              std::string payload, const StreamOptions& options) {
    // /Length is the payload size unless options.length gives text, which is written verbatim.
    const std::string length = "/Length " + options.length.value_or(std::to_string(payload.size()));
    put(number, Entry{.kind = EntryKind::Stream,
                      .gen = options.gen,
                      .body = insert_entries(dict, {filter_entry(filters), length}),
                      .data = std::move(payload)});
}

// Without an explicit gen, the newest revision holding the number decides. A free entry keeps its
// generation, a live entry gets gen+1, and a number never seen gets 1.
void PdfBuilder::free(int number, std::optional<int> gen) {
    if (!gen) {
        gen = 1;
        for (auto it = revisions_.rbegin(); it != revisions_.rend(); ++it) {
            const auto old = it->entries.find(number);
            if (old == it->entries.end()) continue;
            const bool was_free = old->second.kind == EntryKind::Free;
            gen = was_free ? old->second.gen : old->second.gen + 1;
            break;
        }
    }
    put(number, Entry{.kind = EntryKind::Free, .gen = *gen});
}

// Members must be plain generation-0 objects of the current revision and not yet packed. The
// stream number is reserved after them, and each member records it as its container so build lists
// the member as a type 2 row.
int PdfBuilder::pack_object_stream(const std::vector<int>& numbers,
                                   const ObjectStreamOptions& options) {
    auto& entries = current().entries;
    for (const int number : numbers) {
        const auto found = entries.find(number);
        if (found == entries.end() || found->second.kind != EntryKind::Object ||
            found->second.gen != 0) {
            throw std::invalid_argument("object " + std::to_string(number) +
                                        " is not a plain generation-0 object of the current "
                                        "revision");
        }
        if (found->second.container) {
            throw std::invalid_argument("object " + std::to_string(number) +
                                        " is already in an object stream");
        }
    }
    const int stream_number = reserve();
    put(stream_number,
        Entry{.kind = EntryKind::ObjectStream, .members = numbers, .object_stream = options});
    for (const int number : numbers) entries[number].container = stream_number;
    return stream_number;
}

TrailerFields& PdfBuilder::trailer() { return current().trailer; }

void PdfBuilder::replace_xref_section(std::string bytes) {
    current().xref_section = std::move(bytes);
}

void PdfBuilder::replace_tail(std::string bytes) { current().tail = std::move(bytes); }

void PdfBuilder::override_startxref(std::uint64_t offset) { current().startxref = offset; }

void PdfBuilder::start_update(XrefKind xref) {
    // build numbers only the last revision's cross-reference stream from next_, so a closing
    // revision that uses a stream reserves its number now.
    if (uses_stream(revisions_.size() - 1)) current().xref_stream_number = reserve();
    TrailerFields trailer = current().trailer;
    // The new revision copies the trailer without /Size and /Prev so build recomputes both.
    trailer.size.reset();
    trailer.prev.reset();
    revisions_.push_back(Revision{.xref = xref, .trailer = std::move(trailer)});
}

// Needs a fresh builder because it fixes 1 as the catalog and 2 as the page tree and then sets
// next_ to 3. Each page reserves its own object and then its content stream, so one page gives
// objects 3 and 4.
MinimalDocument PdfBuilder::minimal_document(const MinimalOptions& options) {
    if (next_ != 1 || revisions_.size() != 1) {
        throw std::invalid_argument("minimal_document needs an empty builder");
    }
    // A negative page count is treated as zero.
    const auto pages = static_cast<std::size_t>(std::max(options.pages, 0));
    // A single content entry is shared by every page; any other count must equal the number of
    // pages.
    if (options.contents.size() != 1 && options.contents.size() != pages) {
        throw std::invalid_argument("need one content stream, or one per page");
    }
    MinimalDocument doc;
    next_ = 3;
    std::string kids;
    for (std::size_t i = 0; i < pages; ++i) {
        const int page = reserve();
        const auto& content =
            options.contents.size() == 1 ? options.contents[0] : options.contents[i];
        const int stream = add_stream("<< >>", content, {.filters = options.content_filters});
        const std::string refs =
            "/Resources " + options.resources + " /Contents " + std::to_string(stream) + " 0 R";
        set(page, join({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]", refs,
                        options.page_extra, ">>"}));
        doc.page_objects.push_back(page);
        doc.contents.push_back(stream);
        kids += (kids.empty() ? "" : " ") + std::to_string(page) + " 0 R";
    }
    set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    std::string metadata_ref;
    if (options.metadata) {
        doc.metadata = add_stream("<< /Type /Metadata /Subtype /XML >>", *options.metadata);
        metadata_ref = "/Metadata " + std::to_string(*doc.metadata) + " 0 R";
    }
    set(1, join({"<< /Type /Catalog /Pages 2 0 R", metadata_ref, options.catalog_extra, ">>"}));
    if (options.info) {
        std::string dict = "<<";
        for (const auto& [key, value] : *options.info) {
            // Info values are written as given, so callers pass PDF syntax such as a pdf_string
            // result.
            dict += " /" + bare_name(key) + " " + value;
        }
        doc.info = add(dict + " >>");
        trailer().info = doc.info;
    }
    return doc;
}

// An explicit Table or Stream setting decides, but a Table revision that holds object streams is
// refused. Auto picks a stream when this revision has object streams or when the revision before
// it used one.
bool PdfBuilder::uses_stream(std::size_t index) const {
    const Revision& revision = revisions_[index];
    const bool has_object_streams =
        std::any_of(revision.entries.begin(), revision.entries.end(),
                    [](const auto& e) { return e.second.kind == EntryKind::ObjectStream; });
    if (revision.xref == XrefKind::Table && has_object_streams) {
        throw std::invalid_argument("object streams need a cross-reference stream");
    }
    if (revision.xref != XrefKind::Auto) return revision.xref == XrefKind::Stream;
    return has_object_streams || (index > 0 && uses_stream(index - 1));
}

std::string PdfBuilder::serialise(int number, const Entry& entry, const Revision& revision) const {
    const std::string head = std::to_string(number) + " " + std::to_string(entry.gen) + " obj\n";
    switch (entry.kind) {
        case EntryKind::Object:
            return head + entry.body + "\nendobj\n";
        case EntryKind::Raw:
            return entry.body;
        case EntryKind::Stream:
            return stream_object(head, entry.body, entry.data);
        // build skips free entries before calling serialise, so only object streams reach the code
        // below.
        case EntryKind::Free:
        case EntryKind::ObjectStream:
            break;
    }
    // Object stream: the members as they stand at build time.
    std::string index;
    std::string bodies;
    for (const int member_number : entry.members) {
        const Entry& member = revision.entries.at(member_number);
        if (member.kind != EntryKind::Object || member.gen != 0) {
            throw std::invalid_argument("object stream member " + std::to_string(member_number) +
                                        " is no longer a plain generation-0 object");
        }
        if (!index.empty()) index += ' ';
        // Each pair gives a member's number and its offset from /First: bodies of 9 and 12 bytes
        // give offsets 0 and 10, counting the newline after each body.
        index += std::to_string(member_number) + " " + std::to_string(bodies.size());
        bodies += member.body + "\n";
    }
    index += "\n";
    std::string decoded = index + bodies;
    // Padding spaces follow the bodies and are encoded along with them.
    decoded.append(entry.object_stream.padding, ' ');
    const Filters& filters = entry.object_stream.filters;
    const std::string payload = encode(decoded, filters);
    // /First is the index length including its newline, so the first body starts right after it.
    const std::string dict =
        insert_entries("<< /Type /ObjStm /N " + std::to_string(entry.members.size()) + " /First " +
                           std::to_string(index.size()) + " >>",
                       {entry.object_stream.extra, filter_entry(filters),
                        "/Length " + std::to_string(payload.size())});
    return stream_object(head, dict, payload);
}

namespace {

// One cross-reference row: type, second field (offset, next free or container) and third field
// (generation or index).
struct Row {
    int type = 0;
    std::uint64_t value = 0;
    std::uint64_t third = 0;
};

using Sections = std::vector<std::pair<int, int>>;

// A first revision covers 0 .. size-1 in one section; an update lists what it changed.
Sections sections_of(const std::map<int, Row>& rows, bool full, int size) {
    if (full) return {{0, size}};
    Sections sections;
    for (const auto& [number, row] : rows) {
        // Consecutive numbers extend the open section: rows 3, 4, 5 and 9 give sections (3,3) and
        // (9,1).
        if (!sections.empty() && sections.back().first + sections.back().second == number) {
            ++sections.back().second;
        } else {
            sections.emplace_back(number, 1);
        }
    }
    return sections;
}

// A number with no row reads as type 0 with zero fields.
Row row_at(const std::map<int, Row>& rows, int number) {
    const auto found = rows.find(number);
    return found == rows.end() ? Row{} : found->second;
}

// Left-pads with zeros to at least digits characters; longer values are kept whole.
std::string padded(std::uint64_t value, int digits) {
    std::string text = std::to_string(value);
    if (text.size() < static_cast<std::size_t>(digits)) {
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    }
    return text;
}

// Each row is 20 bytes: a 10-digit value, a space, a 5-digit third field, a space, the type letter
// and CR LF.
std::string xref_table(const std::map<int, Row>& rows, bool full, int size) {
    std::string out = "xref\n";
    for (const auto& [start, count] : sections_of(rows, full, size)) {
        out += std::to_string(start) + " " + std::to_string(count) + "\n";
        for (int number = start; number < start + count; ++number) {
            const Row row = row_at(rows, number);
            out += padded(row.value, 10) + " " + padded(row.third, 5) +
                   (row.type == 1 ? " n\r\n" : " f\r\n");
        }
    }
    return out;
}

// Big-endian fields whose widths fit the largest value in each column, with the type always one
// byte. A largest offset of 70000 makes the second field 3 bytes.
std::string xref_stream(int number, const std::map<int, Row>& rows, bool full, int size,
                        std::string_view trailer_entries) {
    const Sections sections = sections_of(rows, full, size);
    std::vector<Row> values;
    for (const auto& [start, count] : sections) {
        for (int n = start; n < start + count; ++n) values.push_back(row_at(rows, n));
    }
    std::uint64_t max_value = 0;
    std::uint64_t max_third = 0;
    for (const Row& row : values) {
        max_value = std::max(max_value, row.value);
        max_third = std::max(max_third, row.third);
    }
    const int w2 = byte_width(max_value);
    const int w3 = byte_width(max_third);
    std::string data;
    const auto put_field = [&](std::uint64_t value, int width) {
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
            data += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    for (const Row& row : values) {
        data += static_cast<char>(row.type);
        put_field(row.value, w2);
        put_field(row.third, w3);
    }
    std::string index;
    // /Index repeats the sections so a reader can map rows back to object numbers.
    for (const auto& [start, count] : sections) {
        if (!index.empty()) index += ' ';
        index += std::to_string(start) + " " + std::to_string(count);
    }
    const std::string dict = "<< /Type /XRef /Size " + std::to_string(size) + " /W [1 " +
                             std::to_string(w2) + " " + std::to_string(w3) + "] /Index [" + index +
                             "]" + std::string(trailer_entries) + " /Length " +
                             std::to_string(data.size()) + " >>";
    return stream_object(std::to_string(number) + " 0 obj\n", dict, data);
}

// Every entry starts with a space so the result can follow /Size directly. An explicit
// trailer.prev wins over the offset build passes in.
std::string trailer_entries(const TrailerFields& trailer, std::optional<std::uint64_t> prev) {
    std::string out;
    if (trailer.root) out += " /Root " + std::to_string(*trailer.root) + " 0 R";
    if (trailer.info) out += " /Info " + std::to_string(*trailer.info) + " 0 R";
    if (trailer.ids) {
        out += " /ID [<" + hex_upper(trailer.ids->first) + "> <" + hex_upper(trailer.ids->second) +
               ">]";
    }
    if (!trailer.encrypt.empty()) out += " /Encrypt " + trailer.encrypt;
    if (trailer.prev) prev = trailer.prev;
    if (prev) out += " /Prev " + std::to_string(*prev);
    if (!trailer.extra.empty()) out += " " + trailer.extra;
    return out;
}

}  // namespace

std::string PdfBuilder::build() {
    std::string out = prefix_;
    // Offsets are taken from the real output length, then reduced by shift when the prefix is not
    // counted.
    const std::uint64_t shift = prefix_counted_ ? 0 : prefix_.size();
    out += "%PDF-" + version_ + "\n";
    if (binary_comment_) out += *binary_comment_ + "\n";

    // The maps are cleared so calling build again does not keep stale offsets.
    offsets_.clear();
    xref_offsets_.clear();
    std::optional<std::uint64_t> prev;
    int highest = 0;
    for (std::size_t index = 0; index < revisions_.size(); ++index) {
        const Revision& revision = revisions_[index];
        const bool first = index == 0;
        const bool last = index + 1 == revisions_.size();
        const bool stream_kind = uses_stream(index);

        std::map<int, Row> rows;
        for (const auto& [number, entry] : revision.entries) {
            highest = std::max(highest, number);
            // Free entries and object-stream members get no bytes of their own. Members become
            // type 2 rows below, once every container has been written.
            if (entry.kind == EntryKind::Free || entry.container) continue;
            offsets_[number] = out.size();
            rows[number] = {1, out.size() - shift, static_cast<std::uint64_t>(entry.gen)};
            out += serialise(number, entry, revision);
        }
        for (const auto& [number, entry] : revision.entries) {
            if (!entry.container) continue;
            const auto& members = revision.entries.at(*entry.container).members;
            // The index is the member's position in its container's member list, matching the
            // order serialise writes.
            const auto position = std::find(members.begin(), members.end(), number);
            rows[number] = {2, static_cast<std::uint64_t>(*entry.container),
                            static_cast<std::uint64_t>(position - members.begin())};
        }

        // A replaced tail replaces the generated cross-reference data and trailer for this
        // revision.
        if (revision.tail) {
            // A later /Prev points where the tail starts, in case it holds an xref.
            xref_offsets_.push_back(out.size());
            prev = out.size() - shift;
            out += *revision.tail;
            continue;
        }

        std::optional<int> xref_number;
        if (stream_kind) {
            // The last revision numbers its stream next_, one past everything reserved; earlier
            // revisions use the number start_update reserved.
            xref_number = last ? next_ : revision.xref_stream_number.value();
            highest = std::max(highest, *xref_number);
        }
        // Size defaults to one past the highest number seen in this or any earlier revision,
        // including the cross-reference stream.
        const int size = revision.trailer.size.value_or(highest + 1);

        std::map<int, int> frees;  // number -> generation
        for (const auto& [number, entry] : revision.entries) {
            if (entry.kind == EntryKind::Free) frees[number] = entry.gen;
        }
        // In the first revision every unused number below size joins the free list with generation
        // 0, so the single full section is complete.
        if (first) {
            for (int number = 1; number < size; ++number) {
                if (!rows.contains(number) && !frees.contains(number) && number != xref_number) {
                    frees[number] = 0;
                }
            }
        }
        // Object 0 heads a chain through the free numbers in ascending order, with generation
        // 65535, and the last free number points back to 0. With frees 4 and 7, row 0 points to 4,
        // 4 points to 7 and 7 points to 0. Updates with no frees leave object 0 out.
        if (first || !frees.empty()) {
            std::vector<int> chain = {0};
            for (const auto& [number, gen] : frees) chain.push_back(number);
            for (std::size_t i = 0; i < chain.size(); ++i) {
                const int following = i + 1 < chain.size() ? chain[i + 1] : 0;
                const int gen = chain[i] == 0 ? 65535 : frees[chain[i]];
                rows[chain[i]] = {0, static_cast<std::uint64_t>(following),
                                  static_cast<std::uint64_t>(gen)};
            }
        }

        const std::uint64_t xref_offset = out.size();
        xref_offsets_.push_back(xref_offset);
        const std::string entries = trailer_entries(revision.trailer, prev);
        // A replaced section is written verbatim, and startxref still points at its start.
        if (revision.xref_section) {
            out += *revision.xref_section;
        } else if (!stream_kind) {
            out += xref_table(rows, first, size);
            out += "trailer\n<< /Size " + std::to_string(size) + entries + " >>\n";
        } else {
            offsets_[*xref_number] = xref_offset;
            // The stream's own row is added just before writing, pointing at its own offset.
            rows[*xref_number] = {1, xref_offset - shift, 0};
            out += xref_stream(*xref_number, rows, first, size, entries);
        }
        // override_startxref changes only this pointer; the next revision's /Prev still uses the
        // real offset.
        const std::uint64_t startxref = revision.startxref.value_or(xref_offset - shift);
        out += "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
        prev = xref_offset - shift;
    }
    out += suffix_;
    return out;
}

// Truncates and writes in binary mode so newline translation cannot change the bytes. A failed
// open or write both show up as one runtime_error after the write.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vorn::testing
