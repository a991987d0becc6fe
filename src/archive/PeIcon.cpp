/*
 * Reads icons out of a Windows program image held in memory, working only from the bytes of its
 * headers and resource tree. locateResources follows the headers to the resource section and finds
 * the file position of the tree's root. findResource walks the tree's three levels, and
 * resolveData turns a data entry into a position and size checked against the buffer.
 * findReplaceableIcon uses them to find icon 1 whose image is kSfxIconImageSize bytes; extractIcon
 * picks the index-th icon group, chooses its 32 by 32 entry (or else its first) and wraps that
 * image as a one-image .ico file. Any std::out_of_range raised while reading ends either function
 * with nullopt.
 */
#include "archive/PeIcon.h"

#include <cstring>
#include <stdexcept>

#include "archive/ZipRecords.h"

namespace archive {
namespace {

constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kMzSignature = 0x5A4D;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kRtIcon = 3;
constexpr uint32_t kRtGroupIcon = 14;
constexpr uint32_t kHighBit = 0x80000000u;

// The resource section of a program: where its tree lies in the file.
struct ResourceSection {
  uint32_t virtualAddress = 0;  // of the section
  uint32_t rawSize = 0;
  uint32_t rawPosition = 0;
  size_t root = 0;  // file position of the root directory
};

std::optional<ResourceSection> locateResources(const zipformat::LeReader& r) {
  if (r.u16(0) != kMzSignature) return std::nullopt;
  // Offset 0x3C of the DOS header holds the file position of the PE signature. The file header
  // follows it: section count at +6, optional header size at +20, optional header at +24.
  const size_t pe = r.u32(0x3C);
  if (r.u32(pe) != kPeSignature) return std::nullopt;
  const uint16_t sections = r.u16(pe + 6);
  const uint16_t optionalSize = r.u16(pe + 20);
  const size_t optional = pe + 24;
  // The data directory moves with the width of the image base: 32-bit
  // programs have it 96 bytes into the optional header (120 behind the
  // signature), 64-bit ones 112.
  const uint16_t magic = r.u16(optional);
  size_t directory;
  if (magic == kPe32Magic)
    directory = optional + 96;
  else if (magic == kPe32PlusMagic)
    directory = optional + 112;
  else
    return std::nullopt;
  // Entry 2 of the data directory, 8 bytes per entry, holds the resource table's RVA; its size is
  // not read.
  const uint32_t resourceRva = r.u32(directory + 2 * 8);

  // The section table follows the optional header, whose size comes from the file header rather
  // than the magic. Each section takes 40 bytes: name in the first 8, virtual address at 12, raw
  // size at 16, raw file position at 20.
  size_t table = optional + optionalSize;
  for (uint16_t i = 0; i < sections; ++i, table += 40) {
    static constexpr char kName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    bool match = true;
    for (size_t k = 0; k < 8; ++k)
      match = match && r.u8(table + k) == static_cast<uint8_t>(kName[k]);
    if (!match) continue;
    ResourceSection s;
    s.virtualAddress = r.u32(table + 12);
    s.rawSize = r.u32(table + 16);
    s.rawPosition = r.u32(table + 20);
    // The RVA must fall inside the section's raw bytes. E.g. virtual address 0x4000, raw position
    // 0x1000 and RVA 0x4200 put the root at file position 0x1200.
    if (resourceRva == 0 || resourceRva < s.virtualAddress ||
        resourceRva - s.virtualAddress >= s.rawSize)
      return std::nullopt;
    s.root = static_cast<size_t>(s.rawPosition) + (resourceRva - s.virtualAddress);
    if (s.root >= r.size()) return std::nullopt;
    return s;
  }
  return std::nullopt;
}

// A data entry of the resource tree, resolved to file bytes.
struct ResourceData {
  size_t position = 0;
  uint32_t size = 0;
};

std::optional<ResourceData> resolveData(const zipformat::LeReader& r, const ResourceSection& s,
                                        size_t entry) {
  const uint32_t rva = r.u32(entry);
  const uint32_t size = r.u32(entry + 4);
  // Data RVAs are translated through the same section as the root; a data entry pointing below
  // that section is refused.
  if (rva < s.virtualAddress) return std::nullopt;
  const uint64_t position = uint64_t{s.rawPosition} + (rva - s.virtualAddress);
  // The position is computed in 64 bits, and the size is compared against what is left after it,
  // so neither the sum nor the check can wrap.
  if (position > r.size() || size > r.size() - position) return std::nullopt;
  return ResourceData{static_cast<size_t>(position), size};
}

// Walks type -> name -> language, in stored order, skipping named entries.
// `wantType` and `wantName` (0 for any) choose the first two levels; the
// first data entry `accept` takes wins.
template <typename Accept>
std::optional<ResourceData> findResource(const zipformat::LeReader& r, const ResourceSection& s,
                                         uint32_t wantType, uint32_t wantName, Accept accept) {
  // A directory's entry count is its named count at +12 plus its id count at +14. Entries start 16
  // bytes in, 8 bytes each.
  auto entries = [&](size_t dir) { return static_cast<size_t>(r.u16(dir + 12)) + r.u16(dir + 14); };
  // A set high bit marks an offset to another directory, relative to the root. Without it the
  // entry points to a data entry and is not followed as a directory.
  auto subdirectory = [&](uint32_t offset) -> std::optional<size_t> {
    if ((offset & kHighBit) == 0) return std::nullopt;
    return s.root + (offset & ~kHighBit);
  };
  const size_t root = s.root;
  for (size_t i = 0, n = entries(root); i < n; ++i) {
    const size_t e = root + 16 + 8 * i;
    const uint32_t type = r.u32(e);
    // Named types have the high bit set and are skipped, as are ids other than wantType.
    if ((type & kHighBit) || type != wantType) continue;
    auto names = subdirectory(r.u32(e + 4));
    if (!names) continue;
    for (size_t j = 0, m = entries(*names); j < m; ++j) {
      const size_t ne = *names + 16 + 8 * j;
      const uint32_t name = r.u32(ne);
      if ((name & kHighBit) || (wantName != 0 && name != wantName)) continue;
      auto languages = subdirectory(r.u32(ne + 4));
      if (!languages) continue;
      for (size_t k = 0, l = entries(*languages); k < l; ++k) {
        const size_t le = *languages + 16 + 8 * k;
        const uint32_t offset = r.u32(le + 4);
        if (offset & kHighBit) continue;  // a fourth level does not exist
        auto data = resolveData(r, s, s.root + offset);
        // A refused entry does not end the search; the walk goes on through the remaining
        // languages, names and types.
        if (!data || !accept(*data)) continue;
        return data;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<size_t> findReplaceableIcon(std::span<const uint8_t> program) {
  try {
    const auto r = recordReader(program);
    auto section = locateResources(r);
    if (!section) return std::nullopt;
    // Only icon name 1, in any language, whose image is exactly kSfxIconImageSize bytes is taken.
    // The result is the file position of those bytes, not a copy.
    auto data = findResource(r, *section, kRtIcon, 1,
                             [](const ResourceData& d) { return d.size == kSfxIconImageSize; });
    if (!data) return std::nullopt;
    return data->position;
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> extractFirstIcon(std::span<const uint8_t> program) {
  return extractIcon(program, 0);
}

std::optional<std::vector<uint8_t>> extractIcon(std::span<const uint8_t> program, size_t index) {
  try {
    const auto r = recordReader(program);
    auto section = locateResources(r);
    if (!section) return std::nullopt;
    size_t seen = 0;
    // seen counts only groups of at least 6 bytes, because && stops before seen++ for shorter
    // ones. With index 1, the first such group sees 0 and is refused; the second sees 1 and is
    // taken.
    auto group = findResource(r, *section, kRtGroupIcon, 0, [&](const ResourceData& d) {
      return d.size >= 6 && seen++ == index;
    });
    if (!group) return std::nullopt;

    // The group: a 6-byte header and 14-byte entries naming icon resources.
    const auto g = recordReader(program.subspan(group->position, group->size));
    // The entry count sits at offset 4 of the group's 6-byte header.
    const uint16_t count = g.u16(4);
    if (count == 0) return std::nullopt;
    // Falls back to the first entry when no entry is 32 by 32.
    size_t chosen = 6;
    for (uint16_t i = 0; i < count; ++i) {
      const size_t e = 6 + 14 * size_t{i};
      if (g.u8(e) == 32 && g.u8(e + 1) == 32) {
        chosen = e;
        break;
      }
    }
    // The last 2 bytes of a 14-byte group entry name the icon resource that holds that image.
    const uint16_t imageId = g.u16(chosen + 12);
    auto image = findResource(r, *section, kRtIcon, imageId,
                              [](const ResourceData& d) { return d.size > 0; });
    if (!image || imageId == 0) return std::nullopt;

    std::vector<uint8_t> ico;
    ico.reserve(kIcoHeaderSize + image->size);
    auto put16 = [&](uint16_t v) {
      ico.push_back(static_cast<uint8_t>(v));
      ico.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
      put16(static_cast<uint16_t>(v));
      put16(static_cast<uint16_t>(v >> 16));
    };
    // The .ico header: reserved 0, type 1, and one image.
    put16(0);
    put16(1);  // an icon, not a cursor
    put16(1);
    // The first 8 bytes of the group entry carry over unchanged. Its last fields are replaced by
    // the image's size and its offset kIcoHeaderSize in the .ico, where the image bytes are
    // appended next.
    for (size_t k = 0; k < 8; ++k) ico.push_back(g.u8(chosen + k));  // size, colours, planes, bits
    put32(image->size);
    put32(static_cast<uint32_t>(kIcoHeaderSize));
    ico.insert(ico.end(), program.begin() + static_cast<std::ptrdiff_t>(image->position),
               program.begin() + static_cast<std::ptrdiff_t>(image->position + image->size));
    return ico;
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

}  // namespace archive
