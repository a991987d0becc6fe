/*
 * Decrypts the traditional zip cipher. Three keys absorb each password byte. Each buffer byte is
 * then XORed with a byte derived from k2, and the recovered plain byte updates the keys.
 */
#include "SfxCrypt.h"

#include <zlib.h>

static DWORD crcByte(DWORD crc, BYTE b) {
  /* One step of the CRC-32 the cipher is built on. */
  const z_crc_t *table = get_crc_table();
  return table[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

static void update(SfxKeys *keys, BYTE plain) {
  keys->k0 = crcByte(keys->k0, plain);
  keys->k1 = (keys->k1 + (keys->k0 & 0xFF)) * 134775813u + 1;
  keys->k2 = crcByte(keys->k2, (BYTE)(keys->k1 >> 24));
}

void sfxCryptInit(SfxKeys *keys, const char *password) {
  keys->k0 = 305419896u;
  keys->k1 = 591751049u;
  keys->k2 = 878082192u;
  for (; *password; ++password) update(keys, (BYTE)*password);
}

void sfxCryptDecode(SfxKeys *keys, BYTE *buffer, DWORD length) {
  DWORD i;
  for (i = 0; i < length; ++i) {
    /* Example: if the low 16 bits of k2 are zero, t = 2 and 2 * 3 = 6, which shifted right by 8
       gives key byte 0. */
    WORD t = (WORD)((keys->k2 & 0xFFFF) | 2);
    BYTE plain = (BYTE)(buffer[i] ^ (BYTE)((t * (t ^ 1)) >> 8));
    update(keys, plain);
    buffer[i] = plain;
  }
}
