#pragma once
// Traditional zip encryption (the "PKWARE" stream cipher of the zip format):
// three 32-bit keys updated from the plain text. Weak by today's standards,
// but it is what every zip tool reads.
//
// A stream starts from the password; the 12-byte header in front of an
// entry's data is encrypted with the same stream, its last byte being the
// check byte (high byte of the CRC, or of the DOS time when the sizes follow
// in a data descriptor).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "zipformat/DataDecryptor.h"

namespace zipformat {

inline constexpr size_t kCryptHeaderSize = 12;

class ZipCrypto : public DataDecryptor {
 public:
  explicit ZipCrypto(std::string_view password);

  // In place, byte by byte; the stream continues across calls.
  void encrypt(std::span<uint8_t> bytes);
  void decrypt(std::span<uint8_t> bytes) override;

  // The encrypted 12-byte header: 11 bytes of `randomBytes` and the check
  // byte. Must be the first thing through the stream.
  std::array<uint8_t, kCryptHeaderSize> makeHeader(
      std::span<const uint8_t, kCryptHeaderSize - 1> randomBytes, uint8_t checkByte);
  // Decrypts a header and returns its last (check) byte, which a right
  // password makes equal to the expected check byte (1 in 256 wrong
  // passwords pass too; the CRC catches those).
  uint8_t decryptHeader(std::span<const uint8_t, kCryptHeaderSize> header);

 private:
  uint8_t keyByte() const {
    const uint32_t t = (m_k2 | 2u) & 0xFFFFu;
    return static_cast<uint8_t>((t * (t ^ 1u)) >> 8);
  }
  void update(uint8_t plain);

  uint32_t m_k0 = 0x12345678u;
  uint32_t m_k1 = 0x23456789u;
  uint32_t m_k2 = 0x34567890u;
};

// The check byte for an entry: the CRC's high byte, or with a data
// descriptor (flag bit 3) the high byte of the DOS time, since the CRC is
// not known when the header is written.
inline uint8_t cryptCheckByte(uint32_t crc, uint32_t dosDateTime, bool dataDescriptor) {
  return dataDescriptor ? static_cast<uint8_t>(dosDateTime >> 8) : static_cast<uint8_t>(crc >> 24);
}

}  // namespace zipformat
