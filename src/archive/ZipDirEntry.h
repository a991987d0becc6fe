#pragma once
// ZipDirEntry: one archive entry of the component's directory, as the
// windows read it from Entries.

#include <cstdint>
#include <span>
#include <string>

namespace archive {

// One archive entry as read from its central header. The first seventeen
// fields are the central header's bytes 4 to 45, in order and width.
struct ZipDirEntry {
  uint8_t CreatorVersion = 0;
  uint8_t CreatorHost = 0;
  uint8_t ExtractVersion = 0;
  uint8_t ExtractHost = 0;
  uint16_t GeneralFlags = 0;
  uint16_t Method = 0;
  uint32_t DosDateTime = 0;
  uint32_t Crc = 0;
  uint32_t PackedSize = 0;
  uint32_t UnpackedSize = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t StartVolume = 0;
  uint16_t InternalAttributes = 0;
  uint32_t ExternalAttributes = 0;
  uint32_t LocalHeaderOffset = 0;
  std::string FileName;     // converted, "\" as separator
  std::string FileComment;  // converted
  bool Encrypted = false;
  // The real sizes and offset. The three 32-bit fields above keep the
  // header's bytes as stored, so they read 0xFFFFFFFF where an entry or an
  // archive of 4 GiB and more moved the value into the Zip64 extra field;
  // these carry the value in every case.
  uint64_t PackedSize64 = 0;
  uint64_t UnpackedSize64 = 0;
  uint64_t LocalHeaderOffset64 = 0;

  // Fills the first seventeen fields (and the 64-bit ones from them) from a
  // 46-byte central header.
  void setFromCentralHeader(std::span<const uint8_t> header);
  // Takes the values the header left at 0xFFFFFFFF from a Zip64 extra field
  // found in `extra` (the central extra field). False when one of them is
  // missing or the extra field's blocks are inconsistent.
  bool applyZip64Extra(std::span<const uint8_t> extra);
};

}  // namespace archive
