#include "ziplib/EntryWriter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>

#include "libabi/LibraryRecords.h"
#include "platform/HostFiles.h"
#include "platform/Utf8.h"
#include "platform/WinPath.h"
#include "ziplib/EntryMetadata.h"
#include "ziplib/ZipLibraryError.h"
#include "ziplib/ZipRecordWriter.h"
#include "zipformat/LeReader.h"
#include "zipformat/WorkerPool.h"
#include "zipformat/AesCrypto.h"
#include "zipformat/MethodNames.h"
#include "zipformat/ZipCrypto.h"

namespace ziplib {
namespace {

constexpr size_t kChunk = 1 << 20;
// What an AES entry needs to be read: the version of the format that
// introduced it.
constexpr uint16_t kVersionNeededAes = 51;
constexpr size_t kAesSaltSize = 16;  // AES-256

// A new AES-256 cipher, its salt from the system's random source; `head`
// gets what goes in front of the data (salt and password check).
std::unique_ptr<zipformat::AesCipher> newAesCipher(const std::string& password,
                                                   std::vector<uint8_t>& head) {
  std::array<uint8_t, kAesSaltSize> salt{};
  if (!zipformat::systemRandom(salt))
    throw ZipLibraryError(vmklib::zp::kErrWrite, "The system's random source failed: nothing was encrypted.");
  auto cipher = std::make_unique<zipformat::AesCipher>(password, zipformat::kAes256, salt);
  if (!cipher->ok())
    throw ZipLibraryError(vmklib::zp::kErrWrite, "AES encryption could not be set up: nothing was encrypted.");
  const auto check = cipher->passwordCheck();
  head.assign(salt.begin(), salt.end());
  head.insert(head.end(), check.begin(), check.end());
  return cipher;
}
// From this size on an entry is written with a Zip64 field in its local
// header: room for the file to grow a little while it is read.
constexpr uint64_t kZip64From = 0xF0000000u;
// A big file goes to the workers in pieces of this size.
constexpr size_t kPiece = 2u << 20;
// Files read and compressed ahead of the one being written: enough to keep
// every worker busy on tiny files, little enough that the memory stays
// small whatever the sizes (each may hold its bytes and their compressed
// form).
constexpr size_t kMaxAheadFiles = 256;
constexpr uint64_t kMaxAheadBytes = 16u << 20;
// A batch of small files for one worker: few enough that every worker gets
// some of those read ahead, small enough that a cancel waits for little.
constexpr size_t kBatchFiles = 32;
constexpr uint64_t kBatchBytes = 1u << 20;

// zlib's stream state, ended whatever happens.
class DeflateStream {
 public:
  explicit DeflateStream(int level) {
    if (deflateInit2(&m_z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw ZipLibraryError(vmklib::zp::kErrWrite, "The compressor cannot be started.");
  }
  ~DeflateStream() { deflateEnd(&m_z); }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  z_stream& z() { return m_z; }

 private:
  z_stream m_z{};
};

// Inflate state that ends itself.
class Inflater {
 public:
  Inflater() { m_ok = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (m_ok) inflateEnd(&m_stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return m_ok; }
  z_stream& stream() { return m_stream; }

 private:
  z_stream m_stream{};
  bool m_ok = false;
};

bool hasNonAscii(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Flag bits 1 and 2 tell readers how hard deflate worked.
uint16_t levelFlags(int level) {
  if (level >= 8) return 0x0002;
  if (level == 2) return 0x0004;
  if (level == 1) return 0x0006;
  return 0;
}

}  // namespace

// The caller's levels are zip's 1 to 9. libdeflate's level 7 already packs
// documents, sources and programs a little tighter than zlib's 9; its
// higher levels cost two to five times as much for a few tenths of a
// percent, so 7 serves 8 and 9 as well. At the other end libdeflate's 1
// packs a documents folder a little looser than other tools' fastest
// level, where its 2 packs nearly one percent tighter for a fraction more
// time: zip's 1 takes libdeflate's 2. Between them the numbers agree.
int libdeflateLevel(int zipLevel) { return zipLevel <= 2 ? 2 : std::min(zipLevel, 7); }

// libdeflate compressors of one level, handed to whichever thread needs
// one. Making a compressor costs more than compressing a small file.
class CompressorCache {
 public:
  explicit CompressorCache(int level) : m_level(level) {}
  ~CompressorCache() {
    for (libdeflate_compressor* c : m_free) libdeflate_free_compressor(c);
  }
  CompressorCache(const CompressorCache&) = delete;
  CompressorCache& operator=(const CompressorCache&) = delete;

  class Lease {
   public:
    explicit Lease(CompressorCache& cache) : m_cache(cache), m_compressor(cache.take()) {}
    ~Lease() { m_cache.give(m_compressor); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    libdeflate_compressor* get() const { return m_compressor; }

   private:
    CompressorCache& m_cache;
    libdeflate_compressor* m_compressor;
  };

 private:
  libdeflate_compressor* take() {
    {
      std::lock_guard lock(m_mutex);
      if (!m_free.empty()) {
        libdeflate_compressor* c = m_free.back();
        m_free.pop_back();
        return c;
      }
    }
    libdeflate_compressor* c = libdeflate_alloc_compressor(m_level);
    if (!c) throw ZipLibraryError(vmklib::zp::kErrWrite, "The compressor cannot be started.");
    return c;
  }
  void give(libdeflate_compressor* c) {
    std::lock_guard lock(m_mutex);
    m_free.push_back(c);
  }

  int m_level;
  std::mutex m_mutex;
  std::vector<libdeflate_compressor*> m_free;
};

namespace {

// Whether deflate would find nothing to gain: none of a few samples spread
// over the bytes shrinks at all at the fastest level. Photos, videos and
// archives are then stored without being compressed in full first, which
// for them ends in storing anyway; data where any sample shrinks is
// compressed.
class IncompressibleProbe {
 public:
  static constexpr size_t kSample = 16 * 1024;
  static constexpr int kSamples = 6;

  explicit IncompressibleProbe(CompressorCache& probes) : m_lease(probes), m_out(kSample) {}
  // True when `sample` does not shrink.
  bool gainsNothing(const uint8_t* sample, size_t count) {
    return libdeflate_deflate_compress(m_lease.get(), sample, count, m_out.data(), count - 1) == 0;
  }
  // The offset of sample i of `kSamples` in `size` bytes.
  static uint64_t sampleAt(int i, uint64_t size) {
    return (size - kSample) / (kSamples - 1) * static_cast<uint64_t>(i);
  }

 private:
  CompressorCache::Lease m_lease;
  std::vector<uint8_t> m_out;
};

bool gainsNothing(CompressorCache& probes, const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 4 * IncompressibleProbe::kSample) return false;
  IncompressibleProbe probe(probes);
  for (int i = 0; i < IncompressibleProbe::kSamples; ++i) {
    const uint64_t at = IncompressibleProbe::sampleAt(i, bytes.size());
    if (!probe.gainsNothing(bytes.data() + at, IncompressibleProbe::kSample)) return false;
  }
  return true;
}

// Fills `piece` as far as the file goes (shortened at its end); the bytes
// read, or -1 on a read error.
int64_t readPiece(platform::File& in, std::vector<uint8_t>& piece) {
  size_t have = 0;
  while (have < piece.size()) {
    const int64_t n = in.read(piece.data() + have, piece.size() - have);
    if (n < 0) return -1;
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  piece.resize(have);
  return static_cast<int64_t>(have);
}

// Stored blocks that do not end the stream: always valid, whatever the
// bytes.
void appendStoredBlocks(std::vector<uint8_t>& out, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const size_t n = std::min<size_t>(count, 0xFFFF);
    const uint8_t header[] = {0x00, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                              static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)};
    out.insert(out.end(), header, header + sizeof header);
    out.insert(out.end(), bytes, bytes + n);
    bytes += n;
    count -= n;
  }
}

// Turns a complete deflate stream into the middle part of a longer one:
// the final-block bit of its last block is cleared, and an empty stored
// block brings it to a byte boundary (the form of zlib's sync flush), so
// that the next part can follow. zlib's inflate, stopping at each block,
// tells where the last block's header is and how many bits pad the end.
bool continueStream(std::vector<uint8_t>& packed, size_t expected) {
  Inflater inflater;
  if (!inflater.ok()) return false;
  z_stream& z = inflater.stream();
  std::vector<uint8_t> scratch(expected);
  z.next_in = packed.data();
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = scratch.data();
  z.avail_out = static_cast<uInt>(scratch.size());
  // Each call decodes one block and stops behind it; data_type then holds
  // the bits still unused (in bits 0-5), 64 once the final block was begun
  // and 128 at a block's end.
  uint64_t blockStartBit = 0;  // the first block starts at bit 0
  int unusedBits = 0;
  for (;;) {
    if (inflate(&z, Z_BLOCK) != Z_OK || !(z.data_type & 128)) return false;
    unusedBits = z.data_type & 63;
    if (z.data_type & 64) break;  // the block that started at blockStartBit was the final one
    blockStartBit = z.total_in * 8 - static_cast<uint64_t>(unusedBits);
  }
  if (unusedBits > 7 || z.total_in != packed.size() || z.total_out != expected) return false;
  const uint64_t lastHeaderBit = blockStartBit;
  packed[lastHeaderBit / 8] &= static_cast<uint8_t>(~(1u << (lastHeaderBit % 8)));
  packed.back() &= static_cast<uint8_t>((1u << (8 - unusedBits)) - 1);
  // The stored block's three header bits go into the padding if they fit.
  if (unusedBits < 3) packed.push_back(0x00);
  static constexpr uint8_t kEmptyStoredLengths[] = {0x00, 0x00, 0xFF, 0xFF};
  packed.insert(packed.end(), std::begin(kEmptyStoredLengths), std::end(kEmptyStoredLengths));
  return true;
}

// Runs on a worker: reads a whole-buffer file and compresses it. Touches
// nothing but the file and what it returns.
EntryWriter::Prepared prepareWhole(const std::string& hostPath, size_t expected, bool deflate,
                                   bool readAttributes, CompressorCache* compressors,
                                   CompressorCache* probes) {
  using Status = EntryWriter::Prepared::Status;
  EntryWriter::Prepared p;
  platform::File in = platform::File::openFound(hostPath);
  if (!in.isOpen()) {
    p.status = Status::CannotOpen;
    return p;
  }
  if (readAttributes) p.storedAttributes = platform::storedDosAttributes(in.descriptor());
  std::vector<uint8_t> bytes(expected);
  size_t have = 0;
  while (have < expected) {
    const int64_t n = in.read(bytes.data() + have, std::min(kChunk, expected - have));
    if (n < 0) {
      p.status = Status::Unreadable;
      p.bytesRead = have;
      return p;
    }
    if (n == 0) break;  // the file shrank meanwhile: take what is there
    have += static_cast<size_t>(n);
  }
  p.after = in.stamp();
  in.close();
  bytes.resize(have);
  p.bytesRead = have;
  p.crc = libdeflate_crc32(0, bytes.data(), have);
  if (deflate && have > 0 && !gainsNothing(*probes, bytes)) {
    CompressorCache::Lease compressor(*compressors);
    std::vector<uint8_t> packed(libdeflate_deflate_compress_bound(compressor.get(), have));
    const size_t n = libdeflate_deflate_compress(compressor.get(), bytes.data(), have,
                                                 packed.data(), packed.size());
    if (n > 0 && n < have) {
      packed.resize(n);
      p.payload = std::move(packed);
      p.deflated = true;
      return p;
    }
  }
  p.payload = std::move(bytes);
  return p;
}

// Runs on a worker: one piece of a big file as deflate blocks that leave
// the stream open. Pieces are compressed apart, so none refers back into
// another.
std::vector<uint8_t> compressPiece(CompressorCache& compressors, const std::vector<uint8_t>& piece) {
  std::vector<uint8_t> packed;
  {
    CompressorCache::Lease compressor(compressors);
    packed.resize(libdeflate_deflate_compress_bound(compressor.get(), piece.size()));
    const size_t n = libdeflate_deflate_compress(compressor.get(), piece.data(), piece.size(),
                                                 packed.data(), packed.size());
    packed.resize(n < piece.size() ? n : 0);
  }
  if (packed.empty() || !continueStream(packed, piece.size())) {
    packed.clear();
    appendStoredBlocks(packed, piece.data(), piece.size());
  }
  return packed;
}

}  // namespace

EntryWriter::EntryWriter(ArchiveOutput& out, Reporter& reporter, EntryOptions options,
                         zipformat::WorkerPool& pool)
    : m_out(out), m_reporter(reporter), m_options(std::move(options)), m_pool(pool),
      m_compressors(std::make_shared<CompressorCache>(libdeflateLevel(m_options.level))),
      m_probes(std::make_shared<CompressorCache>(1)),
      m_random(std::random_device{}()) {}

EntryWriter::~EntryWriter() = default;

std::array<uint8_t, 11> EntryWriter::randomBytes() {
  std::array<uint8_t, 11> r;
  for (uint8_t& b : r) b = static_cast<uint8_t>(m_random());
  return r;
}

void EntryWriter::planZip64(const SourceItem& item, zipformat::CentralEntry& e) {
  e.zip64 = item.info.size >= kZip64From;
  if (e.zip64) e.versionNeeded = std::max(e.versionNeeded, kVersionZip64);
}

void EntryWriter::recordSizes(zipformat::CentralEntry& e, uint64_t headerAt, uint32_t crc,
                              uint64_t packed, uint64_t unpacked) {
  e.crc = crc;
  e.compressedSize = packed;
  e.uncompressedSize = unpacked;
  if (e.zip64) {
    std::string wide;
    zipformat::appendU64(wide, e.uncompressedSize);
    zipformat::appendU64(wide, e.compressedSize);
    m_out.patch(localZip64SizesAt(e, headerAt), wide.data(), wide.size());
    std::string crcBytes;
    zipformat::appendU32(crcBytes, e.crc);
    m_out.patch(headerAt + 14, crcBytes.data(), crcBytes.size());
    return;
  }
  // Planned without a Zip64 field, the local header cannot take these sizes.
  if (packed > kMaxZip32 || unpacked > kMaxZip32)
    throw ZipLibraryError(vmklib::zp::kErrTooLarge,
                          "Grew beyond 4 GiB while being added; the archive is left unchanged.");
  std::string sizes;
  zipformat::appendU32(sizes, e.crc);
  zipformat::appendU32(sizes, static_cast<uint32_t>(e.compressedSize));
  zipformat::appendU32(sizes, static_cast<uint32_t>(e.uncompressedSize));
  m_out.patch(headerAt + 14, sizes.data(), sizes.size());
}

// A file written to while it is read gives an entry that matches neither
// its old nor its new content. The entry stays as it was read (its CRC and
// sizes agree with the bytes stored), and the file is named so the user
// knows that copy is not the file as it stands; the add then ends with an
// error. Size and modification time, before and after the read, are what
// betray a change; the second look is at the open file, not its name again.
void EntryWriter::reportIfChanged(const SourceItem& item, uint64_t bytesRead,
                                  const std::optional<platform::FileStamp>& now) {
  if (bytesRead == item.info.size && now && now->size == item.info.size &&
      now->modified == item.info.modified && now->modifiedNs == item.info.modifiedNs)
    return;
  m_reporter.message(vmklib::zp::kErrSourceChanged,
                     "Changed while it was being added, stored as read: " + item.winPath);
}

uint16_t EntryWriter::methodFor(const SourceItem& item) const {
  if (m_options.level == 0 || item.info.isDirectory || item.info.size == 0)
    return zipformat::kMethodStored;
  const std::string ext = platform::extractFileExt(item.storedName);
  for (const std::string& suffix : m_options.storeSuffixes)
    if (!ext.empty() && platform::sameTextIgnoringCase(ext, suffix)) return zipformat::kMethodStored;
  return zipformat::kMethodDeflated;
}

zipformat::CentralEntry EntryWriter::baseEntry(const SourceItem& item) const {
  zipformat::CentralEntry e;
  e.name = item.storedName;
  e.versionMadeBy = kVersionMadeBy;
  e.hostMadeBy = zipformat::kHostUnix;
  e.versionNeeded = kVersionNeeded;
  // The flag promises UTF-8; a host name in another encoding is stored as
  // the bytes it is, without the flag, so that readers neither refuse it nor
  // garble it, and extracting gives the same bytes back.
  e.flags = hasNonAscii(e.name) && platform::isValidUtf8(e.name) ? zipformat::kFlagUtf8 : 0;
  e.method = zipformat::kMethodStored;
  e.dosDateTime = platform::dateTimeToDos(item.info.modified);
  e.externalAttributes = externalAttributesOf(item.info);
  e.extra = timestampField(item.info.modified);
  return e;
}

bool EntryWriter::takesWhole(const SourceItem& item) const {
  return !item.info.isDirectory && !item.isLink() && item.info.size <= kWholeFileLimit;
}

bool EntryWriter::canStart() const {
  return m_ahead.empty() || (m_ahead.size() < kMaxAheadFiles && m_aheadBytes < kMaxAheadBytes);
}

void EntryWriter::start(uint64_t key, const SourceItem& item) {
  if (!takesWhole(item) || m_ahead.count(key)) return;
  const bool deflate = methodFor(item) == zipformat::kMethodDeflated;
  const size_t expected = static_cast<size_t>(item.info.size);
  if (!m_open) m_open = std::make_shared<Batch>();
  m_open->jobs.push_back(Batch::Job{item.hostPath, expected, deflate, item.info.storedAttributesUnread});
  m_open->bytes += expected;
  m_ahead.emplace(key, Ahead{m_open, m_open->jobs.size() - 1, expected});
  m_aheadBytes += expected;
  if (m_open->jobs.size() >= kBatchFiles || m_open->bytes >= kBatchBytes) submitOpenBatch();
}

void EntryWriter::submitOpenBatch() {
  std::shared_ptr<Batch> batch = std::move(m_open);
  m_open.reset();
  batch->result = m_pool.run([jobs = std::move(batch->jobs), cache = m_compressors, probes = m_probes] {
    std::vector<Prepared> done;
    done.reserve(jobs.size());
    for (const Batch::Job& job : jobs)
      done.push_back(prepareWhole(job.hostPath, job.expected, job.deflate, job.readAttributes,
                                  cache.get(), probes.get()));
    return done;
  });
}

EntryWriter::Prepared& EntryWriter::prepared(uint64_t key, const SourceItem& item) {
  auto it = m_ahead.find(key);
  if (it == m_ahead.end()) {
    m_current = prepareWhole(item.hostPath, static_cast<size_t>(item.info.size),
                             methodFor(item) == zipformat::kMethodDeflated,
                             item.info.storedAttributesUnread, m_compressors.get(), m_probes.get());
    return m_current;
  }
  Ahead ahead = std::move(it->second);
  m_ahead.erase(it);
  m_aheadBytes -= ahead.bytes;
  if (ahead.batch == m_open) submitOpenBatch();  // wanted now: no more files join it
  Batch& batch = *ahead.batch;
  if (!batch.collected) {
    batch.done = batch.result.get();
    batch.collected = true;
  }
  m_current = std::move(batch.done[ahead.index]);
  return m_current;
}

namespace {

// The DOS attributes of an item listed without its stored ones, now that
// they are known.
void settleAttributes(SourceItem& item, std::optional<uint32_t> stored) {
  if (!item.info.storedAttributesUnread) return;
  item.info.dosAttributes = platform::dosAttributesOf(item.info.name, item.info.unixMode, stored);
  item.info.storedAttributesUnread = false;
}

}  // namespace

bool EntryWriter::add(uint64_t key, SourceItem& item, zipformat::CentralEntry& written) {
  if (item.info.isDirectory) settleAttributes(item, platform::storedDosAttributes(item.winPath));
  zipformat::CentralEntry e = baseEntry(item);
  if (item.info.isDirectory) {
    m_reporter.fileStarted(item.storedName, 0);
    m_out.write(localHeader(e));
    written = e;
    return true;
  }
  if (item.isLink()) {
    // The target is the entry's data, stored (and encrypted like a file's).
    m_reporter.fileStarted(item.storedName, item.linkTarget.size());
    Prepared link;
    link.payload.assign(item.linkTarget.begin(), item.linkTarget.end());
    link.bytesRead = link.payload.size();
    link.crc = libdeflate_crc32(0, link.payload.data(), link.payload.size());
    m_reporter.bytesDone(link.bytesRead);
    addWhole(item, link, e);
    written = e;
    return true;
  }
  if (takesWhole(item)) {
    Prepared& p = prepared(key, item);
    if (p.status == Prepared::Status::CannotOpen) {
      m_reporter.message(vmklib::zp::kErrSourceOpen, "Cannot open, left out: " + item.winPath);
      return false;
    }
    m_reporter.fileStarted(item.storedName, item.info.size);
    m_reporter.bytesDone(p.bytesRead);
    if (p.status == Prepared::Status::Unreadable) {
      m_reporter.message(vmklib::zp::kErrSourceOpen, "Read error, left out: " + item.winPath);
      return false;
    }
    settleAttributes(item, p.storedAttributes);
    e.externalAttributes = externalAttributesOf(item.info);
    e.method = methodFor(item);
    if (e.method == zipformat::kMethodDeflated) e.flags |= levelFlags(m_options.level);
    addWhole(item, p, e);
    const std::optional<platform::FileStamp> after = p.after;
    p = Prepared{};
    reportIfChanged(item, e.uncompressedSize, after);
    written = e;
    return true;
  }
  platform::File in = platform::File::openFound(item.hostPath);
  if (!in.isOpen()) {
    m_reporter.message(vmklib::zp::kErrSourceOpen, "Cannot open, left out: " + item.winPath);
    return false;
  }
  settleAttributes(item, platform::storedDosAttributes(in.descriptor()));
  e.externalAttributes = externalAttributesOf(item.info);
  m_reporter.fileStarted(item.storedName, item.info.size);
  e.method = methodFor(item);
  if (e.method == zipformat::kMethodDeflated) e.flags |= levelFlags(m_options.level);
  Outcome outcome = Outcome::Larger;
  if (e.method == zipformat::kMethodDeflated && m_options.password.empty())
    outcome = fileGainsNothing(in, item.info.size) ? Outcome::Larger : addChunked(item, in, e);
  else
    outcome = addStreamed(item, in, e);
  if (outcome == Outcome::Larger) {
    // Incompressible data (video, archives): stored costs less.
    e = baseEntry(item);
    if (in.seek(0) < 0) outcome = Outcome::Unreadable;
    else outcome = addStreamed(item, in, e);
  }
  if (outcome == Outcome::Unreadable) {
    m_reporter.message(vmklib::zp::kErrSourceOpen, "Read error, left out: " + item.winPath);
    return false;
  }
  reportIfChanged(item, e.uncompressedSize, in.stamp());
  written = e;
  return true;
}

EntryWriter::Outcome EntryWriter::addWhole(const SourceItem& item, Prepared& p,
                                           zipformat::CentralEntry& e) {
  if (!p.deflated) {
    e.method = zipformat::kMethodStored;
    e.flags &= ~levelFlags(m_options.level);
  }
  e.crc = p.crc;
  e.uncompressedSize = p.bytesRead;
  e.compressedSize = p.payload.size();
  if (!m_options.password.empty() && m_options.aes) {
    markAes(e);
    std::vector<uint8_t> head;
    const std::unique_ptr<zipformat::AesCipher> cipher = newAesCipher(m_options.password, head);
    cipher->encrypt({p.payload.data(), p.payload.size()});
    const auto code = cipher->code();
    e.compressedSize += head.size() + code.size();
    m_out.write(localHeader(e));
    m_out.write(head.data(), head.size());
    m_out.write(p.payload.data(), p.payload.size());
    m_out.write(code.data(), code.size());
    return Outcome::Done;
  }
  if (m_options.password.empty()) {
    m_out.write(localHeader(e));
    m_out.write(p.payload.data(), p.payload.size());
    return Outcome::Done;
  }
  e.flags |= zipformat::kFlagEncrypted;
  e.compressedSize += zipformat::kCryptHeaderSize;
  zipformat::ZipCrypto crypto(m_options.password);
  const auto random = randomBytes();
  const auto header = crypto.makeHeader(random, zipformat::cryptCheckByte(p.crc, 0, false));
  crypto.encrypt({p.payload.data(), p.payload.size()});
  m_out.write(localHeader(e));
  m_out.write(header.data(), header.size());
  m_out.write(p.payload.data(), p.payload.size());
  return Outcome::Done;
}

void EntryWriter::markAes(zipformat::CentralEntry& e) const {
  e.extra += zipformat::aesFieldRecord({zipformat::kAesVersion2, zipformat::kAes256, e.method});
  e.method = zipformat::kMethodAes;
  e.flags |= zipformat::kFlagEncrypted;
  e.crc = 0;  // AE-2: the authentication code stands in for the CRC
  e.versionNeeded = std::max<uint16_t>(e.versionNeeded, kVersionNeededAes);
}

bool EntryWriter::fileGainsNothing(platform::File& in, uint64_t size) {
  IncompressibleProbe probe(*m_probes);
  std::vector<uint8_t> sample(IncompressibleProbe::kSample);
  bool nothing = true;
  for (int i = 0; i < IncompressibleProbe::kSamples && nothing; ++i) {
    const uint64_t at = IncompressibleProbe::sampleAt(i, size);
    nothing = in.seek(static_cast<int64_t>(at)) >= 0 &&
              in.readFully(sample.data(), sample.size()) == sample.size() &&
              probe.gainsNothing(sample.data(), sample.size());
  }
  // A read that fails here fails again, and is reported, when the file is read.
  return in.seek(0) >= 0 && nothing;
}

// A big file without a password: the sizes are patched into the local
// header afterwards, so the pieces can be written as they come back.
EntryWriter::Outcome EntryWriter::addChunked(const SourceItem& item, platform::File& in,
                                             zipformat::CentralEntry& e) {
  const uint64_t headerAt = m_out.position();
  planZip64(item, e);
  m_out.write(localHeader(e));
  const size_t maxPending = static_cast<size_t>(m_pool.threads()) + 2;
  std::deque<std::future<std::vector<uint8_t>>> pending;
  uint64_t packedTotal = 0;
  auto writeOldest = [&] {
    const std::vector<uint8_t> packed = pending.front().get();
    pending.pop_front();
    m_out.write(packed.data(), packed.size());
    packedTotal += packed.size();
  };
  uint32_t crc = 0;
  uint64_t total = 0;
  for (;;) {
    auto piece = std::make_shared<std::vector<uint8_t>>(kPiece);
    const int64_t n = readPiece(in, *piece);
    if (n < 0) {
      pending.clear();
      m_out.truncateTo(headerAt);
      return Outcome::Unreadable;
    }
    if (n == 0) break;
    crc = libdeflate_crc32(crc, piece->data(), piece->size());
    total += piece->size();
    if (total > kMaxZip32 && !e.zip64)
      throw ZipLibraryError(vmklib::zp::kErrTooLarge,
                        "Grew beyond 4 GiB while being added: " + item.winPath);
    m_reporter.bytesDone(piece->size());
    pending.push_back(m_pool.run([cache = m_compressors, piece] { return compressPiece(*cache, *piece); }));
    while (pending.size() >= maxPending) writeOldest();
  }
  while (!pending.empty()) writeOldest();
  // An empty final block ends the stream.
  static constexpr uint8_t kFinalBlock[] = {0x03, 0x00};
  m_out.write(kFinalBlock, sizeof kFinalBlock);
  packedTotal += sizeof kFinalBlock;
  if (packedTotal >= total) {
    m_out.truncateTo(headerAt);
    return Outcome::Larger;
  }
  recordSizes(e, headerAt, crc, packedTotal, total);
  return Outcome::Done;
}

EntryWriter::Outcome EntryWriter::addStreamed(const SourceItem& item, platform::File& in,
                                              zipformat::CentralEntry& e) {
  const bool aes = !m_options.password.empty() && m_options.aes;
  const bool encrypt = !m_options.password.empty() && !aes;  // the traditional cipher
  const bool useDeflate = e.method == zipformat::kMethodDeflated;
  const uint64_t headerAt = m_out.position();
  if (encrypt) e.flags |= zipformat::kFlagEncrypted | zipformat::kFlagDataDescriptor;
  if (aes) markAes(e);
  planZip64(item, e);
  m_out.write(localHeader(e));
  std::optional<zipformat::ZipCrypto> crypto;
  std::unique_ptr<zipformat::AesCipher> aesCipher;
  uint64_t packedTotal = 0;
  size_t cipherHeader = 0;
  if (aes) {
    std::vector<uint8_t> head;
    aesCipher = newAesCipher(m_options.password, head);
    m_out.write(head.data(), head.size());
    packedTotal += head.size();
    cipherHeader = head.size();
  }
  if (encrypt) {
    cipherHeader = zipformat::kCryptHeaderSize;
    crypto.emplace(m_options.password);
    const auto random = randomBytes();
    const auto header = crypto->makeHeader(random, zipformat::cryptCheckByte(0, e.dosDateTime, true));
    m_out.write(header.data(), header.size());
    packedTotal += header.size();
  }
  std::optional<DeflateStream> stream;
  if (useDeflate) stream.emplace(std::clamp(m_options.level, 1, 9));
  m_in.resize(kChunk);
  m_packed.resize(kChunk);
  uint32_t crc = 0;
  uint64_t total = 0;
  auto emit = [&](uint8_t* bytes, size_t n) {
    if (crypto) crypto->encrypt({bytes, n});
    if (aesCipher) aesCipher->encrypt({bytes, n});
    m_out.write(bytes, n);
    packedTotal += n;
  };
  for (;;) {
    const int64_t n = in.read(m_in.data(), kChunk);
    if (n < 0) {
      m_out.truncateTo(headerAt);
      return Outcome::Unreadable;
    }
    crc = libdeflate_crc32(crc, m_in.data(), static_cast<size_t>(n));
    total += static_cast<uint64_t>(n);
    if (total > kMaxZip32 && !e.zip64)
      throw ZipLibraryError(vmklib::zp::kErrTooLarge,
                        "Grew beyond 4 GiB while being added: " + item.winPath);
    if (n > 0) m_reporter.bytesDone(static_cast<uint64_t>(n));
    if (!useDeflate) {
      if (n == 0) break;
      emit(m_in.data(), static_cast<size_t>(n));
      continue;
    }
    z_stream& z = stream->z();
    z.next_in = m_in.data();
    z.avail_in = static_cast<uInt>(n);
    const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
      z.next_out = m_packed.data();
      z.avail_out = static_cast<uInt>(m_packed.size());
      rc = deflate(&z, flush);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        throw ZipLibraryError(vmklib::zp::kErrWrite, "The compressor failed on " + item.winPath);
      const size_t produced = m_packed.size() - z.avail_out;
      if (produced) emit(m_packed.data(), produced);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (n == 0) break;
  }
  const uint64_t dataSize = packedTotal - cipherHeader;
  if (useDeflate && dataSize >= total) {
    m_out.truncateTo(headerAt);
    return Outcome::Larger;
  }
  if (aesCipher) {
    const auto code = aesCipher->code();
    m_out.write(code.data(), code.size());
    packedTotal += code.size();
    crc = 0;  // AE-2
  }
  recordSizes(e, headerAt, crc, packedTotal, total);
  if (encrypt)
    m_out.write(dataDescriptor(e));
  return Outcome::Done;
}

}  // namespace ziplib
