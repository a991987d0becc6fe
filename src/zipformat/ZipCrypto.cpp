/*
 * Traditional zip cipher: the keys start fixed and each password byte stirs them. Each data byte
 * is then XORed with a byte drawn from k2, and its plain value stirs the keys again. Header and
 * data share one stream.
 */
#include "zipformat/ZipCrypto.h"

namespace zipformat {
namespace {

// The CRC-32 table of the key schedule (same polynomial as the entry CRC).
constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Reflected CRC-32: each of the eight steps shifts right and, when the bit shifted out was 1,
    // XORs the polynomial.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

inline uint32_t crcStep(uint32_t crc, uint8_t b) {
  return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

}  // namespace

ZipCrypto::ZipCrypto(std::string_view password) {
  for (char c : password) update(static_cast<uint8_t>(c));
}

void ZipCrypto::update(uint8_t plain) {
  m_k0 = crcStep(m_k0, plain);
  // k1 adds k0's low byte, then is multiplied by the constant and incremented, wrapping modulo
  // 2^32.
  m_k1 = (m_k1 + (m_k0 & 0xFF)) * 134775813u + 1u;
  m_k2 = crcStep(m_k2, static_cast<uint8_t>(m_k1 >> 24));
}

// The loops keep the keys in locals so the compiler holds them in registers;
// this is the hot path of every encrypted entry.
void ZipCrypto::encrypt(std::span<uint8_t> bytes) {
  uint32_t k0 = m_k0, k1 = m_k1, k2 = m_k2;
  for (uint8_t& b : bytes) {
    // The key byte is bits 8 to 15 of t times (t XOR 1), with bit 1 of t forced on.
    const uint32_t t = (k2 | 2u) & 0xFFFFu;
    const uint8_t plain = b;
    b = static_cast<uint8_t>(plain ^ static_cast<uint8_t>((t * (t ^ 1u)) >> 8));
    k0 = crcStep(k0, plain);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1u;
    k2 = crcStep(k2, static_cast<uint8_t>(k1 >> 24));
  }
  m_k0 = k0, m_k1 = k1, m_k2 = k2;
}

void ZipCrypto::decrypt(std::span<uint8_t> bytes) {
  uint32_t k0 = m_k0, k1 = m_k1, k2 = m_k2;
  for (uint8_t& b : bytes) {
    const uint32_t t = (k2 | 2u) & 0xFFFFu;
    // The plain byte is worked out first because the keys advance on it, not on the cipher byte.
    const uint8_t plain = static_cast<uint8_t>(b ^ static_cast<uint8_t>((t * (t ^ 1u)) >> 8));
    b = plain;
    k0 = crcStep(k0, plain);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1u;
    k2 = crcStep(k2, static_cast<uint8_t>(k1 >> 24));
  }
  m_k0 = k0, m_k1 = k1, m_k2 = k2;
}

std::array<uint8_t, kCryptHeaderSize> ZipCrypto::makeHeader(
    std::span<const uint8_t, kCryptHeaderSize - 1> randomBytes, uint8_t checkByte) {
  std::array<uint8_t, kCryptHeaderSize> header{};
  for (size_t i = 0; i + 1 < kCryptHeaderSize; ++i) header[i] = randomBytes[i];
  header[kCryptHeaderSize - 1] = checkByte;
  // Encrypting the header advances the stream by 12 bytes, so entry data encrypted next continues
  // from there.
  encrypt(header);
  return header;
}

uint8_t ZipCrypto::decryptHeader(std::span<const uint8_t, kCryptHeaderSize> header) {
  std::array<uint8_t, kCryptHeaderSize> plain{};
  for (size_t i = 0; i < kCryptHeaderSize; ++i) plain[i] = header[i];
  decrypt(plain);
  return plain[kCryptHeaderSize - 1];
}

}  // namespace zipformat
