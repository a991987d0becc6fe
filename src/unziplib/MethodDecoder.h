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

namespace zipformat {
class WorkerPool;
}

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

// What a decoder may use beyond the stream itself.
struct DecodeHelp {
  // Threads that may decode independent parts of one stream (the blocks of
  // bzip2); the calling thread works too. Used only with `restart`.
  zipformat::WorkerPool* workers = nullptr;
  // Starts the input over from the entry's first byte, for decoding plainly
  // when the stream cannot be split; false when it cannot.
  std::function<bool()> restart;
  // The calling thread is one of `workers`: while it waits for a part,
  // it decodes any other part nobody took. (Another thread only decodes
  // the part it waits for, if nobody took it, so that no more parts are
  // decoded at once than there are workers.)
  bool amongWorkers = false;
};

// `expectedSize` lets an LZMA stream without an end marker finish, and
// bounds what a part decoded ahead may hold.
StreamOutcome decodeMethod(uint16_t method, uint64_t expectedSize,
                           const PullInput& input, const PushOutput& output,
                           const DecodeHelp& help = {});

// Decodes a whole entry held in memory into `out`, which has room for the
// `room` bytes the entry declares; more data than that is Damaged.
// `produced` tells how much came. `workers` as in DecodeHelp; the calling
// thread must be one of them.
StreamOutcome decodeMethodWhole(uint16_t method, const uint8_t* packed, size_t packedSize, uint8_t* out,
                                size_t room, size_t& produced, zipformat::WorkerPool* workers = nullptr);

// Deflate with a 64 KiB window, longer matches and two more distance codes.
StreamOutcome inflate64(const PullInput& input, const PushOutput& output);

}  // namespace unziplib
