#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "unziplib/Bzip2Blocks.h"
#include "unziplib/MethodDecoder.h"
#include "zipformat/MethodNames.h"

namespace unziplib {
namespace {

constexpr size_t kOutChunk = 256 * 1024;
// A stream asking for more memory than this to decode is refused: a few
// bytes of archive must not make us allocate gigabytes. Real archives stay
// far below (the largest common dictionaries are 64 MiB).
constexpr uint64_t kMemoryLimit = 512u << 20;

// The input side as the libraries want it: a window of bytes, refilled when
// used up.
class Feed {
 public:
  explicit Feed(const PullInput& input) : m_input(input) {}
  // False when the input failed; sets ended() when it has no more.
  bool refill() {
    if (m_count > 0 || m_ended) return true;
    if (!m_input(m_bytes, m_count)) return false;
    if (m_count == 0) m_ended = true;
    return true;
  }
  const uint8_t* bytes() const { return m_bytes; }
  size_t count() const { return m_count; }
  void consumed(size_t n) {
    m_bytes += n;
    m_count -= n;
  }
  bool ended() const { return m_ended && m_count == 0; }

 private:
  const PullInput& m_input;
  const uint8_t* m_bytes = nullptr;
  size_t m_count = 0;
  bool m_ended = false;
};

StreamOutcome stopped() { return {StreamEnd::Stopped, {}}; }
StreamOutcome endsEarly() { return {StreamEnd::EndsEarly, {}}; }
StreamOutcome damaged(std::string detail = "the compressed data is damaged") {
  return {StreamEnd::Damaged, std::move(detail)};
}

// One or more bzip2 streams, back to back, decoded in turn. The first
// `skip` bytes decoded are not handed on (they were already). What follows
// a stream and yields nothing as a stream is left alone, as it always was.
StreamOutcome decodeBzip2Plain(const PullInput& input, const PushOutput& output, uint64_t skip) {
  Feed feed(input);
  std::vector<uint8_t> out(kOutChunk);
  for (bool first = true;; first = false) {
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return damaged("the decompressor could not start");
    std::unique_ptr<bz_stream, void (*)(bz_stream*)> end(&s, [](bz_stream* p) { BZ2_bzDecompressEnd(p); });
    bool any = false;  // whether this stream gave a byte yet
    for (;;) {
      if (!feed.refill()) return stopped();
      s.next_in = const_cast<char*>(reinterpret_cast<const char*>(feed.bytes()));
      s.avail_in = static_cast<unsigned>(feed.count());
      s.next_out = reinterpret_cast<char*>(out.data());
      s.avail_out = static_cast<unsigned>(out.size());
      const int rc = BZ2_bzDecompress(&s);
      feed.consumed(feed.count() - s.avail_in);
      const size_t got = out.size() - s.avail_out;
      any = any || got > 0;
      const size_t dropped = static_cast<size_t>(std::min<uint64_t>(skip, got));
      skip -= dropped;
      if (got > dropped && !output(out.data() + dropped, got - dropped)) return stopped();
      if (rc == BZ_STREAM_END) break;
      const bool counts = first || any;
      if (rc != BZ_OK) return counts ? damaged() : StreamOutcome{};
      if (got == 0 && feed.ended()) return counts ? endsEarly() : StreamOutcome{};
    }
    if (!feed.refill()) return stopped();
    if (feed.ended()) return {};
  }
}

// Blocks decoded on the workers when the stream allows it; otherwise, or
// when that is given up part way, plainly from the start, without handing
// on again what was.
StreamOutcome decodeBzip2(uint64_t expectedSize, const PullInput& input, const PushOutput& output,
                          const DecodeHelp& help) {
  uint64_t skip = 0;
  if (help.workers && help.restart) {
    const SplitOutcome split =
        decodeBzip2Blocks(input, output, *help.workers, expectedSize, help.amongWorkers);
    if (split.end == SplitEnd::Done) return {};
    if (split.end == SplitEnd::Stopped) return stopped();
    if (!help.restart()) return stopped();
    skip = split.handedOn;
  }
  return decodeBzip2Plain(input, output, skip);
}

StreamOutcome lzmaOutcome(lzma_ret rc) {
  switch (rc) {
    case LZMA_MEMLIMIT_ERROR:
    case LZMA_MEM_ERROR: return damaged("the compressed data asks for too much memory");
    case LZMA_OPTIONS_ERROR: return damaged("the compressed data uses options not supported");
    case LZMA_BUF_ERROR: return endsEarly();
    default: return damaged();
  }
}

// Runs a prepared liblzma decoder to its end. `endWithoutMarker`: the
// stream may stop, without an end marker, once `expectedSize` bytes came.
StreamOutcome runLzma(lzma_stream& s, Feed& feed, const PushOutput& output, bool endWithoutMarker,
                      uint64_t expectedSize) {
  std::vector<uint8_t> out(kOutChunk);
  uint64_t produced = 0;
  for (;;) {
    if (!feed.refill()) return stopped();
    s.next_in = feed.bytes();
    s.avail_in = feed.count();
    s.next_out = out.data();
    s.avail_out = out.size();
    const lzma_ret rc = lzma_code(&s, feed.ended() ? LZMA_FINISH : LZMA_RUN);
    feed.consumed(feed.count() - s.avail_in);
    const size_t got = out.size() - s.avail_out;
    produced += got;
    if (got > 0 && !output(out.data(), got)) return stopped();
    if (rc == LZMA_STREAM_END) return {};
    if (rc != LZMA_OK) {
      if (endWithoutMarker && produced == expectedSize && feed.ended()) return {};
      return lzmaOutcome(rc);
    }
    if (got == 0 && feed.ended()) {
      if (endWithoutMarker && produced == expectedSize) return {};
      return endsEarly();
    }
  }
}

struct LzmaEnd {
  void operator()(lzma_stream* s) const { lzma_end(s); }
};

StreamOutcome decodeXz(const PullInput& input, const PushOutput& output) {
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&s, kMemoryLimit, LZMA_CONCATENATED) != LZMA_OK)
    return damaged("the decompressor could not start");
  std::unique_ptr<lzma_stream, LzmaEnd> end(&s);
  Feed feed(input);
  return runLzma(s, feed, output, false, 0);
}

// An LZMA entry: two bytes of encoder version, the length of the properties
// (five bytes), the properties, then a raw LZMA stream.
StreamOutcome decodeLzma(uint64_t expectedSize, const PullInput& input,
                         const PushOutput& output) {
  Feed feed(input);
  std::array<uint8_t, 9> header{};
  for (size_t have = 0; have < header.size();) {
    if (!feed.refill()) return stopped();
    if (feed.ended()) return endsEarly();
    const size_t n = std::min(header.size() - have, feed.count());
    std::copy_n(feed.bytes(), n, header.data() + have);
    feed.consumed(n);
    have += n;
  }
  if (header[2] != 5 || header[3] != 0) return damaged("LZMA properties of an unknown size");
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, header.data() + 4, 5) != LZMA_OK)
    return damaged("LZMA properties that are not valid");
  std::unique_ptr<void, void (*)(void*)> options(filters[0].options, std::free);
  if (static_cast<const lzma_options_lzma*>(filters[0].options)->dict_size > kMemoryLimit)
    return damaged("the compressed data asks for too much memory");
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&s, filters) != LZMA_OK) return damaged("the decompressor could not start");
  std::unique_ptr<lzma_stream, LzmaEnd> end(&s);
  // Writers mark in the entry's flags whether an end marker follows, but
  // not all of them keep to it: a stream may end at its marker or where
  // the entry's size is reached, whatever the flag says.
  return runLzma(s, feed, output, true, expectedSize);
}

// One or more Zstandard frames, back to back.
StreamOutcome decodeZstandard(const PullInput& input, const PushOutput& output) {
  std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!context) return damaged("the decompressor could not start");
  // The window a frame may ask for, as a power of two.
  ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, 29);
  Feed feed(input);
  std::vector<uint8_t> out(kOutChunk);
  size_t hint = 1;  // 0 once a frame is complete
  bool any = false;
  for (;;) {
    if (!feed.refill()) return stopped();
    if (feed.ended()) return hint == 0 && any ? StreamOutcome{} : endsEarly();
    ZSTD_inBuffer in{feed.bytes(), feed.count(), 0};
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    hint = ZSTD_decompressStream(context.get(), &o, &in);
    feed.consumed(in.pos);
    if (ZSTD_isError(hint)) {
      return ZSTD_getErrorCode(hint) == ZSTD_error_frameParameter_windowTooLarge
                 ? damaged("the compressed data asks for too much memory")
                 : damaged();
    }
    any = true;
    if (o.pos > 0 && !output(out.data(), o.pos)) return stopped();
    // A full output buffer may hold more to flush before more input is needed.
    while (o.pos == o.size) {
      o.pos = 0;
      ZSTD_inBuffer none{nullptr, 0, 0};
      hint = ZSTD_decompressStream(context.get(), &o, &none);
      if (ZSTD_isError(hint)) return damaged();
      if (o.pos > 0 && !output(out.data(), o.pos)) return stopped();
    }
  }
}

}  // namespace

bool methodDecodable(uint16_t method) {
  switch (method) {
    case zipformat::kMethodDeflate64:
    case zipformat::kMethodBzip2:
    case zipformat::kMethodLzma:
    case zipformat::kMethodZstandard:
    case zipformat::kMethodXz: return true;
    default: return false;
  }
}

StreamOutcome decodeMethod(uint16_t method, uint64_t expectedSize,
                           const PullInput& input, const PushOutput& output, const DecodeHelp& help) {
  switch (method) {
    case zipformat::kMethodDeflate64: return inflate64(input, output);
    case zipformat::kMethodBzip2: return decodeBzip2(expectedSize, input, output, help);
    case zipformat::kMethodLzma: return decodeLzma(expectedSize, input, output);
    case zipformat::kMethodZstandard: return decodeZstandard(input, output);
    case zipformat::kMethodXz: return decodeXz(input, output);
    default: return damaged("a compression method not supported");
  }
}

StreamOutcome decodeMethodWhole(uint16_t method, const uint8_t* packed, size_t packedSize, uint8_t* out,
                                size_t room, size_t& produced, zipformat::WorkerPool* workers) {
  produced = 0;
  if (method == zipformat::kMethodZstandard) {
    // In one call, straight into the buffer: no window of its own to copy
    // through. The frames' own sizes need not be there or be right; the
    // result counts.
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context) return damaged("the decompressor could not start");
    const size_t got = ZSTD_decompressDCtx(context.get(), out, room, packed, packedSize);
    if (ZSTD_isError(got)) return ZSTD_getErrorCode(got) == ZSTD_error_srcSize_wrong ? endsEarly() : damaged();
    produced = got;
    return {};
  }
  bool given = false;
  const PullInput input = [&](const uint8_t*& bytes, size_t& count) {
    bytes = packed;
    count = given ? 0 : packedSize;
    given = true;
    return true;
  };
  const PushOutput output = [&](const uint8_t* bytes, size_t count) {
    if (count > room - produced) return false;
    std::memcpy(out + produced, bytes, count);
    produced += count;
    return true;
  };
  DecodeHelp help;
  if (workers) {
    help.workers = workers;
    help.restart = [&] {
      given = false;
      return true;
    };
    help.amongWorkers = true;
  }
  StreamOutcome outcome = decodeMethod(method, room, input, output, help);
  if (outcome.end == StreamEnd::Stopped) outcome = damaged("more data than its size says");
  return outcome;
}

}  // namespace unziplib
