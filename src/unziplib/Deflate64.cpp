// The Deflate64 decoder: deflate's block structure and Huffman coding, with
// a 64 KiB window, length code 285 carrying 16 extra bits over a base of 3,
// and distance codes 30 and 31 reaching back to 65536 bytes.
//
// Huffman codes are decoded canonically a bit at a time: Deflate64 entries
// are rare enough that clarity wins over table speed here.

#include <array>
#include <cstring>
#include <vector>

#include "unziplib/MethodDecoder.h"

namespace unziplib {
namespace {

// Longest code length allowed; decode gives up after reading this many bits without a match.
constexpr int kMaxBits = 15;
// The window must hold 65536 bytes of history plus what waits to be pushed. Up to 65535 bytes can
// wait before a copy, and one copy adds at most 3 + 65535 = 65538, so under 200 KiB is ever in
// use; a power of two lets kWindowMask wrap positions.
constexpr size_t kWindowSize = size_t{1} << 18;  // history plus what is not yet pushed
constexpr size_t kWindowMask = kWindowSize - 1;
// The largest distance code, 31, reaches 49153 + 16383 = 65536, so a valid stream never exceeds
// this.
constexpr size_t kMaxDistance = 65536;
// Unpushed bytes that trigger a push: fewer, larger calls to the output.
constexpr size_t kPushAt = 65536;

// Indexed by length symbol minus 257; the last entry is symbol 285, whose 16 extra bits give
// lengths 3 to 65538.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                  15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Indexed by distance symbol; with kDistanceExtra, symbol 30 covers 32769 to 49152 and symbol 31
// covers 49153 to 65536.
constexpr std::array<uint32_t, 32> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<uint8_t, 32> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,
                                                    4, 5, 5, 6, 6, 7, 7,  8,  8,  9,  9,
                                                    10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Order in which the 3-bit lengths of the code-length code's 19 symbols arrive; symbols not sent
// keep length zero.
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// Thrown from anywhere in the decoder and caught only in inflate64, which turns it into the
// outcome; detail is null for a stop or an early end.
struct Failure {
  StreamEnd end;
  const char* detail;
};

[[noreturn]] void damaged(const char* detail) { throw Failure{StreamEnd::Damaged, detail}; }

// A canonical Huffman code: how many codes each length has, and the
// symbols in code order.
struct Huffman {
  // count[0] also counts unused symbols, but neither the space check below nor decode reads it.
  std::array<uint16_t, kMaxBits + 1> count{};
  std::vector<uint16_t> symbol;

  // False when the lengths over-subscribe the code space. Incomplete codes
  // are accepted (a single distance code is one); a code that is missing
  // fails when it is met.
  bool build(const uint8_t* lengths, size_t n) {
    count.fill(0);
    for (size_t i = 0; i < n; ++i) ++count[lengths[i]];
    // left is the code space still free: it starts at one slot, doubles with each bit of length
    // and loses one slot per code. Lengths 1,1 leave 0; lengths 1,1,1 leave -1 and fail.
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left <<= 1;
      left -= count[len];
      if (left < 0) return false;
    }
    // offset[len] is where symbols of length len start, so symbol ends up sorted by length and,
    // within a length, by value, as canonical decoding needs.
    std::array<uint16_t, kMaxBits + 2> offset{};
    for (int len = 1; len <= kMaxBits; ++len) offset[len + 1] = offset[len] + count[len];
    symbol.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
      if (lengths[i] != 0) symbol[offset[lengths[i]]++] = static_cast<uint16_t>(i);
    }
    return true;
  }
};

class Inflater64 {
 public:
  Inflater64(const PullInput& input, const PushOutput& output)
      : m_input(input), m_output(output), m_window(kWindowSize) {}

  // Each block starts with a final-block bit and a 2-bit type; after the final block the rest of
  // the window is pushed and any input left over is not read.
  void run() {
    bool last = false;
    while (!last) {
      last = bits(1) != 0;
      switch (bits(2)) {
        case 0: storedBlock(); break;
        case 1: fixedBlock(); break;
        case 2: dynamicBlock(); break;
        default: damaged("a block of an unknown type");
      }
    }
    push();
  }

 private:
  // Hands out input a byte at a time, pulling the next piece when the current one is used up. A
  // false pull means stop; an empty pull marks the end, and every later read fails the same way.
  uint8_t nextByte() {
    if (m_at == m_count) {
      if (m_ended) throw Failure{StreamEnd::EndsEarly, nullptr};
      const uint8_t* bytes = nullptr;
      size_t count = 0;
      if (!m_input(bytes, count)) throw Failure{StreamEnd::Stopped, nullptr};
      if (count == 0) {
        m_ended = true;
        throw Failure{StreamEnd::EndsEarly, nullptr};
      }
      m_bytes = bytes;
      m_count = count;
      m_at = 0;
    }
    return m_bytes[m_at++];
  }

  // need is at most 16. Bits arrive least significant first, and bytes are added only while too
  // few bits are held, so fewer than 8 remain after each call; need 0 returns 0 without reading.
  uint32_t bits(int need) {
    while (m_bitCount < need) {
      m_bitBuffer |= static_cast<uint64_t>(nextByte()) << m_bitCount;
      m_bitCount += 8;
    }
    const uint32_t value = static_cast<uint32_t>(m_bitBuffer & ((uint64_t{1} << need) - 1));
    m_bitBuffer >>= need;
    m_bitCount -= need;
    return value;
  }

  // code holds the bits read so far, first is the first code of the current length and index where
  // that length's symbols start. With lengths A=1, B=2, C=2: bit 0 gives code 0 below first 0 + 1,
  // so A; bits 1,0 give code 2 at length 2 with first 2, so symbol[1], B.
  int decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= static_cast<int>(bits(1));
      const int count = h.count[len];
      if (code - count < first) return h.symbol[static_cast<size_t>(index + (code - first))];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    damaged("a Huffman code that was never defined");
  }

  // Positions grow without bound; only the index into the window wraps.
  void put(uint8_t byte) {
    m_window[m_position & kWindowMask] = byte;
    ++m_position;
  }

  // Pushes what the window holds beyond what was pushed, in at most two
  // pieces (where it wraps).
  void push() {
    while (m_pushed < m_position) {
      const size_t start = static_cast<size_t>(m_pushed & kWindowMask);
      const size_t n = static_cast<size_t>(std::min<uint64_t>(m_position - m_pushed, kWindowSize - start));
      // A false return from the output ends the decoding as stopped.
      if (!m_output(m_window.data() + start, n)) throw Failure{StreamEnd::Stopped, nullptr};
      m_pushed += n;
    }
  }

  void pushWhenFull() {
    if (m_position - m_pushed >= kPushAt) push();
  }

  void storedBlock() {
    // Fewer than 8 bits are ever held between calls, so dropping them skips exactly the rest of
    // the current byte.
    m_bitBuffer = 0;  // to the byte boundary
    m_bitCount = 0;
    const uint32_t length = bits(16);
    const uint32_t check = bits(16);
    if ((length ^ 0xFFFF) != check) damaged("a stored block whose length check fails");
    // Checking after each byte keeps at most 65536 bytes unpushed here.
    for (uint32_t i = 0; i < length; ++i) {
      put(nextByte());
      pushWhenFull();
    }
  }

  void fixedBlock() {
    // Built on the first fixed block and kept; symbols 286 and 287 get lengths only to complete
    // the code and fail as nonexistent length codes if read.
    if (!m_fixedBuilt) {
      std::array<uint8_t, 288> lengths{};
      for (size_t i = 0; i < 144; ++i) lengths[i] = 8;
      for (size_t i = 144; i < 256; ++i) lengths[i] = 9;
      for (size_t i = 256; i < 280; ++i) lengths[i] = 7;
      for (size_t i = 280; i < 288; ++i) lengths[i] = 8;
      m_fixedLiterals.build(lengths.data(), lengths.size());
      std::array<uint8_t, 32> distances{};
      distances.fill(5);
      m_fixedDistances.build(distances.data(), distances.size());
      m_fixedBuilt = true;
    }
    codes(m_fixedLiterals, m_fixedDistances);
  }

  void dynamicBlock() {
    // Five bits over 257 can claim up to 288 literal codes, hence the check; distanceCount is at
    // most 32, which the tables hold.
    const size_t literalCount = bits(5) + 257;
    const size_t distanceCount = bits(5) + 1;
    const size_t lengthCodeCount = bits(4) + 4;
    if (literalCount > 286) damaged("more literal and length codes than there are");
    std::array<uint8_t, 19> codeLengths{};
    for (size_t i = 0; i < lengthCodeCount; ++i) codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(bits(3));
    Huffman lengthCode;
    if (!lengthCode.build(codeLengths.data(), codeLengths.size())) damaged("an over-full code length code");

    // Literal and distance lengths are read as one run, so a repeat may cross from one into the
    // other.
    std::array<uint8_t, 286 + 32> lengths{};
    const size_t total = literalCount + distanceCount;
    for (size_t i = 0; i < total;) {
      const int symbol = decode(lengthCode);
      if (symbol < 16) {
        lengths[i++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint8_t repeated = 0;
      size_t times = 0;
      // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 repeat zero 3 to 10 and 11
      // to 138 times, leaving repeated at 0.
      if (symbol == 16) {
        if (i == 0) damaged("a repeat with nothing to repeat");
        repeated = lengths[i - 1];
        times = 3 + bits(2);
      } else if (symbol == 17) {
        times = 3 + bits(3);
      } else {
        times = 11 + bits(7);
      }
      if (i + times > total) damaged("code lengths running past their count");
      while (times-- > 0) lengths[i++] = repeated;
    }
    // Without an end code the block could never finish.
    if (lengths[256] == 0) damaged("a block without an end code");
    Huffman literals, distances;
    if (!literals.build(lengths.data(), literalCount)) damaged("an over-full literal code");
    if (!distances.build(lengths.data() + literalCount, distanceCount)) damaged("an over-full distance code");
    codes(literals, distances);
  }

  void codes(const Huffman& literals, const Huffman& distances) {
    for (;;) {
      const int symbol = decode(literals);
      if (symbol < 256) {
        put(static_cast<uint8_t>(symbol));
        pushWhenFull();
        continue;
      }
      if (symbol == 256) return;
      const size_t lengthIndex = static_cast<size_t>(symbol - 257);
      if (lengthIndex >= kLengthBase.size()) damaged("a length code that does not exist");
      const uint32_t length = kLengthBase[lengthIndex] + bits(kLengthExtra[lengthIndex]);
      const int distanceSymbol = decode(distances);
      if (distanceSymbol >= 32) damaged("a distance code that does not exist");
      const uint32_t distance = kDistanceBase[static_cast<size_t>(distanceSymbol)] +
                                bits(kDistanceExtra[static_cast<size_t>(distanceSymbol)]);
      // A copy may not reach before the first byte decoded, nor beyond the 64 KiB the window is
      // sized to keep.
      if (distance > m_position || distance > kMaxDistance) damaged("a distance reaching before the start");
      // Copied one byte at a time so overlapping copies repeat: after "a", distance 1 and length 4
      // write "aaaa".
      for (uint32_t i = 0; i < length; ++i) {
        put(m_window[(m_position - distance) & kWindowMask]);
      }
      // Pushing only after the whole copy is why the window makes room for a full copy on top of
      // unpushed bytes.
      pushWhenFull();
    }
  }

  const PullInput& m_input;
  const PushOutput& m_output;
  const uint8_t* m_bytes = nullptr;
  size_t m_count = 0;
  size_t m_at = 0;
  bool m_ended = false;
  uint64_t m_bitBuffer = 0;
  int m_bitCount = 0;
  std::vector<uint8_t> m_window;
  uint64_t m_position = 0;  // bytes decoded so far
  uint64_t m_pushed = 0;    // of which pushed
  Huffman m_fixedLiterals, m_fixedDistances;
  bool m_fixedBuilt = false;
};

}  // namespace

// Only Failure is caught; any other exception leaves this function.
StreamOutcome inflate64(const PullInput& input, const PushOutput& output) {
  try {
    Inflater64(input, output).run();
    return {StreamEnd::Done, {}};
  } catch (const Failure& f) {
    return {f.end, f.detail ? f.detail : ""};
  }
}

}  // namespace unziplib
