// Deflated entries too big to decode in one piece go through the streaming
// inflater: sound, cut, damaged and mis-sized streams must each end the way
// they end for small entries, when extracting and when only testing.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "unziplib/EntryDecoder.h"
#include "unziplib/Reporter.h"
#include "zipformat/ByteSource.h"
#include "zipformat/ZipFormat.h"

namespace {

using Bytes = std::vector<uint8_t>;
using unziplib::DecodeStatus;

// 18 MB (more than one piece takes) of words, with a stretch of noise that
// deflate keeps in stored blocks.
const Bytes& payload() {
  // Built once on first call and shared by every run; the fixed seed 17 gives the same bytes on
  // every machine.
  static const Bytes bytes = [] {
    std::mt19937 random(17);
    static const char* const kWords[] = {"entry ", "stream ", "block ", "window ", "folder\n", "size "};
    Bytes out;
    // Stops once 18u << 20 = 18,874,368 bytes are reached, so the last word and number can run
    // slightly past it.
    while (out.size() < (18u << 20)) {
      if (out.size() == (9u << 20))
        for (int i = 0; i < 300000; ++i) out.push_back(static_cast<uint8_t>(random()));
      const char* word = kWords[random() % 6];
      out.insert(out.end(), word, word + std::strlen(word));
      const std::string number = std::to_string(random() % 1000);
      out.insert(out.end(), number.begin(), number.end());
    }
    return out;
  }();
  return bytes;
}

// Raw deflate of the payload; `flushAt` > 0 puts a full flush there, which
// writes an empty stored block (00 00 FF FF) into the stream.
Bytes deflateOf(const Bytes& data, size_t flushAt, size_t* markAt = nullptr) {
  z_stream z{};
  // A negative window size asks for raw deflate with no zlib header or trailer, the form zip
  // entries store.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound covers the whole input, and 64 bytes are added for the flush, so the single
  // Z_FINISH call below can finish into this buffer.
  Bytes out(deflateBound(&z, data.size()) + 64);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  z.next_in = const_cast<uint8_t*>(data.data());
  if (flushAt > 0) {
    z.avail_in = static_cast<uInt>(flushAt);
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    // A full flush ends with an empty stored block whose last four bytes are the zero length and
    // its complement, 00 00 FF FF, so they start four bytes before the output so far.
    if (markAt) *markAt = z.total_out - 4;
  }
  // next_in has already moved past the flushed part, so only the rest is given; with flushAt 0
  // that is all the data.
  z.avail_in = static_cast<uInt>(data.size() - flushAt);
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Outcome {
  DecodeStatus status;
  std::string detail;
  Bytes bytes;
};

Outcome extract(const Bytes& stream, const unziplib::EntryData& data) {
  zipformat::MemorySource source(stream);
  unziplib::EntryDecoder decoder;
  unziplib::Reporter reporter(nullptr, 0);
  Outcome o;
  // The sink appends each decoded piece and returns true so decoding goes on.
  const auto result = decoder.decode(source, data, nullptr, [&](const uint8_t* b, size_t n) {
    o.bytes.insert(o.bytes.end(), b, b + n);
    return true;
  }, reporter);
  o.status = result.status;
  o.detail = result.detail;
  return o;
}

struct Case {
  const char* what;
  DecodeStatus status;
  const char* detail;
};

TEST(BigDeflateStream, EndsAsTheDataSays) {
  const Bytes& plain = payload();
  const uint32_t crc = static_cast<uint32_t>(crc32(0, plain.data(), static_cast<uInt>(plain.size())));
  size_t mark = 0;
  // The flush sits after 4u << 20 = 4,194,304 input bytes; mark is the offset of its 00 00 FF FF.
  const Bytes sound = deflateOf(plain, 4u << 20, &mark);
  ASSERT_EQ(0, std::memcmp(sound.data() + mark, "\x00\x00\xff\xff", 4));

  struct Run {
    Case expect;
    Bytes stream;
    uint64_t declared;
    uint32_t crc;
  };
  std::vector<Run> runs;
  runs.push_back({{"sound", DecodeStatus::Ok, ""}, sound, plain.size(), crc});
  runs.push_back({{"bytes after the stream's end", DecodeStatus::Ok, ""},
                  [&] { Bytes s = sound; s.insert(s.end(), 100, 0x5a); return s; }(), plain.size(), crc});
  runs.push_back({{"a wrong CRC", DecodeStatus::CrcMismatch, ""}, sound, plain.size(), crc ^ 1});
  // Cuts after 1 byte, inside the stored block's complement (mark + 2 keeps only 00 00), halfway,
  // and one byte short of the end.
  for (size_t cut : {size_t{1}, mark + 2, sound.size() / 2, sound.size() - 1})
    runs.push_back({{"cut", DecodeStatus::BadData, "the compressed data ends early"},
                    Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(cut)), plain.size(), crc});
  runs.push_back({{"declared one byte short", DecodeStatus::BadData, "more data than its size says"}, sound,
                  plain.size() - 1, crc});
  runs.push_back({{"declared one byte long", DecodeStatus::BadData, "less data than its size says"}, sound,
                  plain.size() + 1, crc});
  // Setting bits 1 and 2 of the first byte makes the first block's type 3, which deflate reserves.
  runs.push_back({{"a reserved block type first", DecodeStatus::BadData, "the compressed data is damaged"},
                  [&] { Bytes s = sound; s[0] |= 0x06; return s; }(), plain.size(), crc});
  // 0xfe makes the complement FE FF instead of FF FF, so the length check of the flushed stored
  // block fails.
  runs.push_back({{"a stored block whose length check fails, 4 MB in", DecodeStatus::BadData,
                   "the compressed data is damaged"},
                  [&] { Bytes s = sound; s[mark + 2] = 0xfe; return s; }(), plain.size(), crc});

  for (const Run& run : runs) {
    SCOPED_TRACE(run.expect.what);
    unziplib::EntryData data;
    data.method = zipformat::kMethodDeflated;
    data.compressedSize = run.stream.size();
    data.uncompressedSize = run.declared;
    data.expectedCrc = run.crc;
    // Every run must take the streaming path, including the runs whose declared size is one byte
    // off.
    ASSERT_FALSE(unziplib::fitsOnePiece(data));

    const Outcome o = extract(run.stream, data);
    EXPECT_EQ(o.status, run.expect.status);
    EXPECT_EQ(o.detail, run.expect.detail);
    if (o.status == DecodeStatus::Ok || o.status == DecodeStatus::CrcMismatch) {
      EXPECT_TRUE(o.bytes == plain);
    } else {  // what came out before the fault is the data's start
      ASSERT_LE(o.bytes.size(), plain.size());
      EXPECT_TRUE(std::equal(o.bytes.begin(), o.bytes.end(), plain.begin()));
    }

    // Testing checks the stream ahead; what it cannot vouch for is decoded
    // again the ordinary way.
    zipformat::MemorySource source(run.stream);
    const unziplib::DecodedAhead ahead = unziplib::checkAhead(source, data);
    // For sound streams the checked steps must add up to the whole payload; for any fault only
    // BadData is required, without its detail.
    if (run.expect.status == DecodeStatus::Ok || run.expect.status == DecodeStatus::CrcMismatch) {
      EXPECT_EQ(ahead.result.status, run.expect.status);
      uint64_t total = 0;
      for (uint32_t step : ahead.steps) total += step;
      EXPECT_EQ(total, plain.size());
    } else {
      EXPECT_EQ(ahead.result.status, DecodeStatus::BadData);
    }
  }
}

}  // namespace
