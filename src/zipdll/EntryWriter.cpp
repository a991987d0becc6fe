/*
 * Writes one source item into the archive as a local header, an optional encryption header and the
 * data, stored or deflated, and hands the finished central entry back through add's out parameter.
 * Files up to kWholeFileLimit are read whole into m_in and compressed in one libdeflate call, so
 * the CRC and sizes are known before the header is written. Larger files go through zlib in
 * chunks: the header is written first and its CRC and size fields are patched afterwards. When
 * deflate does not shrink the data, the whole path switches to stored in memory, while the
 * streamed path cuts the output back and writes the entry again as stored. The buffers m_in and
 * m_packed are reused from entry to entry.
 */
#include "zipdll/EntryWriter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <optional>

#include "archive/LibraryRecords.h"
#include "platform/WinPath.h"
#include "zipdll/ZipDllError.h"
#include "zipdll/ZipRecordWriter.h"
#include "zipformat/LeReader.h"
#include "zipformat/ZipCrypto.h"

namespace zipdll {
namespace {

constexpr size_t kChunk = 1 << 20;
// Largest size or offset accepted, since sizes and offsets are written as 32-bit fields.
constexpr uint64_t kMaxZip32 = 0xFFFFFFFEu;

// zlib's stream state, ended whatever happens.
class DeflateStream {
 public:
  // Negative window bits give raw deflate data with no zlib header or trailer, which is the form
  // zip entry data takes. The destructor ends the stream even when a write throws halfway through.
  explicit DeflateStream(int level) {
    if (deflateInit2(&m_z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw ZipDllError(vmklib::zp::kErrWrite, "The compressor cannot be started.");
  }
  ~DeflateStream() { deflateEnd(&m_z); }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  z_stream& z() { return m_z; }

 private:
  z_stream m_z{};
};

// Any byte of 0x80 or above marks the name as non-ASCII and sets the UTF-8 flag; pure ASCII names
// leave it clear.
bool hasNonAscii(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Flag bits 1 and 2 tell readers how hard deflate worked.
uint16_t levelFlags(int level) {
  // Example: levels 8 and 9 give 0x0002, level 1 gives 0x0006, and levels 3 to 7 give 0.
  if (level >= 8) return 0x0002;
  if (level == 2) return 0x0004;
  if (level == 1) return 0x0006;
  return 0;
}

}  // namespace

void EntryWriter::CompressorDeleter::operator()(libdeflate_compressor* c) const {
  libdeflate_free_compressor(c);
}

EntryWriter::EntryWriter(ArchiveOutput& out, Reporter& reporter, EntryOptions options)
    : m_out(out), m_reporter(reporter), m_options(std::move(options)),
      m_random(std::random_device{}()) {
  // Level 0 means store everything, so no compressor is allocated and methodFor never picks
  // deflate. Other levels are clamped to 1..9.
  if (m_options.level > 0)
    m_compressor.reset(libdeflate_alloc_compressor(std::clamp(m_options.level, 1, 9)));
}

EntryWriter::~EntryWriter() = default;

// Each draw of m_random is cut to its low byte.
std::array<uint8_t, 11> EntryWriter::randomBytes() {
  std::array<uint8_t, 11> r;
  for (uint8_t& b : r) b = static_cast<uint8_t>(m_random());
  return r;
}

// Throws once the write position passes kMaxZip32; this is checked before each entry and again
// before a streamed entry is finished.
void EntryWriter::checkOffset() const {
  if (m_out.position() > kMaxZip32)
    throw ZipDllError(vmklib::zp::kErrTooLarge,
                      "The archive would grow beyond 4 GiB; it is left unchanged.");
}

// Stored for level 0, for directories, for empty files and for names whose extension matches a
// storeSuffixes entry, ignoring case; a name with no extension never matches.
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
  e.flags = hasNonAscii(e.name) ? zipformat::kFlagUtf8 : 0;
  e.method = zipformat::kMethodStored;
  e.dosDateTime = platform::dateTimeToDos(item.info.modified);
  // The Unix mode goes in the upper 16 bits; only the low 6 DOS attribute bits go in the lower
  // ones.
  e.externalAttributes = (item.info.unixMode << 16) | (item.info.dosAttributes & 0x3F);
  return e;
}

// Returns false when the item is left out after a message, with nothing of it left in the output;
// limits that concern the whole archive throw instead. Directories get a header and no data.
bool EntryWriter::add(const SourceItem& item, zipformat::CentralEntry& written) {
  checkOffset();
  zipformat::CentralEntry e = baseEntry(item);
  if (item.info.isDirectory) {
    m_reporter.fileStarted(item.storedName, 0);
    m_out.write(localHeader(e));
    written = e;
    return true;
  }
  // This is the size recorded in item.info; a file that grows beyond the limit later is caught in
  // addStreamed.
  if (item.info.size > kMaxZip32) {
    m_reporter.message(vmklib::zp::kErrTooLarge,
                       "Too large for a zip archive (4 GiB and more), left out: " + item.winPath);
    return false;
  }
  platform::File in = platform::File::open(item.winPath, platform::OpenMode::Read);
  if (!in.isOpen()) {
    m_reporter.message(vmklib::zp::kErrSourceOpen, "Cannot open, left out: " + item.winPath);
    return false;
  }
  m_reporter.fileStarted(item.storedName, item.info.size);
  e.method = methodFor(item);
  if (e.method == zipformat::kMethodDeflated) e.flags |= levelFlags(m_options.level);
  Outcome outcome = item.info.size <= kWholeFileLimit ? addWhole(item, in, e)
                                                      : addStreamed(item, in, e);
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
  written = e;
  return true;
}

EntryWriter::Outcome EntryWriter::addWhole(const SourceItem& item, platform::File& in,
                                           zipformat::CentralEntry& e) {
  // Reads at most the size recorded in item.info, in kChunk pieces so that progress is reported
  // along the way; the extra bytes of a file that has grown are not read.
  const size_t expected = static_cast<size_t>(item.info.size);
  m_in.resize(expected);
  size_t have = 0;
  while (have < expected) {
    const int64_t n = in.read(m_in.data() + have, std::min(kChunk, expected - have));
    if (n < 0) return Outcome::Unreadable;
    if (n == 0) break;  // the file shrank meanwhile: take what is there
    have += static_cast<size_t>(n);
    m_reporter.bytesDone(static_cast<uint64_t>(n));
  }
  const uint32_t crc = libdeflate_crc32(0, m_in.data(), have);
  const uint8_t* payload = m_in.data();
  size_t payloadSize = have;
  if (e.method == zipformat::kMethodDeflated && have > 0) {
    m_packed.resize(libdeflate_deflate_compress_bound(m_compressor.get(), have));
    const size_t packed =
        libdeflate_deflate_compress(m_compressor.get(), m_in.data(), have, m_packed.data(),
                                    m_packed.size());
    // Deflated data is kept only if it is strictly smaller; otherwise the entry is stored and the
    // level bits set in add are cleared again. Example: 100 bytes that pack into 100 are stored.
    if (packed > 0 && packed < have) {
      payload = m_packed.data();
      payloadSize = packed;
    } else {
      e.method = zipformat::kMethodStored;
      e.flags &= ~levelFlags(m_options.level);
    }
  } else {
    e.method = zipformat::kMethodStored;
  }
  e.crc = crc;
  e.uncompressedSize = have;
  e.compressedSize = payloadSize;
  if (m_options.password.empty()) {
    m_out.write(localHeader(e));
    m_out.write(payload, payloadSize);
    return Outcome::Done;
  }
  // The size in the header includes the encryption header. The CRC is known before anything is
  // written, so the check byte is derived from it.
  e.flags |= zipformat::kFlagEncrypted;
  e.compressedSize += zipformat::kCryptHeaderSize;
  zipformat::ZipCrypto crypto(m_options.password);
  const auto random = randomBytes();
  const auto header = crypto.makeHeader(random, zipformat::cryptCheckByte(crc, 0, false));
  // Encryption happens in place in whichever buffer holds the payload, so that buffer no longer
  // holds plain data afterwards.
  uint8_t* mutablePayload = payload == m_packed.data() ? m_packed.data() : m_in.data();
  crypto.encrypt({mutablePayload, payloadSize});
  m_out.write(localHeader(e));
  m_out.write(header.data(), header.size());
  m_out.write(mutablePayload, payloadSize);
  return Outcome::Done;
}

EntryWriter::Outcome EntryWriter::addStreamed(const SourceItem& item, platform::File& in,
                                              zipformat::CentralEntry& e) {
  const bool encrypt = !m_options.password.empty();
  const bool useDeflate = e.method == zipformat::kMethodDeflated;
  // headerAt is where the local header starts; it serves both for cutting the output back and for
  // patching the header at the end.
  const uint64_t headerAt = m_out.position();
  // The CRC is not known when the encryption header is written, so the check byte comes from the
  // DOS time and the data descriptor flag is set.
  if (encrypt) e.flags |= zipformat::kFlagEncrypted | zipformat::kFlagDataDescriptor;
  m_out.write(localHeader(e));
  std::optional<zipformat::ZipCrypto> crypto;
  uint64_t packedTotal = 0;
  if (encrypt) {
    crypto.emplace(m_options.password);
    const auto random = randomBytes();
    const auto header = crypto->makeHeader(random, zipformat::cryptCheckByte(0, e.dosDateTime, true));
    m_out.write(header.data(), header.size());
    // packedTotal counts the encryption header as part of the compressed size.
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
    m_out.write(bytes, n);
    packedTotal += n;
  };
  // A read of 0 ends the input; with deflate, that last pass still runs with Z_FINISH so zlib
  // gives out what it still holds.
  for (;;) {
    const int64_t n = in.read(m_in.data(), kChunk);
    if (n < 0) {
      m_out.truncateTo(headerAt);
      return Outcome::Unreadable;
    }
    crc = libdeflate_crc32(crc, m_in.data(), static_cast<size_t>(n));
    total += static_cast<uint64_t>(n);
    // A file that grows past the limit while it is read throws, since no size field could hold it.
    if (total > kMaxZip32)
      throw ZipDllError(vmklib::zp::kErrTooLarge,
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
    // Output is drained in pieces the size of m_packed: a full buffer means zlib may have more,
    // and when finishing, the loop runs until Z_STREAM_END. Z_BUF_ERROR only says no progress was
    // possible and is not taken as failure.
    do {
      z.next_out = m_packed.data();
      z.avail_out = static_cast<uInt>(m_packed.size());
      rc = deflate(&z, flush);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        throw ZipDllError(vmklib::zp::kErrWrite, "The compressor failed on " + item.winPath);
      const size_t produced = m_packed.size() - z.avail_out;
      if (produced) emit(m_packed.data(), produced);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (n == 0) break;
  }
  const uint64_t dataSize = packedTotal - (encrypt ? zipformat::kCryptHeaderSize : 0);
  // Example: 1000 input bytes packed into 1005 give a dataSize of 1005 ≥ 1000, so the entry is cut
  // off and add writes it again stored.
  if (useDeflate && dataSize >= total) {
    m_out.truncateTo(headerAt);
    return Outcome::Larger;
  }
  checkOffset();
  e.crc = crc;
  e.compressedSize = packedTotal;
  e.uncompressedSize = total;
  std::string sizes;
  zipformat::appendU32(sizes, e.crc);
  zipformat::appendU32(sizes, static_cast<uint32_t>(e.compressedSize));
  zipformat::appendU32(sizes, static_cast<uint32_t>(e.uncompressedSize));
  // Overwrites the header's CRC and both size fields in place, at the header written before the
  // data.
  m_out.patch(headerAt + 14, sizes.data(), sizes.size());
  // Encrypted entries also carry the same three values in a data descriptor after the data.
  if (encrypt)
    m_out.write(dataDescriptor(e.crc, static_cast<uint32_t>(e.compressedSize),
                               static_cast<uint32_t>(e.uncompressedSize)));
  return Outcome::Done;
}

}  // namespace zipdll
