#pragma once
// Writes new entries: reads a file in large blocks, compresses it (whole
// buffers with libdeflate for files up to kWholeFileLimit, zlib's stream
// for bigger ones), encrypts it when a password is set, and writes local
// header and data. Sizes go into the local header (the output is
// seekable); a data descriptor is written only for an encrypted entry that
// had to be streamed, whose check byte cannot wait for the CRC.

#include <cstdint>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zipdll/ArchiveOutput.h"
#include "zipdll/Reporter.h"
#include "zipdll/SourceScanner.h"
#include "zipformat/CentralDirectory.h"

struct libdeflate_compressor;

namespace zipdll {

struct EntryOptions {
  int level = 6;                           // 0 stores
  std::vector<std::string> storeSuffixes;  // ".zip" ... stored as they are
  std::string password;                    // empty: no encryption
};

class EntryWriter {
 public:
  static constexpr uint64_t kWholeFileLimit = 8u << 20;

  EntryWriter(ArchiveOutput& out, Reporter& reporter, EntryOptions options);
  ~EntryWriter();

  // Writes one entry named item.storedName. False (after a message) when
  // the file cannot be read; the output is then as before the call.
  bool add(const SourceItem& item, zipformat::CentralEntry& written);

 private:
  uint16_t methodFor(const SourceItem& item) const;
  zipformat::CentralEntry baseEntry(const SourceItem& item) const;
  enum class Outcome { Done, Unreadable, Larger };
  Outcome addWhole(const SourceItem& item, platform::File& in, zipformat::CentralEntry& e);
  Outcome addStreamed(const SourceItem& item, platform::File& in, zipformat::CentralEntry& e);
  std::array<uint8_t, 11> randomBytes();
  void checkOffset() const;

  ArchiveOutput& m_out;
  Reporter& m_reporter;
  EntryOptions m_options;
  std::vector<uint8_t> m_in;
  std::vector<uint8_t> m_packed;
  struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const;
  };
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> m_compressor;
  std::mt19937 m_random;
};

}  // namespace zipdll
