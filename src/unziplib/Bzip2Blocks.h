#pragma once
// Decoding one bzip2 entry with its blocks spread over worker threads.
//
// A bzip2 stream is a header, a run of blocks and an end mark followed by
// the CRC of all blocks. Each block begins with a 48-bit mark at whatever
// bit position the previous one ended, carries its own CRC and decodes on
// its own. The marks are found by scanning; each block is wrapped as a
// stream of its own (header, the block moved to a byte boundary, an end
// mark whose CRC is the block's) and decoded by the system's library on a
// worker, or on the calling thread when no worker has taken it yet. The
// results are handed on in order, with a few blocks in flight at a time.
//
// The mark can also occur by chance inside compressed data. A block cut
// there does not decode, or its CRC differs, and the split is given up: the
// caller decodes the entry plainly. Only blocks that decoded whole with
// their CRC checked are handed on, so what was handed on before giving up
// is always the start of the true output.

#include <cstdint>

#include "unziplib/MethodDecoder.h"

namespace zipformat {
class WorkerPool;
}

namespace unziplib {

enum class SplitEnd {
  Done,     // every stream decoded and handed on
  Stopped,  // the input failed or the output side said stop
  GivenUp,  // not a stream the split takes (or damaged): decode it plainly
};

struct SplitOutcome {
  SplitEnd end = SplitEnd::Done;
  uint64_t handedOn = 0;  // bytes given to `output` before the end
};

// `expectedSize` bounds what a single block may decode to: a block larger
// than the whole entry is given up at once. `amongWorkers` as in
// DecodeHelp.
SplitOutcome decodeBzip2Blocks(const PullInput& input, const PushOutput& output,
                               zipformat::WorkerPool& workers, uint64_t expectedSize,
                               bool amongWorkers = false);

}  // namespace unziplib
