#pragma once

// Builds small PDF files for tests from object source text.
//
// A test states each object as the text a producer would write; the builder owns the parts
// that are tedious and easy to get wrong by hand: byte offsets, stream lengths,
// cross-reference sections, trailers and incremental revisions. Deliberately damaged files are
// made through the raw hooks (prefix, suffix, raw objects, replaced xref sections, an
// overridden startxref) rather than by editing finished bytes, so every offset the builder did
// not break stays right.
//
// The stream encoders and the decompression-bomb helpers live here too, because safety tests
// need stream data that is tiny on disk and huge once decoded. The Python twin in
// tests/python/pdf_builder.py follows the same design and, given the same calls, writes the
// same bytes.
//
// Misuse (an unknown filter, packing a stream into an object stream, ...) throws
// std::invalid_argument: it is a bug in the test, not a condition to handle.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::testing {

inline constexpr std::uint64_t mib = 1024 * 1024;

// Filter names without the leading slash, in decoding order: {"ASCIIHexDecode", "FlateDecode"}.
using Filters = std::vector<std::string>;

// A PDF string token: ASCII stays a readable literal, other UTF-8 text becomes UTF-16BE with a
// byte order mark.
std::string pdf_string(std::string_view utf8);

// The /Filter entry for `filters`, or "" for none.
std::string filter_entry(const Filters& filters);

std::string flate_encode(std::string_view data, int level = 6);
std::string runlength_encode(std::string_view data);
// 9 to 12 bit codes, EarlyChange 1, a clear code restarts a full table.
std::string lzw_encode(std::string_view data);
// Same codes as lzw_encode on `count` copies of `value`, without materialising the run.
std::string lzw_encode_run(std::uint8_t value, std::uint64_t count);
std::string ascii_hex_encode(std::string_view data);
// Encodes `data` so that applying `filters` in order decodes it again.
std::string encode(std::string_view data, const Filters& filters);

// Stream data that is already encoded, with the filters that decode it.
struct EncodedStream {
    std::string data{};
    Filters filters{};
    std::uint64_t decoded_size = 0;
};

// Zeros deflated `rounds` times; with the defaults about 230 bytes inflate to 100 MiB.
EncodedStream flate_bomb(std::uint64_t decoded_size = 100 * mib, int rounds = 3);
// A run of 0x81 bytes run-length encoded `layers` times; every layer shrinks it 64-fold.
EncodedStream runlength_bomb(std::uint64_t decoded_size = 100 * mib, int layers = 4);
// A long run of one byte, LZW encoded: roughly 1:1400.
EncodedStream lzw_bomb(std::uint64_t decoded_size = 100 * mib, std::uint8_t value = 0);

// Every member of the option records has an initializer, even an empty one, so that designated
// initialisation naming only some of them stays free of g++ 12's missing-initializer warning.

// Auto writes a table unless the revision holds object streams or follows a revision that
// used a stream.
enum class XrefKind : std::uint8_t { Auto, Table, Stream };

struct StreamOptions {
    Filters filters{};                    // the data given is decoded; it is encoded with these
    std::optional<std::string> length{};  // overrides /Length, e.g. "5" or "9 0 R"
    int gen = 0;
};

struct ObjectStreamOptions {
    Filters filters = {"FlateDecode"};
    std::string extra{};        // more dictionary entries, e.g. "/Extends 12 0 R"
    std::uint64_t padding = 0;  // spaces after the last object, to inflate the decoded size
};

struct TrailerFields {
    std::optional<int> root = 1;
    std::optional<int> info{};
    std::optional<std::pair<std::string, std::string>> ids{};  // raw bytes, written as hex
    std::string encrypt{};                                     // PDF text, e.g. "5 0 R"
    std::string extra{};                                       // appended to the dictionary
    std::optional<int> size{};                                 // overrides /Size
    std::optional<std::uint64_t> prev{};                       // overrides /Prev
};

inline constexpr std::string_view default_content = "0 0 m 100 100 l S\n";

struct MinimalOptions {
    int pages = 1;
    // One content stream for every page, or one per page.
    std::vector<std::string> contents = {std::string(default_content)};
    std::optional<std::string> metadata{};  // XMP packet, attached to the catalog
    // Info dictionary entries as key and PDF value text: {"Title", pdf_string("Report")}.
    std::optional<std::vector<std::pair<std::string, std::string>>> info{};
    std::string catalog_extra{};
    std::string page_extra{};
    std::string resources = "<< >>";
    Filters content_filters{};
};

// Object numbers of what minimal_document wrote.
struct MinimalDocument {
    int catalog = 1;
    int pages = 2;
    std::vector<int> page_objects{};
    std::vector<int> contents{};
    std::optional<int> metadata{};
    std::optional<int> info{};
};

// Collects objects given as PDF source text and writes a complete file. Objects are written in
// ascending number within each revision.
class PdfBuilder {
public:
    explicit PdfBuilder(std::string version = "1.4", XrefKind xref = XrefKind::Auto);

    // The line after the header; nullopt writes none. Defaults to '%' and four bytes >= 0x80.
    void set_binary_comment(std::optional<std::string> line);
    // Bytes before the header. Offsets count from the header unless `counted_in_offsets`,
    // which is what a file looks like when something prepends bytes to a finished PDF.
    void set_prefix(std::string bytes, bool counted_in_offsets = false);
    void set_suffix(std::string bytes);  // after the last %%EOF

    // Allocates an object number now, for an object set later (forward references).
    int reserve();
    int add(std::string_view text);
    void set(int number, std::string_view text, int gen = 0);
    // Written verbatim where the object belongs; the xref points at its first byte.
    void set_raw(int number, std::string_view bytes, int gen = 0);
    int add_stream(std::string_view dict, std::string_view data, const StreamOptions& options = {});
    int add_stream(std::string_view dict, const EncodedStream& stream,
                   const StreamOptions& options = {});
    void set_stream(int number, std::string_view dict, std::string_view data,
                    const StreamOptions& options = {});
    void set_stream(int number, std::string_view dict, const EncodedStream& stream,
                    const StreamOptions& options = {});
    // Marks `number` free in the current revision; the generation defaults to one past the
    // object's last one.
    void free(int number, std::optional<int> gen = std::nullopt);
    // Moves plain objects of the current revision into a new object stream; returns its number.
    int pack_object_stream(const std::vector<int>& numbers,
                           const ObjectStreamOptions& options = {});

    // Trailer of the current revision; an update starts from a copy of the previous one
    // (without the size and prev overrides).
    TrailerFields& trailer();
    // Written instead of the current revision's xref table or stream and trailer; startxref
    // still follows and points at its first byte.
    void replace_xref_section(std::string bytes);
    // Written instead of everything after the current revision's objects.
    void replace_tail(std::string bytes);
    void override_startxref(std::uint64_t offset);
    // Closes the current revision and starts an incremental update on top of it.
    void start_update(XrefKind xref = XrefKind::Auto);

    // Catalog (1), page tree (2), then a page and its content stream per page. Needs an empty
    // builder.
    MinimalDocument minimal_document(const MinimalOptions& options = {});

    std::string build();
    // File positions of each written object and each revision's xref, from the last build.
    const std::map<int, std::uint64_t>& offsets() const { return offsets_; }
    const std::vector<std::uint64_t>& xref_offsets() const { return xref_offsets_; }

private:
    enum class EntryKind : std::uint8_t { Object, Stream, Raw, Free, ObjectStream };
    struct Entry {
        EntryKind kind = EntryKind::Object;
        int gen = 0;
        std::string body{};  // object text, stream dictionary or raw bytes
        std::string data{};  // encoded stream data
        std::vector<int> members{};
        ObjectStreamOptions object_stream{};
        std::optional<int> container{};  // set on members of an object stream
    };
    struct Revision {
        XrefKind xref = XrefKind::Auto;
        std::map<int, Entry> entries{};
        TrailerFields trailer{};
        std::optional<std::string> xref_section{};
        std::optional<std::string> tail{};
        std::optional<std::uint64_t> startxref{};
        std::optional<int> xref_stream_number{};
    };

    Revision& current() { return revisions_.back(); }
    void put(int number, Entry entry);
    void store_stream(int number, std::string_view dict, const Filters& filters,
                      std::string payload, const StreamOptions& options);
    bool uses_stream(std::size_t index) const;
    std::string serialise(int number, const Entry& entry, const Revision& revision) const;

    std::string version_;
    std::optional<std::string> binary_comment_;
    std::string prefix_;
    bool prefix_counted_ = false;
    std::string suffix_;
    std::vector<Revision> revisions_;
    int next_ = 1;
    std::map<int, std::uint64_t> offsets_;
    std::vector<std::uint64_t> xref_offsets_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vorn::testing
