/*
 * Stores directory entries compactly: one fixed-size Record per entry, every name appended to one
 * shared string, and 64-bit sizes and comments kept in side maps keyed by index. add appends in
 * order and at rebuilds a full ZipDirEntry from these parts. Each record keeps only where its name
 * ends, so a name's start is the previous record's end; entries can only be appended or cleared
 * all at once.
 */
#include "archive/EntryTable.h"

#include <stdexcept>

namespace archive {

void EntryTable::clear() {
  // Released, not only emptied: the next archive may be far smaller.
  std::vector<Record>().swap(m_records);
  std::string().swap(m_names);
  m_wide.clear();
  m_comments.clear();
}

void EntryTable::reserve(size_t count, size_t nameBytes) {
  m_records.reserve(count);
  m_names.reserve(nameBytes);
}

void EntryTable::add(const ZipDirEntry& e) {
  const size_t index = m_records.size();
  m_names += e.FileName;
  // The name's end offset is split into two 32-bit halves of the record; an end of 5 gives low 5
  // and high 0.
  const uint64_t nameEnd = m_names.size();
  m_records.push_back(Record{e.CreatorVersion, e.CreatorHost, e.ExtractVersion, e.ExtractHost,
                             e.GeneralFlags, e.Method, e.DosDateTime, e.Crc, e.PackedSize,
                             e.UnpackedSize, e.NameLength, e.ExtraLength, e.CommentLength,
                             e.StartVolume, e.InternalAttributes,
                             static_cast<uint8_t>(e.Encrypted ? 1 : 0), e.ExternalAttributes,
                             e.LocalHeaderOffset, static_cast<uint32_t>(nameEnd),
                             static_cast<uint32_t>(nameEnd >> 32)});
  // Only entries whose 64-bit values differ from the 32-bit fields, as with Zip64 entries, take
  // room in m_wide.
  if (e.PackedSize64 != e.PackedSize || e.UnpackedSize64 != e.UnpackedSize ||
      e.LocalHeaderOffset64 != e.LocalHeaderOffset)
    m_wide[index] = Wide{e.PackedSize64, e.UnpackedSize64, e.LocalHeaderOffset64};
  if (!e.FileComment.empty()) m_comments[index] = e.FileComment;
}

ZipDirEntry EntryTable::at(size_t index) const {
  // at() on the vector throws std::out_of_range for an index past the last entry.
  const Record& r = m_records.at(index);
  const auto endOf = [this](size_t i) {
    const Record& x = m_records[i];
    return static_cast<size_t>(x.nameEndLow | (static_cast<uint64_t>(x.nameEndHigh) << 32));
  };
  // With names "a\b" then "cd", record 0 ends at 3 and record 1 at 5, so at(1) takes 2 bytes from
  // 3.
  const size_t begin = index == 0 ? 0 : endOf(index - 1);
  ZipDirEntry e;
  e.CreatorVersion = r.creatorVersion;
  e.CreatorHost = r.creatorHost;
  e.ExtractVersion = r.extractVersion;
  e.ExtractHost = r.extractHost;
  e.GeneralFlags = r.generalFlags;
  e.Method = r.method;
  e.DosDateTime = r.dosDateTime;
  e.Crc = r.crc;
  e.PackedSize = r.packedSize;
  e.UnpackedSize = r.unpackedSize;
  e.NameLength = r.nameLength;
  e.ExtraLength = r.extraLength;
  e.CommentLength = r.commentLength;
  e.StartVolume = r.startVolume;
  e.InternalAttributes = r.internalAttributes;
  e.ExternalAttributes = r.externalAttributes;
  e.LocalHeaderOffset = r.localHeaderOffset;
  e.FileName.assign(m_names, begin, endOf(index) - begin);
  e.Encrypted = r.encrypted != 0;
  if (const auto wide = m_wide.find(index); wide != m_wide.end()) {
    e.PackedSize64 = wide->second.packedSize;
    e.UnpackedSize64 = wide->second.unpackedSize;
    e.LocalHeaderOffset64 = wide->second.localHeaderOffset;
  } else {
    // No wide entry means the 32-bit fields held the full values.
    e.PackedSize64 = r.packedSize;
    e.UnpackedSize64 = r.unpackedSize;
    e.LocalHeaderOffset64 = r.localHeaderOffset;
  }
  if (const auto comment = m_comments.find(index); comment != m_comments.end())
    e.FileComment = comment->second;
  return e;
}

}  // namespace archive
