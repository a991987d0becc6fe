#pragma once
// Decoders for the compression methods beyond stored and deflated: bzip2,
// LZMA, Zstandard and xz through their system libraries, Deflate64 through
// our own decoder. Each pulls the entry's (already decrypted) bytes and
// pushes what it decodes; it never sizes a buffer from what the archive
// claims.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace unziplib {

// Hands out the next piece of input: false when it cannot be read (the
// archive ends), `count` 0 when the entry's data is used up.
using PullInput = std::function<bool(const uint8_t*& bytes, size_t& count)>;
// Takes decoded bytes in order; false stops the decoding.
using PushOutput = std::function<bool(const uint8_t* bytes, size_t count)>;

enum class StreamEnd {
  Done,       // the stream ended as it says it does
  EndsEarly,  // the data ran out first
  Damaged,    // the data is not a valid stream
  Stopped,    // the input or output side said stop
};

struct StreamOutcome {
  StreamEnd end = StreamEnd::Done;
  std::string detail;  // for Damaged: what was wrong, when known
};

// Whether decodeMethod() knows `method` (stored and deflated are not its
// business).
bool methodDecodable(uint16_t method);

// `expectedSize` lets an LZMA stream without an end marker finish.
StreamOutcome decodeMethod(uint16_t method, uint64_t expectedSize,
                           const PullInput& input, const PushOutput& output);

// Deflate with a 64 KiB window, longer matches and two more distance codes.
StreamOutcome inflate64(const PullInput& input, const PushOutput& output);

}  // namespace unziplib
