#pragma once
// Builds shell-link (.lnk) files byte by byte from the published layout:
// a 76-byte header, the link-information block with a volume id, local base
// path, optional network link and path suffix, then the string data.

#include <cstdint>
#include <optional>
#include <string>

namespace util::test {

struct LinkSpec {
  std::string localBasePath;              // "" for none
  std::string pathSuffix;
  std::optional<std::string> networkName;  // "\\server\share"
  std::optional<std::string> relativePath;
  std::optional<std::string> arguments;    // ASCII; stored as UTF-16 when unicode
  bool unicode = true;
  bool withLinkInfo = true;
};

inline void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

inline std::string buildShellLink(const LinkSpec& spec) {
  uint32_t flags = 0;
  if (spec.withLinkInfo) flags |= 0x02;
  if (spec.relativePath) flags |= 0x08;
  if (spec.arguments) flags |= 0x20;
  if (spec.unicode) flags |= 0x80;

  std::string out;
  put32(out, 0x4C);
  const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  out.append(reinterpret_cast<const char*>(clsid), 16);
  put32(out, flags);
  put32(out, 0x20);                  // file attributes: archive
  out.append(24, '\0');              // three file times
  put32(out, 0);                     // file size
  put32(out, 0);                     // icon index
  put32(out, 1);                     // show normal
  put16(out, 0);                     // hot key
  out.append(10, '\0');              // reserved

  if (spec.withLinkInfo) {
    const std::string volumeId = [] {
      std::string v;
      put32(v, 0x11);  // size: 16 bytes + empty label
      put32(v, 3);     // fixed drive
      put32(v, 0x1234);
      put32(v, 0x10);  // label offset
      v += '\0';
      return v;
    }();
    std::string network;
    if (spec.networkName) {
      put32(network, static_cast<uint32_t>(0x14 + spec.networkName->size() + 1));
      put32(network, 0);     // flags
      put32(network, 0x14);  // net name offset
      put32(network, 0);     // device name offset
      put32(network, 0);     // provider type
      network += *spec.networkName + '\0';
    }
    const uint32_t header = 0x1C;
    const uint32_t volumeOffset = header;
    const uint32_t baseOffset = volumeOffset + static_cast<uint32_t>(volumeId.size());
    const uint32_t networkOffset =
        baseOffset + static_cast<uint32_t>(spec.localBasePath.size() + 1);
    const uint32_t suffixOffset = networkOffset + static_cast<uint32_t>(network.size());
    const uint32_t total = suffixOffset + static_cast<uint32_t>(spec.pathSuffix.size() + 1);
    uint32_t infoFlags = 0;
    if (!spec.localBasePath.empty()) infoFlags |= 1;
    if (spec.networkName) infoFlags |= 2;
    put32(out, total);
    put32(out, header);
    put32(out, infoFlags);
    put32(out, volumeOffset);
    put32(out, spec.localBasePath.empty() ? 0 : baseOffset);
    put32(out, spec.networkName ? networkOffset : 0);
    put32(out, suffixOffset);
    out += volumeId;
    out += spec.localBasePath + '\0';
    out += network;
    out += spec.pathSuffix + '\0';
  }
  auto putString = [&](const std::string& s) {
    put16(out, static_cast<uint16_t>(s.size()));
    for (char c : s) {
      out += c;
      if (spec.unicode) out += '\0';
    }
  };
  if (spec.relativePath) putString(*spec.relativePath);
  if (spec.arguments) putString(*spec.arguments);
  out.append(4, '\0');  // terminal block
  return out;
}

}  // namespace util::test
