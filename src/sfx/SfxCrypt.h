/* Traditional zip encryption, decrypting side. */
#ifndef VMKSFX_SFXCRYPT_H
#define VMKSFX_SFXCRYPT_H

#include <windows.h>

/* The cipher's whole state; it carries across sfxCryptDecode calls, so successive calls continue
   one stream in order. */
typedef struct SfxKeys {
  DWORD k0, k1, k2;
} SfxKeys;

void sfxCryptInit(SfxKeys *keys, const char *password);
void sfxCryptDecode(SfxKeys *keys, BYTE *buffer, DWORD length);

#endif
