#pragma once
// Turning an entry's stored bytes back into the file's bytes.
//
// The data is read in bounded pieces, decrypted when a cipher is given,
// inflated or copied, checked against its CRC and handed to a sink. Nothing
// is allocated from the sizes an archive claims beyond a fixed bound: a
// small archive claiming huge sizes is streamed and stops as soon as its
// data ends or runs past the size it declares. Small deflated entries are
// inflated in one piece, which is several times faster for them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "unziplib/AheadBuffer.h"
#include "zipformat/ByteSource.h"
#include "zipformat/DataDecryptor.h"

namespace zipformat {
class WorkerPool;
}

namespace unziplib {

class Reporter;

// Decoded bytes go to a sink (and are reported done) in pieces of this size.
inline constexpr size_t kDecodePiece = 64 * 1024;

enum class DecodeStatus {
  Ok,
  CrcMismatch,  // the data decoded cleanly but its CRC differs
  BadData,      // damaged, or more or fewer bytes than declared
  Truncated,    // the archive ends inside the data
  WriteFailed,  // the sink refused the bytes
  NotAuthentic, // the authentication code of an AES entry does not match
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::Ok;
  uint32_t crc = 0;    // CRC of what was produced
  std::string detail;  // for BadData: what was wrong
};

struct EntryData {
  uint64_t offset = 0;           // first data byte, behind any cipher header
  uint64_t compressedSize = 0;   // without the cipher header
  uint64_t uncompressedSize = 0;
  uint16_t method = 0;           // one the decoder knows; callers check
  uint32_t expectedCrc = 0;
  bool checkCrc = true;          // false where an authentication code stands in for it
};

// An entry decoded in one piece ahead of time, on another thread: what
// decode() would have found, and the bytes it would have handed on.
struct DecodedAhead {
  DecodeResult result;
  AheadBytes bytes;
  // For an entry only checked (testing): the bytes of each step of the
  // stream, in the order decode() would have reported them.
  std::vector<uint32_t> steps;
};

// Whether decodeAhead() takes the entry: unencrypted, of a method we
// decode, and small enough for one buffer.
bool fitsOnePiece(const EntryData& data);
// Reads and decodes a fitting entry without reporting anything. Only Ok and
// CrcMismatch results carry bytes; for the others the entry is decoded
// again the ordinary way, so that its reports come out as they always do.
// The blocks of a bzip2 entry may be spread over `workers` (those that
// run this, too); buffers come from `stock` when there is one.
DecodedAhead decodeAhead(zipformat::ByteSource& source, const EntryData& data,
                         zipformat::WorkerPool* workers = nullptr,
                         const std::shared_ptr<BufferStock>& stock = nullptr);
// For testing: checks a deflated entry too big for one piece through the
// stream, keeping nothing of its bytes.
DecodedAhead checkAhead(zipformat::ByteSource& source, const EntryData& data);

class EntryDecoder {
 public:
  // Receives the bytes in order; false stops the decoding (WriteFailed).
  using Sink = std::function<bool(const uint8_t* bytes, size_t count)>;

  EntryDecoder();
  ~EntryDecoder();
  EntryDecoder(const EntryDecoder&) = delete;
  EntryDecoder& operator=(const EntryDecoder&) = delete;

  // `cipher` is positioned behind the entry's cipher header, or null.
  // `sink` may be empty (testing). Progress goes to `reporter`, which may
  // throw Stopped.
  DecodeResult decode(zipformat::ByteSource& source, const EntryData& data,
                      zipformat::DataDecryptor* cipher, const Sink& sink, Reporter& reporter);
  // Hands on what decodeAhead() found, in the pieces and with the reports
  // of decode().
  DecodeResult replay(const DecodedAhead& ahead, const Sink& sink, Reporter& reporter);
  // What decodeAhead() does, on this thread with this decoder's buffers.
  DecodedAhead decodeOnePiece(zipformat::ByteSource& source, const EntryData& data);
  // Threads that decode() may spread the parts of one entry over (the
  // blocks of a bzip2 entry), or null; they must outlive every decode().
  void setWorkers(zipformat::WorkerPool* workers) { m_workers = workers; }

 private:
  DecodeResult copyStored(zipformat::ByteSource& source, const EntryData& data,
                          zipformat::DataDecryptor* cipher, const Sink& sink, Reporter& reporter);
  DecodeResult inflateWhole(zipformat::ByteSource& source, const EntryData& data,
                            zipformat::DataDecryptor* cipher, const Sink& sink, Reporter& reporter);
  DecodeResult decodeOther(zipformat::ByteSource& source, const EntryData& data,
                           zipformat::DataDecryptor* cipher, const Sink& sink, Reporter& reporter);
  DecodeResult inflateStream(zipformat::ByteSource& source, const EntryData& data,
                             zipformat::DataDecryptor* cipher, const Sink& sink, Reporter& reporter);

  struct Buffers;
  std::unique_ptr<Buffers> m_buffers;
  zipformat::WorkerPool* m_workers = nullptr;
};

}  // namespace unziplib
