#pragma once
// Builds tiny 32-bit Windows programs for the icon code: an MZ header, the
// PE headers with a 224-byte optional header, and optionally a ".rsrc"
// section holding icon resources and an icon group. Nothing runs them; they
// only need to look like a stub to a resource reader.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/ZipRecords.h"

namespace testzip {

struct PeResource {
  uint32_t type;
  uint32_t id;
  std::string data;
};

struct PeBuilder {
  bool withResources = true;
  std::vector<PeResource> resources;
  // Replaces the resource directory's RVA (0 keeps the section's).
  uint32_t resourceRvaOverride = 0;

  static constexpr uint32_t kSectionVa = 0x1000;
  static constexpr uint32_t kHeadersSize = 0x200;

  // An icon image of `size` bytes (a recognisable pattern) as icon 1, and
  // the group that names it.
  static PeBuilder withIcon(size_t size, char fill = 'i') {
    PeBuilder b;
    b.resources.push_back({3, 1, std::string(size, fill)});
    b.resources.push_back({14, 1, group(1, static_cast<uint32_t>(size))});
    return b;
  }

  static std::string group(uint16_t iconId, uint32_t size) {
    std::string g;
    archive::putU16(g, 0);
    archive::putU16(g, 1);
    archive::putU16(g, 1);
    g += std::string{char(32), char(32), char(16), char(0)};
    archive::putU16(g, 1);
    archive::putU16(g, 4);
    archive::putU32(g, size);
    archive::putU16(g, iconId);
    return g;
  }

  std::string build() const {
    using archive::putU16;
    using archive::putU32;
    std::string section = withResources ? resourceSection() : std::string();

    std::string out(kHeadersSize, '\0');
    out[0] = 'M';
    out[1] = 'Z';
    patch32(out, 0x3C, 0x40);
    std::string pe;
    putU32(pe, 0x00004550);
    putU16(pe, 0x14C);
    putU16(pe, withResources ? 2 : 1);
    putU32(pe, 0);
    putU32(pe, 0);
    putU32(pe, 0);
    putU16(pe, 224);
    putU16(pe, 0x0102);
    std::string optional(224, '\0');
    optional[0] = 0x0B;
    optional[1] = 0x01;
    if (withResources) {
      std::string rva;
      putU32(rva, resourceRvaOverride ? resourceRvaOverride : kSectionVa);
      putU32(rva, static_cast<uint32_t>(section.size()));
      optional.replace(96 + 16, 8, rva);
    }
    pe += optional;
    pe += sectionHeader(".text", 0x800, 0, 0);
    if (withResources)
      pe += sectionHeader(".rsrc", kSectionVa, static_cast<uint32_t>(section.size()), kHeadersSize);
    out.replace(0x40, pe.size(), pe);
    return out + section;
  }

 private:
  static void patch32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

  static std::string sectionHeader(const char* name, uint32_t va, uint32_t size, uint32_t raw) {
    std::string h(40, '\0');
    for (size_t i = 0; name[i]; ++i) h[i] = name[i];
    patch32(h, 8, size);
    patch32(h, 12, va);
    patch32(h, 16, size);
    patch32(h, 20, raw);
    return h;
  }

  // type -> id -> language 0x409 -> data entry, in the order given.
  std::string resourceSection() const {
    std::vector<uint32_t> types;
    for (const auto& r : resources)
      if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
    std::string out;
    auto directory = [&out](size_t count) {
      size_t at = out.size();
      out += std::string(16 + 8 * count, '\0');
      out[at + 14] = static_cast<char>(count & 0xFF);
      out[at + 15] = static_cast<char>(count >> 8);
      return at;
    };
    std::vector<std::pair<size_t, size_t>> dataLinks;  // (field, resource index)
    const size_t root = directory(types.size());
    for (size_t t = 0; t < types.size(); ++t) {
      std::vector<size_t> members;
      for (size_t i = 0; i < resources.size(); ++i)
        if (resources[i].type == types[t]) members.push_back(i);
      const size_t typeDir = directory(members.size());
      patch32(out, root + 16 + 8 * t, types[t]);
      patch32(out, root + 16 + 8 * t + 4, 0x80000000u | static_cast<uint32_t>(typeDir));
      for (size_t m = 0; m < members.size(); ++m) {
        const size_t nameDir = directory(1);
        patch32(out, typeDir + 16 + 8 * m, resources[members[m]].id);
        patch32(out, typeDir + 16 + 8 * m + 4, 0x80000000u | static_cast<uint32_t>(nameDir));
        patch32(out, nameDir + 16, 0x409);
        dataLinks.emplace_back(nameDir + 16 + 4, members[m]);
      }
    }
    for (const auto& [field, index] : dataLinks) {
      const size_t entry = out.size();
      out += std::string(16, '\0');
      patch32(out, field, static_cast<uint32_t>(entry));
      while (out.size() % 4) out += '\0';
      const size_t data = out.size();
      out += resources[index].data;
      patch32(out, entry, kSectionVa + static_cast<uint32_t>(data));
      patch32(out, entry + 4, static_cast<uint32_t>(resources[index].data.size()));
    }
    return out;
  }
};

// A one-image .ico file as the component saves it: directory, one entry
// naming a 32x32 16-colour image, then the image.
inline std::string icoFile(const std::string& image) {
  std::string ico;
  archive::putU16(ico, 0);
  archive::putU16(ico, 1);
  archive::putU16(ico, 1);
  ico += std::string{char(32), char(32), char(16), char(0)};
  archive::putU16(ico, 1);
  archive::putU16(ico, 4);
  archive::putU32(ico, static_cast<uint32_t>(image.size()));
  archive::putU32(ico, 22);
  return ico + image;
}

}  // namespace testzip
