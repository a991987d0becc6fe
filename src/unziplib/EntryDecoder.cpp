/*
 * Turns one entry's stored bytes into the file's bytes, checks them against the CRC and hands them
 * to a sink in kChunk pieces, reporting each piece. decode() picks the path by method: stored data
 * is copied, small deflated entries are inflated in one libdeflate call, larger ones are streamed
 * through StreamInflater, and the other methods go through decodeMethod with pull and push
 * callbacks. decodeAhead() and decodeOnePiece() decode a fitting entry into one buffer without
 * reporting; replay() later hands those bytes on as decode() would have. A failed ahead attempt is
 * left as BadData with no bytes, which tells the caller to decode the entry again the ordinary
 * way. One EntryDecoder keeps its buffers between calls, so its calls run one at a time.
 */
#include "unziplib/EntryDecoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <vector>

#include "unziplib/MethodDecoder.h"
#include "unziplib/Reporter.h"
#include "unziplib/StreamInflater.h"
#include "zipformat/MethodNames.h"
#include "zipformat/ZipFormat.h"

namespace unziplib {
namespace {

// Equal to the header's kDecodePiece, so sink calls and reports come in the pieces that file
// promises.
constexpr size_t kChunk = kDecodePiece;
// Entries at most this large (both sides) are inflated in one piece.
constexpr uint64_t kWholeCompressedLimit = 4u << 20;
// 4u << 20 is 4 MiB and 16u << 20 is 16 MiB; both sizes must be within these for the one-piece
// paths.
constexpr uint64_t kWholeUncompressedLimit = 16u << 20;
// Deflate cannot expand by more than about 1032:1; an entry claiming more is
// streamed, so its claim never sizes a buffer.
constexpr uint64_t kMaxDeflateRatio = 1032;
// A bzip2 entry packed larger than this holds several blocks (of up to
// 900,000 bytes each, before packing), which are worth spreading over the
// workers.
constexpr uint64_t kBzip2SplitMinimum = 256 * 1024;

// Chaining works: the CRC of a piece started from the CRC of the pieces before it equals the CRC
// of all the bytes at once, starting from 0.
uint32_t crcOf(uint32_t crc, const uint8_t* bytes, size_t count) {
  return libdeflate_crc32(crc, bytes, count);
}

// The CRC defaults to 0 where nothing was produced yet.
DecodeResult badData(std::string detail, uint32_t crc = 0) {
  return {DecodeStatus::BadData, crc, std::move(detail)};
}

// With `check` false the result is Ok whatever the CRC, for entries where an authentication code
// stands in for it.
DecodeResult finish(uint32_t crc, uint32_t expected, bool check = true) {
  return {crc == expected || !check ? DecodeStatus::Ok : DecodeStatus::CrcMismatch, crc, {}};
}

struct DeflateDecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

// `in` and `out` have a fixed size for the streaming paths; `wholeIn` and `wholeOut` grow to an
// entry's sizes and keep their room for later entries. `deflate` may be null if allocation failed,
// and decode() then streams instead.
struct EntryDecoder::Buffers {
  std::vector<uint8_t> in = std::vector<uint8_t>(kChunk);
  std::vector<uint8_t> out = std::vector<uint8_t>(kChunk);
  std::vector<uint8_t> wholeIn;
  std::vector<uint8_t> wholeOut;
  std::unique_ptr<libdeflate_decompressor, DeflateDecompressorDeleter> deflate{
      libdeflate_alloc_decompressor()};
};

// For deflate the claimed size must be within what the packed size can expand to: 1,000 packed
// bytes allow at most 1,000 × 1032 + 1024 = 1,033,024 bytes.
bool fitsOnePiece(const EntryData& data) {
  if (data.method == zipformat::kMethodStored)
    return data.compressedSize == data.uncompressedSize && data.uncompressedSize <= kWholeUncompressedLimit;
  const bool fits = data.compressedSize <= kWholeCompressedLimit && data.uncompressedSize <= kWholeUncompressedLimit;
  if (data.method == zipformat::kMethodDeflated)
    return fits && data.uncompressedSize <= data.compressedSize * kMaxDeflateRatio + 1024;
  return fits && methodDecodable(data.method);
}

namespace {

// `inflater` serves deflated entries when given; otherwise one is made.
DecodedAhead decodeInOnePiece(zipformat::ByteSource& source, const EntryData& data,
                              zipformat::WorkerPool* workers, const std::shared_ptr<BufferStock>& stock,
                              libdeflate_decompressor* inflater) {
  DecodedAhead ahead;
  // Any return before `result` is set leaves BadData and no bytes, which sends the entry to the
  // ordinary decode.
  ahead.result.status = DecodeStatus::BadData;  // decoded again the ordinary way
  if (!fitsOnePiece(data)) return ahead;
  const StockAllocator<uint8_t> allocator(stock);
  ahead.bytes = AheadBytes(allocator);
  // Safe to size from the claim only because fitsOnePiece bounded it above.
  ahead.bytes.resize(static_cast<size_t>(data.uncompressedSize));
  if (data.method == zipformat::kMethodStored) {
    // Stored data is read straight into the result; this path applies no cipher.
    if (!source.readAt(data.offset, ahead.bytes.data(), ahead.bytes.size())) {
      ahead.bytes.clear();
      return ahead;
    }
    ahead.result = finish(crcOf(0, ahead.bytes.data(), ahead.bytes.size()), data.expectedCrc);
    return ahead;
  }
  AheadBytes packed(static_cast<size_t>(data.compressedSize), allocator);
  size_t produced = 0;
  bool sound = source.readAt(data.offset, packed.data(), packed.size());
  if (sound && data.method == zipformat::kMethodDeflated) {
    // A decompressor made here is freed when the function returns; a given one stays with its
    // owner.
    std::unique_ptr<libdeflate_decompressor, DeflateDecompressorDeleter> own;
    if (!inflater) {
      own.reset(libdeflate_alloc_decompressor());
      inflater = own.get();
    }
    // A null inflater, from a failed allocation, counts as failure.
    sound = inflater && libdeflate_deflate_decompress(inflater, packed.data(), packed.size(),
                                                      ahead.bytes.data(), ahead.bytes.size(),
                                                      &produced) == LIBDEFLATE_SUCCESS;
  } else if (sound) {
    // Only a bzip2 entry above 256 KiB packed gets the workers; smaller ones decode on this
    // thread.
    const bool split = data.method == zipformat::kMethodBzip2 && data.compressedSize > kBzip2SplitMinimum;
    sound = decodeMethodWhole(data.method, packed.data(), packed.size(), ahead.bytes.data(),
                              ahead.bytes.size(), produced, split ? workers : nullptr)
                .end == StreamEnd::Done;
  }
  // A short result counts as failure too, so only complete Ok or CrcMismatch results carry bytes.
  if (!sound || produced != ahead.bytes.size()) {
    ahead.bytes.clear();
    return ahead;
  }
  ahead.result = finish(crcOf(0, ahead.bytes.data(), produced), data.expectedCrc);
  return ahead;
}

}  // namespace

DecodedAhead decodeAhead(zipformat::ByteSource& source, const EntryData& data,
                         zipformat::WorkerPool* workers, const std::shared_ptr<BufferStock>& stock) {
  return decodeInOnePiece(source, data, workers, stock, nullptr);
}

DecodedAhead EntryDecoder::decodeOnePiece(zipformat::ByteSource& source, const EntryData& data) {
  // Uses this decoder's libdeflate decompressor instead of allocating one, and no buffer stock.
  return decodeInOnePiece(source, data, m_workers, nullptr, m_buffers->deflate.get());
}

DecodedAhead checkAhead(zipformat::ByteSource& source, const EntryData& data) {
  DecodedAhead ahead;
  ahead.result.status = DecodeStatus::BadData;  // checked again the ordinary way
  // Only deflated entries are checked this way; anything else goes back to the ordinary path at
  // once.
  if (data.method != zipformat::kMethodDeflated) return ahead;
  StreamInflater inflater;
  if (!inflater.ok()) return ahead;
  std::vector<uint8_t> in(kChunk), out(kChunk);
  uint64_t left = data.compressedSize;
  uint64_t at = data.offset;
  uint64_t produced = 0;
  uint32_t crc = 0;
  // The same loop as inflateStream, which the failures are left to.
  for (;;) {
    // New input is given only once the inflater has used what it had, so no unread bytes are
    // overwritten.
    if (inflater.inputUsed() && left > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
      if (!source.readAt(at, in.data(), n)) return ahead;
      at += n;
      left -= n;
      inflater.input(in.data(), n);
    }
    size_t got = 0;
    const StreamInflater::Step step = inflater.decode(out.data(), out.size(), got);
    if (got > 0) {
      // `produced` never exceeds the declared size, so the subtraction cannot wrap; a step that
      // would overshoot fails the check.
      if (got > data.uncompressedSize - produced) return ahead;
      produced += got;
      crc = crcOf(crc, out.data(), got);
      // Each step is recorded with the size inflateStream would report, since both loops use
      // kChunk buffers.
      ahead.steps.push_back(static_cast<uint32_t>(got));
    }
    if (step == StreamInflater::Step::End) break;
    if (step == StreamInflater::Step::Damaged) return ahead;
    // No output, all input used and none left: the stream cannot go on.
    if (got == 0 && inflater.inputUsed() && left == 0) return ahead;
  }
  if (produced != data.uncompressedSize) return ahead;
  ahead.result = finish(crc, data.expectedCrc);
  return ahead;
}

DecodeResult EntryDecoder::replay(const DecodedAhead& ahead, const Sink& sink, Reporter& reporter) {
  // A checked entry carries step sizes and no bytes, so only the reports are replayed.
  if (!ahead.steps.empty()) {
    for (uint32_t step : ahead.steps) reporter.bytesDone(step);
    return ahead.result;
  }
  const size_t size = ahead.bytes.size();
  for (size_t at = 0; at < size; at += kChunk) {
    const size_t n = std::min(kChunk, size - at);
    // An empty sink is allowed, for testing; the bytes are then only reported.
    if (sink && !sink(ahead.bytes.data() + at, n)) return {DecodeStatus::WriteFailed, ahead.result.crc, {}};
    reporter.bytesDone(n);
  }
  return ahead.result;
}

EntryDecoder::EntryDecoder() : m_buffers(std::make_unique<Buffers>()) {}
EntryDecoder::~EntryDecoder() = default;

DecodeResult EntryDecoder::decode(zipformat::ByteSource& source, const EntryData& data,
                                  zipformat::DataDecryptor* cipher, const Sink& sink,
                                  Reporter& reporter) {
  if (data.method == zipformat::kMethodStored) return copyStored(source, data, cipher, sink, reporter);
  if (data.method != zipformat::kMethodDeflated) return decodeOther(source, data, cipher, sink, reporter);
  // Same bounds as the deflate rule in fitsOnePiece.
  const bool small = data.compressedSize <= kWholeCompressedLimit &&
                     data.uncompressedSize <= kWholeUncompressedLimit &&
                     data.uncompressedSize <= data.compressedSize * kMaxDeflateRatio + 1024;
  // Without a libdeflate decompressor the entry is streamed even when small.
  if (small && m_buffers->deflate) return inflateWhole(source, data, cipher, sink, reporter);
  return inflateStream(source, data, cipher, sink, reporter);
}

DecodeResult EntryDecoder::copyStored(zipformat::ByteSource& source, const EntryData& data,
                                      zipformat::DataDecryptor* cipher, const Sink& sink,
                                      Reporter& reporter) {
  // Stored data cannot change size, so differing sizes mean a damaged entry.
  if (data.compressedSize != data.uncompressedSize) {
    return badData("stored data whose two sizes differ");
  }
  uint32_t crc = 0;
  uint64_t left = data.compressedSize;
  uint64_t at = data.offset;
  std::vector<uint8_t>& buffer = m_buffers->in;
  while (left > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    if (!source.readAt(at, buffer.data(), n)) return {DecodeStatus::Truncated, crc, {}};
    // Decrypted in place before the CRC, so the CRC covers the plain bytes.
    if (cipher) cipher->decrypt({buffer.data(), n});
    crc = crcOf(crc, buffer.data(), n);
    if (sink && !sink(buffer.data(), n)) return {DecodeStatus::WriteFailed, crc, {}};
    reporter.bytesDone(n);
    at += n;
    left -= n;
  }
  return finish(crc, data.expectedCrc, data.checkCrc);
}

DecodeResult EntryDecoder::inflateWhole(zipformat::ByteSource& source, const EntryData& data,
                                        zipformat::DataDecryptor* cipher, const Sink& sink,
                                        Reporter& reporter) {
  Buffers& b = *m_buffers;
  // Both sizes are bounded by the checks in decode() before these resizes.
  b.wholeIn.resize(static_cast<size_t>(data.compressedSize));
  b.wholeOut.resize(static_cast<size_t>(data.uncompressedSize));
  if (!source.readAt(data.offset, b.wholeIn.data(), b.wholeIn.size())) {
    return {DecodeStatus::Truncated, 0, {}};
  }
  // The whole packed entry is decrypted at once, since the cipher is positioned at its first byte.
  if (cipher) cipher->decrypt(b.wholeIn);
  size_t produced = 0;
  size_t consumed = 0;
  const libdeflate_result result = libdeflate_deflate_decompress_ex(
      b.deflate.get(), b.wholeIn.data(), b.wholeIn.size(), b.wholeOut.data(), b.wholeOut.size(),
      &consumed, &produced);
  switch (result) {
    case LIBDEFLATE_SUCCESS: break;
    // The output buffer holds exactly the declared size, so running out of room means the data is
    // longer than declared.
    case LIBDEFLATE_INSUFFICIENT_SPACE: return badData("more data than its size says");
    case LIBDEFLATE_SHORT_OUTPUT:
    case LIBDEFLATE_BAD_DATA:
    default: return badData("the compressed data is damaged");
  }
  // The result still carries the CRC of what was produced.
  if (produced != b.wholeOut.size()) {
    return badData("less data than its size says", crcOf(0, b.wholeOut.data(), produced));
  }
  uint32_t crc = 0;
  for (size_t at = 0; at < produced; at += kChunk) {
    const size_t n = std::min(kChunk, produced - at);
    crc = crcOf(crc, b.wholeOut.data() + at, n);
  }
  // The CRC is known before anything is written, so a mismatch costs no
  // write; the caller still decides whether such a file is kept.
  for (size_t at = 0; at < produced; at += kChunk) {
    const size_t n = std::min(kChunk, produced - at);
    if (sink && !sink(b.wholeOut.data() + at, n)) return {DecodeStatus::WriteFailed, crc, {}};
    reporter.bytesDone(n);
  }
  return finish(crc, data.expectedCrc, data.checkCrc);
}

DecodeResult EntryDecoder::inflateStream(zipformat::ByteSource& source, const EntryData& data,
                                         zipformat::DataDecryptor* cipher, const Sink& sink,
                                         Reporter& reporter) {
  Buffers& b = *m_buffers;
  // A fresh inflater for each entry, so nothing carries over from the last one.
  StreamInflater inflater;
  if (!inflater.ok()) return badData("the decompressor could not start");
  uint64_t left = data.compressedSize;
  uint64_t at = data.offset;
  uint64_t produced = 0;
  uint32_t crc = 0;
  for (;;) {
    if (inflater.inputUsed() && left > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, b.in.size()));
      if (!source.readAt(at, b.in.data(), n)) return {DecodeStatus::Truncated, crc, {}};
      if (cipher) cipher->decrypt({b.in.data(), n});
      at += n;
      left -= n;
      inflater.input(b.in.data(), n);
    }
    size_t got = 0;
    const StreamInflater::Step step = inflater.decode(b.out.data(), b.out.size(), got);
    if (got > 0) {
      // Stops before the overshooting bytes reach the sink.
      if (got > data.uncompressedSize - produced) return badData("more data than its size says", crc);
      produced += got;
      crc = crcOf(crc, b.out.data(), got);
      if (sink && !sink(b.out.data(), got)) return {DecodeStatus::WriteFailed, crc, {}};
      reporter.bytesDone(got);
    }
    if (step == StreamInflater::Step::End) break;
    // Output of the damaged step has already been written and reported.
    if (step == StreamInflater::Step::Damaged) return badData("the compressed data is damaged", crc);
    // Nothing more comes out of what was given, and nothing is left to give.
    if (got == 0 && inflater.inputUsed() && left == 0) return badData("the compressed data ends early", crc);
  }
  // The stream ended at its end marker before the declared size was reached.
  if (produced != data.uncompressedSize) return badData("less data than its size says", crc);
  return finish(crc, data.expectedCrc, data.checkCrc);
}

DecodeResult EntryDecoder::decodeOther(zipformat::ByteSource& source, const EntryData& data,
                                       zipformat::DataDecryptor* cipher, const Sink& sink,
                                       Reporter& reporter) {
  Buffers& b = *m_buffers;
  uint64_t left = data.compressedSize;
  uint64_t at = data.offset;
  bool truncated = false;
  DecodeHelp help;
  // A cipher cannot go back to the start, which giving up a split needs.
  if (m_workers && !cipher && data.method == zipformat::kMethodBzip2 &&
      data.compressedSize > kBzip2SplitMinimum) {
    help.workers = m_workers;
    // Starts the input again from the entry's first byte, so the bzip2 decoder can decode plainly
    // when it gives up the split.
    help.restart = [&] {
      at = data.offset;
      left = data.compressedSize;
      return true;
    };
  }
  // A count of 0 tells the decoder the input has ended. A failed read is flagged and returns
  // false, which makes the decoder stop.
  const PullInput input = [&](const uint8_t*& bytes, size_t& count) {
    count = static_cast<size_t>(std::min<uint64_t>(left, b.in.size()));
    bytes = b.in.data();
    if (count == 0) return true;
    if (!source.readAt(at, b.in.data(), count)) {
      truncated = true;
      return false;
    }
    if (cipher) cipher->decrypt({b.in.data(), count});
    at += count;
    left -= count;
    return true;
  };
  uint64_t produced = 0;
  uint32_t crc = 0;
  bool tooMuch = false;
  bool writeFailed = false;
  // Returning false stops the decoder; the flags say why, since the decoder itself only reports
  // Stopped.
  const PushOutput output = [&](const uint8_t* bytes, size_t count) {
    if (count > data.uncompressedSize - produced) {
      tooMuch = true;
      return false;
    }
    produced += count;
    crc = crcOf(crc, bytes, count);
    if (sink && !sink(bytes, count)) {
      writeFailed = true;
      return false;
    }
    reporter.bytesDone(count);
    return true;
  };
  const StreamOutcome outcome = decodeMethod(data.method, data.uncompressedSize, input, output, help);
  // The flags are checked before the outcome because they hold the real reason behind a Stopped
  // outcome.
  if (truncated) return {DecodeStatus::Truncated, crc, {}};
  if (writeFailed) return {DecodeStatus::WriteFailed, crc, {}};
  if (tooMuch) return badData("more data than its size says", crc);
  switch (outcome.end) {
    case StreamEnd::Done: break;
    case StreamEnd::EndsEarly: return badData("the compressed data ends early", crc);
    case StreamEnd::Damaged:
    // A Stopped outcome with no flag set, or a damaged one, gives the decoder's detail when it has
    // one.
    case StreamEnd::Stopped: return badData(outcome.detail.empty() ? "the compressed data is damaged" : outcome.detail, crc);
  }
  // The decoder reported a clean end, but it came before the declared size.
  if (produced != data.uncompressedSize) return badData("less data than its size says", crc);
  return finish(crc, data.expectedCrc, data.checkCrc);
}

}  // namespace unziplib
