#include "unziplib/Bzip2Blocks.h"

#include <bzlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "zipformat/WorkerPool.h"

namespace unziplib {
namespace {

constexpr uint64_t kBlockMark = 0x314159265359;
constexpr uint64_t kEndMark = 0x177245385090;
constexpr uint64_t kMask48 = (uint64_t{1} << 48) - 1;
constexpr int kMarkBits = 48;
constexpr int kCrcBits = 32;
constexpr uint64_t kHeaderBits = 32;  // "BZh" and the block size digit
// The largest block (900,000 bytes after the first run-length step) packs
// into well under this even when nothing compresses; a longer stretch
// without a mark is not a stream the split takes.
constexpr uint64_t kMaxPackedBlockBits = uint64_t{2} << 20 << 3;
// What one block may decode to while it waits its turn. A block of long
// runs of one byte can decode to about 46 MB; such entries are left to
// plain decoding rather than held several at a time.
constexpr size_t kMaxBlockOutput = 16u << 20;
// A block holds up to this many bytes per level digit before its runs of
// one byte are expanded: the first output buffer of a block, so that most
// fit at once.
constexpr size_t kBlockBytesPerLevel = 100000;
// What is handed to the output at a time, so that progress and a cancel
// come as often as with plain decoding.
constexpr size_t kHandOnChunk = 256 * 1024;

// The values the two bytes after a mark's first byte take, for both marks
// at each of the eight bit positions in that byte: a quick test before the
// exact one.
class MarkFilter {
 public:
  MarkFilter() {
    for (uint64_t mark : {kBlockMark, kEndMark}) {
      for (int shift = 0; shift < 8; ++shift) {
        const uint64_t window = mark << (16 - shift);
        const unsigned key = static_cast<unsigned>((window >> 40) & 0xFFFF);
        m_bits[key >> 3] |= static_cast<uint8_t>(1u << (key & 7));
      }
    }
  }
  bool mayHold(uint8_t second, uint8_t third) const {
    const unsigned key = (unsigned{second} << 8) | third;
    return (m_bits[key >> 3] >> (key & 7)) & 1;
  }

 private:
  std::array<uint8_t, 65536 / 8> m_bits{};
};

const MarkFilter& markFilter() {
  static const MarkFilter filter;
  return filter;
}

uint64_t bigEndian64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

// Appends bits to a byte buffer, the first bit in the top of each byte.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
  void put(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      m_acc = static_cast<uint8_t>((m_acc << 1) | ((value >> i) & 1));
      if (++m_used == 8) {
        m_out.push_back(m_acc);
        m_acc = 0;
        m_used = 0;
      }
    }
  }
  void flush() {
    if (m_used > 0) m_out.push_back(static_cast<uint8_t>(m_acc << (8 - m_used)));
    m_acc = 0;
    m_used = 0;
  }

 private:
  std::vector<uint8_t>& m_out;
  uint8_t m_acc = 0;
  int m_used = 0;
};

// The memory the blocks of one entry reuse: the decoder's tables and the
// byte buffers. Taken fresh for every block, each page of them would be
// mapped and cleared anew, which costs about a third of the decoding.
class BlockMemory {
 public:
  // Room for the kept tables up front: giving one back happens inside the
  // decoder, where nothing may throw.
  BlockMemory() { m_tables.reserve(kKeptTables); }
  BlockMemory(const BlockMemory&) = delete;
  BlockMemory& operator=(const BlockMemory&) = delete;
  ~BlockMemory() {
    for (void* table : m_tables) std::free(table);
  }

  // For the decoder (its bzalloc and bzfree).
  static void* allocate(void* opaque, int count, int size) {
    return static_cast<BlockMemory*>(opaque)->takeTable(static_cast<size_t>(count) * static_cast<size_t>(size));
  }
  static void release(void* opaque, void* table) {
    static_cast<BlockMemory*>(opaque)->giveTable(table);
  }

  // A buffer of any size left by an earlier block, or an empty one.
  std::vector<uint8_t> takeBuffer() {
    std::lock_guard lock(m_mutex);
    if (m_buffers.empty()) return {};
    std::vector<uint8_t> buffer = std::move(m_buffers.back());
    m_buffers.pop_back();
    return buffer;
  }
  void giveBuffer(std::vector<uint8_t> buffer) noexcept {
    if (buffer.capacity() == 0) return;
    std::lock_guard lock(m_mutex);
    try {
      m_buffers.push_back(std::move(buffer));
    } catch (const std::bad_alloc&) {  // then it is simply not kept
    }
  }

 private:
  // Each table carries its size in front of it.
  static constexpr size_t kTableHeader = 16;
  static constexpr size_t kKeptTables = 2;

  void* takeTable(size_t size) {
    {
      std::lock_guard lock(m_mutex);
      for (auto it = m_tables.begin(); it != m_tables.end(); ++it) {
        size_t held = 0;
        std::memcpy(&held, *it, sizeof held);
        if (held != size) continue;
        void* table = *it;
        m_tables.erase(it);
        return static_cast<uint8_t*>(table) + kTableHeader;
      }
    }
    void* table = std::malloc(size + kTableHeader);
    if (!table) return nullptr;
    std::memcpy(table, &size, sizeof size);
    return static_cast<uint8_t*>(table) + kTableHeader;
  }
  void giveTable(void* table) {
    if (!table) return;
    void* block = static_cast<uint8_t*>(table) - kTableHeader;
    {
      std::lock_guard lock(m_mutex);
      // One decoder's tables are kept (it allocates two); more would only
      // hold memory while blocks run side by side.
      if (m_tables.size() < kKeptTables) {
        m_tables.push_back(block);
        return;
      }
    }
    std::free(block);
  }

  std::mutex m_mutex;
  std::vector<void*> m_tables;  // free ones
  std::vector<std::vector<uint8_t>> m_buffers;
};

// One block, wrapped as a stream of its own, and what it decodes to.
class BlockJob {
 public:
  enum class State { Ok, Failed };

  BlockJob(std::vector<uint8_t> stream, size_t maxOutput, std::shared_ptr<BlockMemory> memory)
      : m_stream(std::move(stream)),
        m_maxOutput(maxOutput),
        m_memory(std::move(memory)),
        m_finished(m_done.get_future()) {}

  // Decodes the block unless another thread took it first; true when it
  // did so now.
  bool runOnce() {
    if (m_claimed.exchange(true)) return false;
    try {
      decode();
    } catch (...) {  // out of memory: the block counts as not decoded
      m_state = State::Failed;
    }
    if (m_state != State::Ok) m_produced = 0;
    m_memory->giveBuffer(std::move(m_stream));
    m_done.set_value();
    return true;
  }
  // Makes sure nobody decodes the block (its result is not wanted).
  void drop() { m_claimed.exchange(true); }
  bool finished() const { return m_finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  void wait() const { m_finished.wait(); }
  State state() const { return m_state; }
  const uint8_t* output() const { return m_output.data(); }
  size_t produced() const { return m_produced; }
  // The output buffer, for the next block to use.
  std::vector<uint8_t> takeBuffer() { return std::move(m_output); }

 private:
  void decode() {
    bz_stream s{};
    s.bzalloc = &BlockMemory::allocate;
    s.bzfree = &BlockMemory::release;
    s.opaque = m_memory.get();
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return;
    std::unique_ptr<bz_stream, void (*)(bz_stream*)> end(&s, [](bz_stream* p) { BZ2_bzDecompressEnd(p); });
    s.next_in = reinterpret_cast<char*>(m_stream.data());
    s.avail_in = static_cast<unsigned>(m_stream.size());
    size_t have = 0;
    // One byte of room past the most allowed, so that a block that fills
    // it exactly still finds its end.
    const size_t room = m_maxOutput + 1;
    m_output = m_memory->takeBuffer();
    const size_t first = std::min(kBlockBytesPerLevel * static_cast<size_t>(m_stream[3] - '0') + 4096, room);
    if (m_output.size() < first) m_output.resize(first);
    for (;;) {
      const size_t size = std::min(m_output.size(), room);
      if (have == size) {
        if (size >= room) break;
        m_output.resize(std::min(size * 2, room));
        continue;
      }
      s.next_out = reinterpret_cast<char*>(m_output.data() + have);
      s.avail_out = static_cast<unsigned>(size - have);
      const int rc = BZ2_bzDecompress(&s);
      have = size - s.avail_out;
      if (rc == BZ_STREAM_END) {
        // The wrapped stream ends exactly with its last byte, or the block
        // was not where the marks said.
        if (s.avail_in == 0 && have <= m_maxOutput) m_state = State::Ok;
        break;
      }
      if (rc != BZ_OK) break;
      // Wanting more input than the block has: it was cut short.
      if (s.avail_in == 0 && s.avail_out > 0) break;
    }
    m_produced = have;
  }

  std::vector<uint8_t> m_stream;
  size_t m_maxOutput;
  std::shared_ptr<BlockMemory> m_memory;
  std::vector<uint8_t> m_output;  // its first m_produced bytes
  size_t m_produced = 0;
  State m_state = State::Failed;
  std::atomic<bool> m_claimed{false};
  std::promise<void> m_done;
  std::future<void> m_finished;
};

struct Mark {
  uint64_t bit = 0;  // where it begins, counted from the start of the entry
  bool end = false;  // the end mark, not a block's
};

class BlockSplitter {
 public:
  BlockSplitter(const PullInput& input, const PushOutput& output, zipformat::WorkerPool& workers,
                uint64_t expectedSize, bool amongWorkers)
      : m_input(input),
        m_output(output),
        m_workers(workers),
        m_maxOutput(static_cast<size_t>(std::min<uint64_t>(kMaxBlockOutput, expectedSize))),
        m_maxInFlight(workers.threads() + 1),
        m_amongWorkers(amongWorkers) {}
  BlockSplitter(const BlockSplitter&) = delete;
  BlockSplitter& operator=(const BlockSplitter&) = delete;
  // Blocks still queued when the split stops (given up, or a cancel
  // unwinding through it) are left undecoded; those running finish alone.
  ~BlockSplitter() {
    for (const std::shared_ptr<BlockJob>& job : m_inFlight) job->drop();
  }

  SplitOutcome run() {
    SplitEnd end = decodeStreams();
    if (end == SplitEnd::Done) end = handOnAll();
    return {end, m_handedOn};
  }

 private:
  enum class Found { Yes, Stopped, GivenUp };

  SplitEnd decodeStreams() {
    uint64_t at = 0;  // bit position of the next stream, always on a byte boundary
    for (bool first = true;; first = false) {
      uint8_t header[4];
      const Found got = readBytes(at / 8, header, sizeof header);
      if (got == Found::Stopped) return SplitEnd::Stopped;
      const bool isHeader = got == Found::Yes && header[0] == 'B' && header[1] == 'Z' &&
                            header[2] == 'h' && header[3] >= '1' && header[3] <= '9';
      if (!isHeader) {
        // Plain decoding ignores what follows a stream when it is not
        // another stream; a first stream must be there.
        return first ? SplitEnd::GivenUp : SplitEnd::Done;
      }
      const uint8_t level = header[3];
      uint64_t crc = 0;
      Mark mark;
      Found found = findMark(at + kHeaderBits, mark);
      if (found != Found::Yes) return found == Found::Stopped ? SplitEnd::Stopped : SplitEnd::GivenUp;
      if (mark.bit != at + kHeaderBits) return SplitEnd::GivenUp;
      while (!mark.end) {
        Mark next;
        found = findMark(mark.bit + kMarkBits + kCrcBits, next);
        if (found != Found::Yes) return found == Found::Stopped ? SplitEnd::Stopped : SplitEnd::GivenUp;
        if (next.bit - mark.bit > kMaxPackedBlockBits) return SplitEnd::GivenUp;
        const uint32_t blockCrc = static_cast<uint32_t>(bitsAt(mark.bit + kMarkBits, kCrcBits));
        crc = ((crc << 1) | (crc >> 31)) & 0xFFFFFFFF;
        crc ^= blockCrc;
        const SplitEnd sent = submit(level, mark.bit, next.bit, blockCrc);
        if (sent != SplitEnd::Done) return sent;
        mark = next;
      }
      const uint64_t afterEnd = mark.bit + kMarkBits + kCrcBits;
      if (!have(afterEnd)) return m_failed ? SplitEnd::Stopped : SplitEnd::GivenUp;
      if (bitsAt(mark.bit + kMarkBits, kCrcBits) != crc) return SplitEnd::GivenUp;
      at = (afterEnd + 7) / 8 * 8;
    }
  }

  // Pulls input until the bits before `bit` are held; false when the
  // input ends (or fails) first.
  bool have(uint64_t bit) {
    while (!m_ended && heldEnd() * 8 < bit) {
      if (!pull()) return false;
    }
    return heldEnd() * 8 >= bit;
  }

  // False when the input failed.
  bool pull() {
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    if (!m_input(bytes, count)) {
      m_failed = true;
      m_ended = true;
      return false;
    }
    if (count == 0) {
      m_ended = true;
      m_total = m_base + m_bytes.size();
      // Room for the scanner's eight-byte window past the end.
      m_bytes.insert(m_bytes.end(), 8, 0);
      return true;
    }
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    return true;
  }

  // Bytes the input really has, so far (the padding past its end not counted).
  uint64_t heldEnd() const { return m_ended ? m_total : m_base + m_bytes.size(); }

  Found readBytes(uint64_t at, uint8_t* out, size_t count) {
    while (!m_ended && m_base + m_bytes.size() < at + count) {
      if (!pull()) return Found::Stopped;
    }
    if (heldEnd() < at + count) return Found::GivenUp;
    std::memcpy(out, m_bytes.data() + (at - m_base), count);
    return Found::Yes;
  }

  // Up to 57 bits from bit `bit` on, which must be held.
  uint64_t bitsAt(uint64_t bit, int count) const {
    const size_t first = static_cast<size_t>(bit / 8 - m_base);
    uint64_t v = 0;
    const int skip = static_cast<int>(bit % 8);
    const size_t bytes = (static_cast<size_t>(skip + count) + 7) / 8;
    for (size_t i = 0; i < bytes; ++i) v = (v << 8) | m_bytes[first + i];
    const int extra = static_cast<int>(bytes * 8) - skip - count;
    v >>= extra;
    return v & ((uint64_t{1} << count) - 1);
  }

  // The first mark beginning at or after bit `from`.
  Found findMark(uint64_t from, Mark& mark) {
    const MarkFilter& filter = markFilter();
    uint64_t i = from / 8;
    for (;;) {
      if (m_failed) return Found::Stopped;
      if (i * 8 > from + kMaxPackedBlockBits) return Found::GivenUp;
      const uint64_t held = m_base + m_bytes.size();
      if (i + 8 > held) {
        if (m_ended) return Found::GivenUp;
        if (!pull()) return Found::Stopped;
        continue;
      }
      const uint8_t* p = m_bytes.data() + (i - m_base);
      const uint8_t* stop = m_bytes.data() + (held - 8 - m_base);
      for (; p <= stop; ++p) {
        if (!filter.mayHold(p[1], p[2])) continue;
        const uint64_t window = bigEndian64(p);
        const uint64_t byteAt = m_base + static_cast<uint64_t>(p - m_bytes.data());
        for (int shift = 0; shift < 8; ++shift) {
          const uint64_t value = (window >> (16 - shift)) & kMask48;
          if (value != kBlockMark && value != kEndMark) continue;
          const uint64_t bit = byteAt * 8 + static_cast<uint64_t>(shift);
          if (bit < from) continue;
          if (bit + kMarkBits > heldEnd() * 8) return Found::GivenUp;
          mark.bit = bit;
          mark.end = value == kEndMark;
          return Found::Yes;
        }
      }
      i = m_base + static_cast<uint64_t>(p - m_bytes.data());
    }
  }

  // Wraps the block [begin, end) as a stream of its own and starts it.
  SplitEnd submit(uint8_t level, uint64_t begin, uint64_t end, uint32_t blockCrc) {
    while (m_inFlight.size() >= m_maxInFlight) {
      const SplitEnd sent = handOnFront();
      if (sent != SplitEnd::Done) return sent;
    }
    const uint64_t count = end - begin;
    std::vector<uint8_t> stream = m_memory->takeBuffer();
    const size_t whole = static_cast<size_t>(count / 8);
    stream.resize(4 + whole);
    stream[0] = 'B';
    stream[1] = 'Z';
    stream[2] = 'h';
    stream[3] = level;
    const uint8_t* src = m_bytes.data() + (begin / 8 - m_base);
    const int shift = static_cast<int>(begin % 8);
    if (shift == 0) {
      std::memcpy(stream.data() + 4, src, whole);
    } else {
      // The byte after the block's last is held: the next mark follows it.
      for (size_t j = 0; j < whole; ++j)
        stream[4 + j] = static_cast<uint8_t>((src[j] << shift) | (src[j + 1] >> (8 - shift)));
    }
    BitWriter bits(stream);
    const int rest = static_cast<int>(count % 8);
    if (rest > 0) bits.put(bitsAt(begin + whole * 8, rest), rest);
    bits.put(kEndMark, kMarkBits);
    bits.put(blockCrc, kCrcBits);  // the CRC of a stream of one block is the block's
    bits.flush();

    // Nothing before the end of this block is needed again.
    const uint64_t keepFrom = end / 8;
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(keepFrom - m_base));
    m_base = keepFrom;

    auto job = std::make_shared<BlockJob>(std::move(stream), m_maxOutput, m_memory);
    m_inFlight.push_back(job);
    m_workers.submit([job] { job->runOnce(); });
    return SplitEnd::Done;
  }

  SplitEnd handOnFront() {
    std::shared_ptr<BlockJob> job = std::move(m_inFlight.front());
    m_inFlight.pop_front();
    // A worker waiting for another thread's block decodes the later ones
    // nobody took yet; any other thread would only make one more decoder
    // than there are workers.
    job->runOnce();
    while (m_amongWorkers && !job->finished()) {
      bool ran = false;
      for (const std::shared_ptr<BlockJob>& later : m_inFlight) {
        if (later->runOnce()) {
          ran = true;
          break;
        }
      }
      if (!ran) break;
    }
    job->wait();
    if (job->state() != BlockJob::State::Ok) return SplitEnd::GivenUp;
    const size_t produced = job->produced();
    for (size_t at = 0; at < produced; at += kHandOnChunk) {
      const size_t n = std::min(kHandOnChunk, produced - at);
      if (!m_output(job->output() + at, n)) return SplitEnd::Stopped;
      m_handedOn += n;
    }
    m_memory->giveBuffer(job->takeBuffer());
    return SplitEnd::Done;
  }

  SplitEnd handOnAll() {
    while (!m_inFlight.empty()) {
      const SplitEnd sent = handOnFront();
      if (sent != SplitEnd::Done) return sent;
    }
    return SplitEnd::Done;
  }

  const PullInput& m_input;
  const PushOutput& m_output;
  zipformat::WorkerPool& m_workers;
  size_t m_maxOutput;
  size_t m_maxInFlight;
  bool m_amongWorkers;
  // The input from byte m_base of the entry on.
  std::vector<uint8_t> m_bytes;
  uint64_t m_base = 0;
  bool m_ended = false;
  bool m_failed = false;
  uint64_t m_total = 0;  // the input's length, once it ended
  // Blocks started, oldest first; jobs still queued when the split stops
  // own all they touch, so they may finish after it.
  std::deque<std::shared_ptr<BlockJob>> m_inFlight;
  uint64_t m_handedOn = 0;
  std::shared_ptr<BlockMemory> m_memory = std::make_shared<BlockMemory>();
};

}  // namespace

SplitOutcome decodeBzip2Blocks(const PullInput& input, const PushOutput& output,
                               zipformat::WorkerPool& workers, uint64_t expectedSize,
                               bool amongWorkers) {
  BlockSplitter splitter(input, output, workers, expectedSize, amongWorkers);
  return splitter.run();
}

}  // namespace unziplib
