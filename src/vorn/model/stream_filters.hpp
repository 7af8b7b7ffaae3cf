#pragma once
// Capped stream decoders. Stream data is untrusted, and qpdf's own decoders write without
// limit, also when qpdf decodes object streams and cross-reference streams into memory by
// itself. This unit replaces every expanding decoder in qpdf's process-wide filter table
// (/FlateDecode, /LZWDecode, /RunLengthDecode, /ASCII85Decode) with one that stops once a
// single stream decode passes a per-thread ceiling. On valid data the output is byte for byte
// what qpdf's own decoders give; two cases qpdf refuses although they are valid (a predictor
// without /Columns, a parameter dictionary on a filter that takes none) are decoded here.
//
// The unit owns the decoders, the ceiling and the signal that a decode tripped it. Setting the
// ceiling from the run's limits and turning the signal into a run error is the caller's job.
// Shrinking filters (ASCIIHex) need no cap. DCT decoding stays uncapped, so callers never ask
// for qpdf_dl_all.
//
// The unit belongs to the reader layer (see reader.hpp): the table it changes is qpdf's, so it
// includes qpdf's headers, and only the layer calls it (loaded_document.cpp registers the
// decoders, sets the ceiling for each load and decode, and turns the signal into an error).

#include <cstdint>

namespace vorn {

// Predictors hold whole rows, so a few bytes of stream claiming an enormous /Columns would
// allocate before a single output byte is counted. A stream whose predictor row
// (Columns x Colors x BitsPerComponent / 8, rounded up) is wider than this is refused as
// undecodable, like a stream with unsupported parameters.
inline constexpr std::uint64_t kMaxPredictorRowBytes = std::uint64_t{4} * 1024 * 1024;

// Installs the capped decoders in qpdf's filter table. The table is shared by the whole
// process and not guarded, so call this before any thread decodes. Repeated calls do nothing;
// a call that failed for lack of memory returns false and is retried by the next one.
bool register_capped_filters() noexcept;

// Sets the calling thread's ceiling for one run and starts the run with the hit flag clear.
// The destructor restores the previous ceiling and flag, so a finished run leaves nothing
// behind. With no scope active the ceiling is unlimited.
//
// The ceiling applies to each decoder stage of each single stream decode on its own: a stage
// may deliver exactly `ceiling` bytes, and the next byte stops the decode.
class DecodeCeilingScope {
public:
    explicit DecodeCeilingScope(std::uint64_t ceiling) noexcept;
    ~DecodeCeilingScope();

    DecodeCeilingScope(const DecodeCeilingScope&) = delete;
    DecodeCeilingScope& operator=(const DecodeCeilingScope&) = delete;

private:
    std::uint64_t previous_ceiling_;
    bool previous_hit_;
    bool previous_out_of_memory_;
};

// The calling thread's current ceiling.
std::uint64_t decode_ceiling() noexcept;

// True once a decode on this thread passed the ceiling since the flag was last cleared. qpdf
// swallows the exception that stops the decode and reports only a generic decoding failure
// (or, inside an object stream, a null object), so this flag is the one reliable way to tell
// the ceiling from damaged data.
bool decode_ceiling_hit() noexcept;
void clear_decode_ceiling_hit() noexcept;

// True once a decode stage, or what it writes to, ran out of memory within the current
// DecodeCeilingScope. qpdf swallows that exception as it does the ceiling's and calls the
// stream unfilterable; the run must end as the allocation failure it is.
bool decode_out_of_memory() noexcept;

}  // namespace vorn
