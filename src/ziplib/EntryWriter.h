#pragma once
// Writes new entries: reads a file in large blocks, compresses it (whole
// buffers with libdeflate for files up to kWholeFileLimit, zlib's stream
// for bigger ones), encrypts it when a password is set, and writes local
// header and data. Sizes go into the local header (the output is
// seekable); a data descriptor is written only for an encrypted entry that
// had to be streamed, whose check byte cannot wait for the CRC.
//
// The work is spread over a WorkerPool: start() hands a whole-buffer file
// to a worker, which reads and compresses it ahead; a bigger file is cut
// into pieces that the workers compress while this thread reads on, each
// piece primed with the 32 KiB before it and ended on a byte boundary, so
// that the pieces form one deflate stream. Everything the caller sees
// (reports, messages, the bytes written and their order) happens in add(),
// on the calling thread, exactly as if the file had been read there.

#include <cstdint>
#include <array>
#include <future>
#include <memory>
#include <random>
#include <unordered_map>
#include <string>
#include <vector>

#include "ziplib/ArchiveOutput.h"
#include "ziplib/Reporter.h"
#include "ziplib/SourceScanner.h"
#include "zipformat/CentralDirectory.h"

namespace zipformat {
class WorkerPool;
}

namespace ziplib {

class CompressorCache;

struct EntryOptions {
  int level = 6;                           // 0 stores
  std::vector<std::string> storeSuffixes;  // ".zip" ... stored as they are
  std::string password;                    // empty: no encryption
  bool aes = false;                        // AES-256 instead of the traditional cipher
};

class EntryWriter {
 public:
  static constexpr uint64_t kWholeFileLimit = 8u << 20;

  EntryWriter(ArchiveOutput& out, Reporter& reporter, EntryOptions options,
              zipformat::WorkerPool& pool);
  ~EntryWriter();

  // Whether another file may be started: the files read ahead stay within
  // a fixed number and a fixed amount of memory.
  bool canStart() const;
  // Starts reading and compressing `item` on a worker when it is a file
  // that fits a whole buffer; otherwise add() does all of it. `key` names
  // the item until add() takes it.
  void start(uint64_t key, const SourceItem& item);
  // Writes one entry named item.storedName, completing the item's DOS
  // attributes where the listing left them unread. False (after a message)
  // when the file cannot be read; the output is then as before the call.
  bool add(uint64_t key, SourceItem& item, zipformat::CentralEntry& written);

  // What a worker made of a whole-buffer file.
  struct Prepared {
    enum class Status { Done, CannotOpen, Unreadable } status = Status::Done;
    uint64_t bytesRead = 0;
    bool deflated = false;
    uint32_t crc = 0;
    std::vector<uint8_t> payload;  // deflated or, when that is no smaller, as read
    std::optional<platform::FileStamp> after;  // the file's stamp once read
    std::optional<uint32_t> storedAttributes;   // asked for: its stored DOS attributes
  };

 private:
  uint16_t methodFor(const SourceItem& item) const;
  zipformat::CentralEntry baseEntry(const SourceItem& item) const;
  enum class Outcome { Done, Unreadable, Larger };
  bool takesWhole(const SourceItem& item) const;
  Prepared& prepared(uint64_t key, const SourceItem& item);
  // Turns `e` into an AES entry of its present method: method 99, the AES
  // field (AE-2: no CRC stored), the encrypted flag.
  void markAes(zipformat::CentralEntry& e) const;
  Outcome addWhole(const SourceItem& item, Prepared& p, zipformat::CentralEntry& e);
  Outcome addStreamed(const SourceItem& item, platform::File& in, zipformat::CentralEntry& e);
  bool fileGainsNothing(platform::File& in, uint64_t size);
  Outcome addChunked(const SourceItem& item, platform::File& in, zipformat::CentralEntry& e);
  std::array<uint8_t, 11> randomBytes();
  // Entries of files this large get a Zip64 field in their local header
  // before their sizes are known (a file may still grow while it is read).
  static void planZip64(const SourceItem& item, zipformat::CentralEntry& e);
  void reportIfChanged(const SourceItem& item, uint64_t bytesRead,
                       const std::optional<platform::FileStamp>& after);
  // Sets the entry's CRC and sizes and writes them into its local header,
  // which was written with zeros in their place.
  void recordSizes(zipformat::CentralEntry& e, uint64_t headerAt, uint32_t crc,
                   uint64_t packed, uint64_t unpacked);

  ArchiveOutput& m_out;
  Reporter& m_reporter;
  EntryOptions m_options;
  zipformat::WorkerPool& m_pool;
  std::shared_ptr<CompressorCache> m_compressors;
  std::shared_ptr<CompressorCache> m_probes;  // the fastest level, for samples
  // Small files go to a worker several at a time: one hand-over and one
  // wait for a batch instead of a pair of them per file.
  struct Batch {
    struct Job {
      std::string hostPath;
      size_t expected = 0;
      bool deflate = false;
      bool readAttributes = false;
    };
    std::vector<Job> jobs;
    uint64_t bytes = 0;
    std::future<std::vector<Prepared>> result;
    std::vector<Prepared> done;
    bool collected = false;
  };
  void submitOpenBatch();
  struct Ahead {
    std::shared_ptr<Batch> batch;
    size_t index = 0;  // in the batch
    uint64_t bytes = 0;
  };
  std::unordered_map<uint64_t, Ahead> m_ahead;
  std::shared_ptr<Batch> m_open;  // gathering files, not yet handed over
  uint64_t m_aheadBytes = 0;
  Prepared m_current;
  std::vector<uint8_t> m_in;
  std::vector<uint8_t> m_packed;
  std::mt19937 m_random;
};

}  // namespace ziplib
