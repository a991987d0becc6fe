#pragma once
// AES encryption of zip entries as current zip tools write it: method 99 in
// the headers, the real method in an extra field (0x9901), and in front of
// the data a salt and a two-byte password check, behind it a ten-byte
// authentication code.
//
// Keys come from the password and the salt through PBKDF2 with HMAC-SHA1
// (1000 rounds): the AES key, the authentication key and the password
// check, in that order. The data is encrypted with AES in counter mode, the
// counter a little-endian number starting at 1; the code is the first ten
// bytes of HMAC-SHA1 over the encrypted data. The block cipher, the key
// derivation and the HMAC are OpenSSL's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zipformat/DataDecryptor.h"

namespace zipformat {

inline constexpr uint16_t kExtraAes = 0x9901;
inline constexpr size_t kAesFieldSize = 7;
inline constexpr size_t kAesCheckSize = 2;
inline constexpr size_t kAesCodeSize = 10;
// Versions of the format: AE-1 keeps the CRC, AE-2 stores 0 instead (the
// code stands in for it).
inline constexpr uint16_t kAesVersion1 = 1;
inline constexpr uint16_t kAesVersion2 = 2;
inline constexpr uint8_t kAes128 = 1;
inline constexpr uint8_t kAes192 = 2;
inline constexpr uint8_t kAes256 = 3;

struct AesField {
  uint16_t version = 0;
  uint8_t strength = 0;  // kAes128, kAes192 or kAes256
  uint16_t method = 0;   // the compression method of the data
};

// The AES field of an extra field, when present and sound.
std::optional<AesField> findAesField(std::string_view extra);
// The extra field record (header and body) for `field`.
std::string aesFieldRecord(const AesField& field);
// The salt length for a strength: 8, 12 or 16 bytes; 0 for an unknown one.
size_t aesSaltSize(uint8_t strength);
// Bits of the key for a strength: 128, 192, 256; 0 for an unknown one.
int aesKeyBits(uint8_t strength);

class AesCipher : public DataDecryptor {
 public:
  // Derives the keys; `salt` must have the strength's salt size.
  AesCipher(std::string_view password, uint8_t strength, std::span<const uint8_t> salt);
  ~AesCipher() override;
  AesCipher(const AesCipher&) = delete;
  AesCipher& operator=(const AesCipher&) = delete;

  // False when OpenSSL could not set the cipher up.
  bool ok() const { return m_ok; }
  // The two bytes stored behind the salt, which a right password matches.
  std::array<uint8_t, kAesCheckSize> passwordCheck() const { return m_check; }

  // In place; the counter continues across calls. Encrypting feeds the
  // authentication code with the result, decrypting with the input.
  void encrypt(std::span<uint8_t> bytes);
  void decrypt(std::span<uint8_t> bytes) override;
  // Feeds encrypted bytes to the authentication code without decrypting
  // (to check the code before anything is decoded).
  void authenticate(std::span<const uint8_t> bytes);
  // The code of everything fed so far; call once.
  std::array<uint8_t, kAesCodeSize> code();
  // Decrypting leaves the authentication code alone from here on.
  void skipAuthentication() { m_authenticate = false; }

 private:
  void crypt(std::span<uint8_t> bytes);

  struct State;
  std::unique_ptr<State> m_state;
  std::array<uint8_t, kAesCheckSize> m_check{};
  bool m_ok = false;
  bool m_authenticate = true;
};

// `count` bytes from the system's random source; false when it fails.
bool systemRandom(std::span<uint8_t> bytes);

}  // namespace zipformat
