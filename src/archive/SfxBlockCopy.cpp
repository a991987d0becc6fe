// The two copying steps that the self-extractor conversions (and the
// spanning code) share: plain block copy, and the central directory copied
// with its offsets moved by the length of what now lies in front of it.
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "archive/MessageIds.h"
#include "archive/ZipArchiverImpl.h"
#include "zipformat/CentralHeader.h"
#include "platform/UserInterface.h"

namespace archive {
namespace {

constexpr int64_t kChunk = 1 << 20;

// The rewrite's own failures; they are never shown, only turned into -2.

constexpr size_t kZip64TailSize = 56 + 20;  // the record and its locator

}  // namespace

int ZipArchiverImpl::CopyBlock(platform::File& source, platform::File& destination, int64_t count) {
  try {
    // In steps, for the progress events and the message loop; each step is
    // copied inside the kernel where the file systems allow.
    int64_t at = source.position();
    if (at < 0) return -2;
    while (count != 0) {
      const int64_t want = count > 0 ? std::min(count, kChunk) : kChunk;
      bool readFailed = false;
      const int64_t got = destination.copyFrom(source, at, static_cast<uint64_t>(want), readFailed);
      if (got < 0 && !readFailed) return -2;
      const int64_t copied = std::max<int64_t>(got, 0);
      // A short copy from the source is its end (or a failure, which the
      // callers' length checks then catch); a short one to the destination
      // is a full disk.
      if (copied < want && !readFailed) return -2;
      at += copied;
      if (source.seek(at) < 0) return -2;
      if (m_blockCopyProgress && m_zip.OnProgress && copied > 0)
        m_zip.OnProgress(m_zip, ProgressType::BytesDone, std::string(), copied);
      if (count > 0) count -= copied;
      platform::ui().processMessages();
      if (copied < want) break;
    }
    return 0;
  } catch (...) {
    return -2;
  }
}

int ZipArchiverImpl::RewriteCentralDirectory(platform::File& source, platform::File& destination,
                                          const EndRecord& end, int64_t delta) {
  // A 32-bit offset that would leave its range after the move cannot be
  // written: the conversion fails rather than store a wrapped offset.
  const auto move = [delta](uint32_t offset) {
    const int64_t moved = static_cast<int64_t>(offset) + delta;
    if (moved < 0 || moved >= 0xFFFFFFFF) throw EZipArchiver(msg::CentralHeaderWriteError, true);
    return static_cast<uint32_t>(moved);
  };
  const auto move64 = [delta](uint64_t offset) {
    return static_cast<uint64_t>(static_cast<int64_t>(offset) + delta);
  };
  try {
    std::vector<uint8_t> variable;
    for (uint32_t n = 0; n < m_totalEntries; ++n) {
      std::array<uint8_t, kCentralHeaderSize> header{};
      if (source.readFully(header.data(), header.size()) != header.size())
        throw EZipArchiver(msg::CentralHeaderReadError, true);
      const zipformat::CentralHeader h = zipformat::parseCentralHeader(recordReader(header));
      if (h.signature != kCentralHeaderSig) throw EZipArchiver(msg::CentralSignatureWrong, true);
      variable.resize(h.variableLength());
      if (source.readFully(variable.data(), variable.size()) != variable.size())
        throw EZipArchiver(msg::CentralNameCopyError, true);
      if (h.localHeaderOffset != 0xFFFFFFFFu) {
        zipformat::storeU32(header.data() + zipformat::kCentralLocalOffsetAt,
                            move(h.localHeaderOffset));
      } else {
        // The offset lives in the Zip64 extra field, behind the sizes the
        // header saturated.
        const auto extra = std::span<uint8_t>(variable).subspan(h.nameLength, h.extraLength);
        const auto block = zipformat::findExtraBlock(extra, zipformat::kExtraZip64);
        const size_t field = block ? block->at + (h.uncompressedSize == 0xFFFFFFFFu ? 8 : 0) +
                                         (h.compressedSize == 0xFFFFFFFFu ? 8 : 0)
                                   : 0;
        if (!block || field + 8 > block->at + block->length)
          throw EZipArchiver(msg::CentralExtraReadError, true);
        zipformat::storeU64(extra.data() + field, move64(recordReader(extra).u64(field)));
      }
      if (destination.write(header.data(), header.size()) != static_cast<int64_t>(header.size()) ||
          destination.write(variable.data(), variable.size()) !=
              static_cast<int64_t>(variable.size()))
        throw EZipArchiver(msg::CentralHeaderWriteError, true);
    }
    // Tools that stream their input put a Zip64 end record and its locator
    // between the directory and the end record; both hold offsets too.
    std::array<uint8_t, kZip64TailSize> tail{};
    const int64_t tailAt = source.position();
    if (source.readFully(tail.data(), tail.size()) == tail.size() &&
        recordReader(tail).u32(0) == kZip64EndRecordSig &&
        recordReader(tail).u32(56) == kZip64LocatorSig) {
      const auto r = recordReader(tail);
      zipformat::storeU64(tail.data() + 48, move64(r.u64(48)));
      zipformat::storeU64(tail.data() + 56 + 8, move64(r.u64(64)));
      if (destination.write(tail.data(), tail.size()) != static_cast<int64_t>(tail.size()))
        throw EZipArchiver(msg::EndRecordWriteError, true);
    } else if (source.seek(tailAt) != tailAt) {
      throw EZipArchiver(msg::EndRecordSkipError, true);
    }

    // The end record as stored, its offset moved unless it is saturated (a
    // Zip64 archive keeps the real one in the record above).
    std::array<uint8_t, kEndRecordSize> record{};
    if (source.readFully(record.data(), record.size()) != record.size())
      throw EZipArchiver(msg::EndRecordSkipError, true);
    const uint32_t stored = recordReader(record).u32(16);
    if (stored != 0xFFFFFFFFu) zipformat::storeU32(record.data() + 16, move(stored));
    if (destination.write(record.data(), record.size()) != static_cast<int64_t>(record.size()))
      throw EZipArchiver(msg::EndRecordWriteError, true);
    if (CopyBlock(source, destination, end.commentLength) != 0)
      throw EZipArchiver(msg::CommentCopyError, true);
    return 0;
  } catch (...) {
    return -2;
  }
}

}  // namespace archive
