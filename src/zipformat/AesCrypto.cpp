/*
 * Implements the zip AES scheme: reading and building the 0x9901 extra field, mapping a strength
 * to salt and key sizes, and a cipher object. The constructor splits one PBKDF2 output into the
 * AES key, the HMAC key and the password check, then sets up an ECB context and an HMAC-SHA1
 * context. crypt turns ECB into counter mode by encrypting runs of counter blocks into a buffered
 * key stream that carries over between calls. encrypt and decrypt differ only in whether the MAC
 * sees the bytes after or before the XOR. code() finalizes the MAC, so all data must be fed before
 * it.
 */
#include "zipformat/AesCrypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace zipformat {
namespace {

// PBKDF2 iteration count; the derived keys depend on it, so writers and readers of the format must
// use the same value.
constexpr int kRounds = 1000;
// AES block size in bytes; each counter value fills one block.
constexpr size_t kBlock = 16;
// Counter blocks made ready in one call to the block cipher.
constexpr size_t kBlocksAtOnce = 256;

}  // namespace

// Walks the records (2-byte id, 2-byte length, body) until the AES id appears. A record running
// past the end, a short AES body, missing letters 'A','E' or an unknown strength give nullopt
// instead of searching on. Example: an 11-byte extra holding one AES record: at=0, size=7, 0+4+7 ≤
// 11, the id matches, and the body starts at 4.
std::optional<AesField> findAesField(std::string_view extra) {
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(extra[i]); };
    const uint16_t id = static_cast<uint16_t>(byte(at) | byte(at + 1) << 8);
    const size_t size = static_cast<size_t>(byte(at + 2) | byte(at + 3) << 8);
    if (at + 4 + size > extra.size()) return std::nullopt;
    if (id == kExtraAes) {
      if (size < kAesFieldSize) return std::nullopt;
      const size_t b = at + 4;
      AesField field;
      field.version = static_cast<uint16_t>(byte(b) | byte(b + 1) << 8);
      if (extra[b + 2] != 'A' || extra[b + 3] != 'E') return std::nullopt;
      field.strength = byte(b + 4);
      field.method = static_cast<uint16_t>(byte(b + 5) | byte(b + 6) << 8);
      if (aesSaltSize(field.strength) == 0) return std::nullopt;
      return field;
    }
    at += 4 + size;
  }
  return std::nullopt;
}

// Lays out what findAesField reads, all little-endian: id, body length, version, the letters "AE",
// strength and method, 2+2+2+2+1+2 = 11 bytes.
std::string aesFieldRecord(const AesField& field) {
  std::string out;
  const auto u16 = [&](uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  u16(kExtraAes);
  u16(static_cast<uint16_t>(kAesFieldSize));
  u16(field.version);
  out += "AE";
  out += static_cast<char>(field.strength);
  u16(field.method);
  return out;
}

// An unknown strength maps to 0, which findAesField and the constructor treat as a rejection.
size_t aesSaltSize(uint8_t strength) {
  switch (strength) {
    case kAes128: return 8;
    case kAes192: return 12;
    case kAes256: return 16;
    default: return 0;
  }
}

int aesKeyBits(uint8_t strength) {
  switch (strength) {
    case kAes128: return 128;
    case kAes192: return 192;
    case kAes256: return 256;
    default: return 0;
  }
}

// Holds the OpenSSL contexts and the key stream. counters collects up to kBlocksAtOnce counter
// blocks, and stream receives their encryption, one block larger than the input. streamAt and
// streamSize mark how much key stream is left for the next call.
struct AesCipher::State {
  EVP_CIPHER_CTX* cipher = nullptr;
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* macContext = nullptr;
  std::array<uint8_t, kBlock> counter{};  // little-endian, next block's number
  std::vector<uint8_t> counters = std::vector<uint8_t>(kBlock * kBlocksAtOnce);
  std::vector<uint8_t> stream = std::vector<uint8_t>(kBlock * kBlocksAtOnce + kBlock);
  size_t streamAt = 0;  // key stream bytes used of `streamSize`
  size_t streamSize = 0;

  // OpenSSL's free functions accept null, so a constructor that stopped early leaves nothing to
  // special-case.
  ~State() {
    EVP_CIPHER_CTX_free(cipher);
    EVP_MAC_CTX_free(macContext);
    EVP_MAC_free(mac);
  }
};

// Every failure returns early with m_ok still false, which ok() reports; authenticate then does
// nothing and code() returns zeros.
AesCipher::AesCipher(std::string_view password, uint8_t strength, std::span<const uint8_t> salt)
    : m_state(std::make_unique<State>()) {
  const int bits = aesKeyBits(strength);
  if (bits == 0 || salt.size() != aesSaltSize(strength)) return;
  const size_t keySize = static_cast<size_t>(bits / 8);
  // One PBKDF2 output split in order: AES key, HMAC key, check. For AES-256 it is 32 + 32 + 2 = 66
  // bytes, with the key at 0, the HMAC key at 32 and the check at 64.
  std::vector<uint8_t> derived(2 * keySize + kAesCheckSize);
  if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), kRounds, static_cast<int>(derived.size()),
                             derived.data()) != 1)
    return;
  std::copy_n(derived.begin() + static_cast<std::ptrdiff_t>(2 * keySize), kAesCheckSize, m_check.begin());

  const EVP_CIPHER* ecb = bits == 128 ? EVP_aes_128_ecb() : bits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
  State& s = *m_state;
  s.cipher = EVP_CIPHER_CTX_new();
  if (!s.cipher || EVP_EncryptInit_ex(s.cipher, ecb, nullptr, derived.data(), nullptr) != 1) return;
  // Without padding, encrypting whole blocks yields exactly as many bytes as were given.
  EVP_CIPHER_CTX_set_padding(s.cipher, 0);

  s.mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (!s.mac) return;
  s.macContext = EVP_MAC_CTX_new(s.mac);
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  if (!s.macContext || EVP_MAC_init(s.macContext, derived.data() + keySize, keySize, params) != 1) return;
  // The counter starts at 1, byte 0 lowest. Only after this is the object marked usable.
  s.counter[0] = 1;
  m_ok = true;
}

AesCipher::~AesCipher() = default;

// XORs the bytes with the key stream and refills it when it is used up. A refill encrypts just
// enough counter blocks for the bytes still to do, at most kBlocksAtOnce: 20 bytes need (20+15)/16
// = 2 blocks, while 10,000 bytes take 256 blocks (4096 bytes) per refill. Unused key stream stays
// for the next call, so splitting the data across calls gives the same result as one call.
void AesCipher::crypt(std::span<uint8_t> bytes) {
  State& s = *m_state;
  size_t done = 0;
  while (done < bytes.size()) {
    if (s.streamAt == s.streamSize) {
      // The next run of counter blocks, encrypted at once.
      const size_t blocks = std::min(kBlocksAtOnce, (bytes.size() - done + kBlock - 1) / kBlock);
      for (size_t b = 0; b < blocks; ++b) {
        std::copy(s.counter.begin(), s.counter.end(), s.counters.begin() + static_cast<std::ptrdiff_t>(b * kBlock));
        // Increments the 16-byte little-endian counter, carrying into the next byte only when a
        // byte wraps to 0.
        for (uint8_t& c : s.counter) {
          if (++c != 0) break;
        }
      }
      int produced = 0;
      EVP_EncryptUpdate(s.cipher, s.stream.data(), &produced, s.counters.data(),
                        static_cast<int>(blocks * kBlock));
      s.streamSize = static_cast<size_t>(produced);
      s.streamAt = 0;
    }
    const size_t n = std::min(bytes.size() - done, s.streamSize - s.streamAt);
    for (size_t i = 0; i < n; ++i) bytes[done + i] ^= s.stream[s.streamAt + i];
    s.streamAt += n;
    done += n;
  }
}

// The MAC covers the ciphertext, so it is fed after the XOR.
void AesCipher::encrypt(std::span<uint8_t> bytes) {
  crypt(bytes);
  authenticate(bytes);
}

// The MAC covers the ciphertext, so it must see the bytes before they are decrypted in place.
void AesCipher::decrypt(std::span<uint8_t> bytes) {
  if (m_authenticate) authenticate(bytes);
  crypt(bytes);
}

void AesCipher::authenticate(std::span<const uint8_t> bytes) {
  if (m_ok) EVP_MAC_update(m_state->macContext, bytes.data(), bytes.size());
}

// Keeps the first kAesCodeSize bytes of the HMAC-SHA1 result. The result is all zeros when the
// cipher is not ok or finalizing fails.
std::array<uint8_t, kAesCodeSize> AesCipher::code() {
  std::array<uint8_t, kAesCodeSize> out{};
  if (!m_ok) return out;
  std::array<uint8_t, EVP_MAX_MD_SIZE> full{};
  size_t length = 0;
  if (EVP_MAC_final(m_state->macContext, full.data(), &length, full.size()) == 1 && length >= kAesCodeSize)
    std::copy_n(full.begin(), kAesCodeSize, out.begin());
  return out;
}

// Loops because getrandom may return fewer bytes than asked. EINTR retries, and any other error
// fails.
bool systemRandom(std::span<uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace zipformat
