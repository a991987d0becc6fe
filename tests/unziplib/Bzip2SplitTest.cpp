// bzip2 streams decoded with their blocks spread over worker threads must
// give exactly what plain decoding gives: the same bytes and the same end,
// for sound streams of one to many blocks, streams back to back, and cut or
// damaged ones (where the split gives up and plain decoding decides).

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "unziplib/Bzip2Blocks.h"
#include "unziplib/MethodDecoder.h"
#include "zipformat/MethodNames.h"
#include "zipformat/WorkerPool.h"

namespace {

using unziplib::SplitEnd;
using unziplib::StreamEnd;
using Bytes = std::vector<uint8_t>;

// Words and numbers, which bzip2 packs about 3.5:1: a block of level 1
// (100,000 bytes) stays a block of its own.
Bytes text(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  static const char* const kWords[] = {"archive", "entry", "block", "stream", "folder", "zip",
                                       "data",    "size",  "crc",   "mark",   "worker", "bits"};
  Bytes out;
  while (out.size() < size) {
    const char* word = kWords[random() % 12];
    out.insert(out.end(), word, word + std::strlen(word));
    const std::string number = std::to_string(random() % 100000);
    out.insert(out.end(), number.begin(), number.end());
    out.push_back(random() % 9 == 0 ? '\n' : ' ');
  }
  out.resize(size);
  return out;
}

Bytes compress(const Bytes& data, int level) {
  unsigned size = static_cast<unsigned>(data.size() + data.size() / 50 + 700);
  Bytes out(size);
  char none = 0;  // the library wants a buffer even for no bytes
  char* source = data.empty() ? &none : const_cast<char*>(reinterpret_cast<const char*>(data.data()));
  const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, source,
                                          static_cast<unsigned>(data.size()), level, 0, 0);
  EXPECT_EQ(rc, BZ_OK);
  out.resize(size);
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Where the second block mark begins, in bits (the first is at bit 32).
uint64_t secondBlockBit(const Bytes& stream) {
  for (uint64_t bit = 33; bit + 48 <= stream.size() * 8; ++bit) {
    uint64_t v = 0;
    for (uint64_t i = 0; i < 48; ++i) v = (v << 1) | ((stream[(bit + i) / 8] >> (7 - (bit + i) % 8)) & 1);
    if (v == 0x314159265359) return bit;
  }
  ADD_FAILURE() << "no second block";
  return 0;
}

struct Decoded {
  StreamEnd end = StreamEnd::Done;
  Bytes bytes;
};

// Decodes `stream` as an entry declared `declared` bytes long, in pieces
// of `piece` bytes, with or without workers.
Decoded decode(const Bytes& stream, uint64_t declared, zipformat::WorkerPool* workers, size_t piece = 65536) {
  size_t at = 0;
  const unziplib::PullInput input = [&](const uint8_t*& bytes, size_t& count) {
    count = std::min(piece, stream.size() - at);
    bytes = stream.data() + at;
    at += count;
    return true;
  };
  Decoded run;
  const unziplib::PushOutput output = [&](const uint8_t* bytes, size_t count) {
    if (count > declared - run.bytes.size()) return false;
    run.bytes.insert(run.bytes.end(), bytes, bytes + count);
    return true;
  };
  unziplib::DecodeHelp help;
  if (workers) {
    help.workers = workers;
    help.restart = [&] {
      at = 0;
      return true;
    };
  }
  run.end = unziplib::decodeMethod(zipformat::kMethodBzip2, declared, input, output, help).end;
  return run;
}

struct SplitCase {
  const char* title;
  std::function<Bytes()> stream;
  Bytes data;              // what a sound stream decodes to; empty for damaged ones
  SplitEnd split;          // what the split alone makes of it
  uint64_t declared = 0;   // 0: the data's size, or 8 MB for damaged streams
};

std::vector<SplitCase> cases() {
  const Bytes small = text(150000, 1);
  const Bytes large = text(1500000, 2);
  const Bytes big = text(2400000, 3);
  std::vector<SplitCase> c;
  c.push_back({"one block at level 9", [=] { return compress(small, 9); }, small, SplitEnd::Done});
  c.push_back({"two blocks at level 1", [=] { return compress(small, 1); }, small, SplitEnd::Done});
  c.push_back({"many blocks at level 1", [=] { return compress(large, 1); }, large, SplitEnd::Done});
  c.push_back({"three blocks at level 9", [=] { return compress(big, 9); }, big, SplitEnd::Done});
  c.push_back({"an empty stream", [] { return compress({}, 9); }, {}, SplitEnd::Done});
  c.push_back({"streams back to back, of levels 1 and 9",
               [=] { return compress(large, 1) + compress(small, 9); }, large + small, SplitEnd::Done});
  c.push_back({"bytes after the stream that are no stream are left alone",
               [=] { return compress(large, 1) + Bytes{'j', 'u', 'n', 'k', 0, 1, 2}; }, large,
               SplitEnd::Done});
  c.push_back({"a stream cut in a later block",
               [=] {
                 Bytes s = compress(large, 1);
                 s.resize(s.size() * 2 / 3);
                 return s;
               },
               {}, SplitEnd::GivenUp});
  c.push_back({"a byte changed in the second block",
               [=] {
                 Bytes s = compress(large, 1);
                 s[secondBlockBit(s) / 8 + 200] ^= 0x5A;
                 return s;
               },
               {}, SplitEnd::GivenUp});
  c.push_back({"a block mark inside the data of the second block",
               [=] {
                 Bytes s = compress(large, 1);
                 const size_t at = secondBlockBit(s) / 8 + 300;
                 const uint8_t mark[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
                 std::memcpy(s.data() + at, mark, sizeof mark);
                 return s;
               },
               {}, SplitEnd::GivenUp});
  c.push_back({"a wrong CRC of the whole stream",
               [=] {
                 Bytes s = compress(large, 1);
                 s[s.size() - 2] ^= 0x10;  // inside the CRC behind the end mark
                 return s;
               },
               {}, SplitEnd::GivenUp});
  c.push_back({"more data than the entry declares", [=] { return compress(large, 1); }, {},
               SplitEnd::GivenUp, 1000});
  return c;
}

class Bzip2Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Bzip2Split, GivesWhatPlainDecodingGives) {
  const SplitCase& c = GetParam();
  const Bytes stream = c.stream();
  const uint64_t declared = c.declared ? c.declared : c.data.empty() ? 8u << 20 : c.data.size();
  zipformat::WorkerPool workers(2);

  const Decoded plain = decode(stream, declared, nullptr);
  const bool sound = c.split == SplitEnd::Done;
  if (sound) {
    EXPECT_EQ(plain.end, StreamEnd::Done);
    EXPECT_TRUE(plain.bytes == c.data);
  } else {
    EXPECT_NE(plain.end, StreamEnd::Done);
  }
  for (size_t piece : {size_t{1} << 16, size_t{7}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    const Decoded split = decode(stream, declared, &workers, piece);
    EXPECT_EQ(split.end, plain.end);
    EXPECT_TRUE(split.bytes == plain.bytes);
  }

  // The split alone: it takes the sound streams whole; from the others it
  // hands on only the start of the true output. Either as a thread of its
  // own or as one of the workers (which decodes the blocks nobody took).
  for (bool amongWorkers : {false, true}) {
    SCOPED_TRACE(amongWorkers ? "among the workers" : "beside the workers");
    size_t at = 0;
    const unziplib::PullInput input = [&](const uint8_t*& bytes, size_t& count) {
      count = std::min<size_t>(65536, stream.size() - at);
      bytes = stream.data() + at;
      at += count;
      return true;
    };
    Bytes handed;
    const unziplib::PushOutput output = [&](const uint8_t* bytes, size_t count) {
      handed.insert(handed.end(), bytes, bytes + count);
      return true;
    };
    const unziplib::SplitOutcome outcome =
        unziplib::decodeBzip2Blocks(input, output, workers, declared, amongWorkers);
    EXPECT_EQ(outcome.end, c.split);
    EXPECT_EQ(outcome.handedOn, handed.size());
    ASSERT_LE(handed.size(), plain.bytes.size());
    EXPECT_TRUE(std::equal(handed.begin(), handed.end(), plain.bytes.begin()));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Bzip2Split, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                           std::string name;
                           for (const char* p = info.param.title; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
