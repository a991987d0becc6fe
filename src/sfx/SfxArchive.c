/*
 * Reads the zip archive appended to the self-extractor and extracts its entries. sfxOpen finds the
 * end record, takes Zip64 values where the classic ones are saturated, shifts stored offsets by
 * the gap between the directory's real and stored position, builds the entry table, then looks for
 * the settings block ending at the earliest local header. sfxExtract handles one entry: name
 * check, local header, optional password, overwrite question, stored copy or raw inflate, then
 * size and CRC checks. sfxClose frees the names, the table and the handle; a failed sfxOpen has
 * already called it.
 */
#include "SfxArchive.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "SfxCrypt.h"

#define END_SIG 0x06054B50u
#define CENTRAL_SIG 0x02014B50u
#define LOCAL_SIG 0x04034B50u
#define END_SIZE 22
#define CENTRAL_SIZE 46
#define LOCAL_SIZE 30
#define MAX_COMMENT 65535
/* This is the largest settings block searched for: 8 header bytes plus four strings, each a length
   byte and up to 255 bytes, giving 8 + 4 × 256 = 1032. */
#define HEADER_MAX 1032
#define CHUNK 65536

static DWORD le16(const BYTE *p) { return (DWORD)p[0] | ((DWORD)p[1] << 8); }
static DWORD le32(const BYTE *p) {
  return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

static ULONGLONG le64(const BYTE *p) { return (ULONGLONG)le32(p) | ((ULONGLONG)le32(p + 4) << 32); }

/* The Zip64 extra field holds, in this order, each of the three values that
   its central header saturated; values past 4 GiB are beyond this program. */
static BOOL widenFromExtra(const BYTE *extra, DWORD length, DWORD *unpacked, DWORD *packed,
                           DWORD *offset) {
  /* Walks the records of the extra field (2-byte id, 2-byte size, then the data); a record running
     past length fails. Id 1 is the Zip64 record, and only saturated values take the next 8 bytes
     in turn, so with only the offset saturated it is read from the record's first 8 bytes. */
  DWORD at = 0;
  while (at + 4 <= length) {
    DWORD id = le16(extra + at), size = le16(extra + at + 2), k = at + 4;
    DWORD *fields[3];
    int i;
    if (at + 4 + size > length) return FALSE;
    if (id != 1) {
      at += 4 + size;
      continue;
    }
    fields[0] = unpacked;
    fields[1] = packed;
    fields[2] = offset;
    for (i = 0; i < 3; ++i) {
      ULONGLONG value;
      if (*fields[i] != 0xFFFFFFFFu) continue;
      if (k + 8 > at + 4 + size) return FALSE;
      value = le64(extra + k);
      /* A 64-bit value of 0xFFFFFFFF or more does not fit a DWORD and rejects the archive. */
      if (value >= 0xFFFFFFFFu) return FALSE;
      *fields[i] = (DWORD)value;
      k += 8;
    }
    return TRUE;
  }
  return TRUE;
}

static BOOL readAt(HANDLE file, ULONGLONG at, void *buffer, DWORD length) {
  LARGE_INTEGER pos;
  DWORD got = 0;
  pos.QuadPart = (LONGLONG)at;
  if (!SetFilePointerEx(file, pos, NULL, FILE_BEGIN)) return FALSE;
  return ReadFile(file, buffer, length, &got, NULL) && got == length;
}

static BOOL readNext(HANDLE file, void *buffer, DWORD length) {
  DWORD got = 0;
  return ReadFile(file, buffer, length, &got, NULL) && got == length;
}

/* Text of the block: the program's 8-bit code page is UTF-8. */
static void blockText(const BYTE *text, DWORD length, WCHAR *out, int size) {
  int n = MultiByteToWideChar(CP_UTF8, 0, (const char *)text, (int)length, out, size - 1);
  /* The string is always terminated: a failed or empty conversion leaves it empty, and size - 1
     keeps room for the terminator. */
  out[n > 0 ? n : 0] = 0;
}

/* The settings block ends exactly where the archive data starts; a block
   whose length says otherwise is not ours. */
static void readSettings(SfxArchive *a, ULONGLONG dataStart) {
  BYTE window[HEADER_MAX];
  /* Reads up to HEADER_MAX bytes ending at dataStart, or fewer when the data starts nearer the
     file's beginning; under 12 bytes no block fits. */
  DWORD w = dataStart < HEADER_MAX ? (DWORD)dataStart : HEADER_MAX;
  DWORD i;
  ULONGLONG start = dataStart - w;
  if (w < 12 || !readAt(a->file, start, window, w)) return;
  for (i = 0; i + 12 <= w; ++i) {
    DWORD at, k;
    const BYTE *b = window + i;
    WCHAR *fields[4];
    /* A candidate at offset i needs the three marker bytes and a length at +6 equal to the bytes
       left before dataStart: with w = 1032 and a 40-byte block, only i = 992 matches. */
    if (b[0] != 'M' || b[1] != 'P' || b[2] != 'V' || le16(b + 6) != w - i) continue;
    fields[0] = a->settings.caption;
    fields[1] = a->settings.defaultDir;
    fields[2] = a->settings.commandLine;
    fields[3] = a->settings.message;
    /* Byte 3 holds the SFX_ option flags; the four strings start at byte 8, each a length byte
       followed by that many UTF-8 bytes. */
    a->settings.options = b[3];
    at = 8;
    for (k = 0; k < 4; ++k) {
      DWORD length;
      /* A string running past the window abandons the block with hasSettings still FALSE, though
         fields filled so far keep their text. */
      if (i + at >= w) return;
      length = b[at++];
      if (i + at + length > w) return;
      blockText(b + at, length, fields[k], 256);
      at += length;
    }
    a->hasSettings = TRUE;
    return;
  }
}

/* Decodes the name as UTF-8 when flag bit 11 is set, else in the OEM code page; the first call
   sizes it, calloc leaves room for the terminator, and '/' becomes '\'. The caller frees the
   result. */
static WCHAR *entryName(const BYTE *raw, DWORD length, BOOL utf8) {
  int n = MultiByteToWideChar(utf8 ? CP_UTF8 : CP_OEMCP, 0, (const char *)raw, (int)length,
                              NULL, 0);
  WCHAR *name = (WCHAR *)calloc((size_t)n + 1, sizeof(WCHAR));
  int i;
  if (!name) return NULL;
  if (n > 0) MultiByteToWideChar(utf8 ? CP_UTF8 : CP_OEMCP, 0, (const char *)raw, (int)length, name, n);
  for (i = 0; i < n; ++i)
    if (name[i] == L'/') name[i] = L'\\';
  return name;
}

BOOL sfxOpen(SfxArchive *a, const WCHAR *path) {
  LARGE_INTEGER size;
  BYTE *tail = NULL, *central = NULL;
  DWORD tailLength, i, at;
  ULONGLONG tailStart, endPos = 0, realCentral, dataStart;
  LONGLONG delta;
  BOOL found = FALSE;
  DWORD total, centralSize, storedCentral, zip64Tail = 0;

  ZeroMemory(a, sizeof *a);
  a->file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (a->file == INVALID_HANDLE_VALUE) return FALSE;
  if (!GetFileSizeEx(a->file, &size) || size.QuadPart < END_SIZE) goto fail;
  a->fileSize = (ULONGLONG)size.QuadPart;

  /* The end record lies within the last 22 bytes plus the longest comment, 65557 bytes in all. */
  tailLength = a->fileSize < MAX_COMMENT + END_SIZE ? (DWORD)a->fileSize : MAX_COMMENT + END_SIZE;
  tailStart = a->fileSize - tailLength;
  tail = (BYTE *)malloc(tailLength);
  if (!tail || !readAt(a->file, tailStart, tail, tailLength)) goto fail;
  /* Scans backwards, so the signature nearest the end wins; a match counts only if its comment
     length at +20 fits within the tail. */
  for (i = tailLength - END_SIZE + 1; i-- > 0;) {
    if (le32(tail + i) == END_SIG && i + END_SIZE + le16(tail + i + 20) <= tailLength) {
      endPos = tailStart + i;
      found = TRUE;
      break;
    }
  }
  if (!found) goto fail;
  /* Offsets 10, 12 and 16 of the end record hold the entry count, the directory size and the
     directory's stored offset. */
  total = le16(tail + (endPos - tailStart) + 10);
  centralSize = le32(tail + (endPos - tailStart) + 12);
  storedCentral = le32(tail + (endPos - tailStart) + 16);
  /* A Zip64 end record and its locator may stand between the directory and
     the end record; where the classic fields are saturated, it holds the
     real values. */
  if (endPos - tailStart >= 76) {
    /* The 56-byte Zip64 end record and the 20-byte locator fill the 76 bytes just before the end
       record; count, size and offset sit at 32, 40 and 48. */
    const BYTE *record = tail + (endPos - tailStart) - 76;
    if (le32(record) == 0x06064B50u && le32(record + 56) == 0x07064B50u) {
      if (total == 0xFFFF) {
        if (le64(record + 32) >= 0xFFFFFFFFu) goto fail;
        total = (DWORD)le64(record + 32);
      }
      if (centralSize == 0xFFFFFFFFu) {
        if (le64(record + 40) >= 0xFFFFFFFFu) goto fail;
        centralSize = (DWORD)le64(record + 40);
      }
      if (storedCentral == 0xFFFFFFFFu) {
        if (le64(record + 48) >= 0xFFFFFFFFu) goto fail;
        storedCentral = (DWORD)le64(record + 48);
      }
      zip64Tail = 76;
    }
  }
  if ((ULONGLONG)centralSize + zip64Tail > endPos) goto fail;
  /* Every entry needs a header in the directory: a count that cannot be
     true is not believed (nor allocated for). */
  if ((ULONGLONG)total * CENTRAL_SIZE > centralSize) goto fail;
  realCentral = endPos - zip64Tail - centralSize;
  /* A stub put in front of an archive whose offsets were never moved. */
  delta = (LONGLONG)realCentral - (LONGLONG)storedCentral;

  /* At least one byte and one entry are allocated, so an empty archive still passes the null
     check. */
  central = (BYTE *)malloc(centralSize ? centralSize : 1);
  a->entries = (SfxEntry *)calloc(total ? total : 1, sizeof(SfxEntry));
  if (!central || !a->entries) goto fail;
  if (centralSize && !readAt(a->file, realCentral, central, centralSize)) goto fail;

  /* dataStart falls from the directory to the lowest local header, where the settings block must
     end. */
  dataStart = realCentral;
  for (at = 0; a->count < total; ++a->count) {
    SfxEntry *e = &a->entries[a->count];
    DWORD nameLength, extraLength, commentLength;
    LONGLONG local;
    const BYTE *h = central + at;
    if (at + CENTRAL_SIZE > centralSize || le32(h) != CENTRAL_SIG) goto fail;
    nameLength = le16(h + 28);
    extraLength = le16(h + 30);
    commentLength = le16(h + 32);
    if (at + CENTRAL_SIZE + nameLength + extraLength + commentLength > centralSize) goto fail;
    e->flags = (WORD)le16(h + 8);
    e->method = (WORD)le16(h + 10);
    e->dosDateTime = le32(h + 12);
    e->crc = le32(h + 16);
    e->packedSize = le32(h + 20);
    e->unpackedSize = le32(h + 24);
    e->localOffset = le32(h + 42);
    if (!widenFromExtra(h + CENTRAL_SIZE + nameLength, extraLength, &e->unpackedSize,
                        &e->packedSize, &e->localOffset))
      goto fail;
    local = (LONGLONG)e->localOffset + delta;
    if (local < 0 || (ULONGLONG)local >= realCentral) goto fail;
    e->localOffset = (DWORD)local;
    if ((ULONGLONG)local < dataStart) dataStart = (ULONGLONG)local;
    e->name = entryName(h + CENTRAL_SIZE, nameLength, (e->flags & 0x0800) != 0);
    if (!e->name) goto fail;
    e->isFolder = nameLength > 0 && (h[CENTRAL_SIZE + nameLength - 1] == '/' ||
                                     h[CENTRAL_SIZE + nameLength - 1] == '\\');
    e->selected = TRUE;
    at += CENTRAL_SIZE + nameLength + extraLength + commentLength;
  }
  readSettings(a, dataStart);
  free(tail);
  free(central);
  return TRUE;

fail:
  free(tail);
  free(central);
  sfxClose(a);
  return FALSE;
}

/* The zero-handle test and the final ZeroMemory make a second call on the same struct harmless. */
void sfxClose(SfxArchive *a) {
  DWORD i;
  if (a->entries) {
    for (i = 0; i < a->count; ++i) free(a->entries[i].name);
    free(a->entries);
  }
  if (a->file && a->file != INVALID_HANDLE_VALUE) CloseHandle(a->file);
  ZeroMemory(a, sizeof *a);
}

/* Rejects empty names, a leading '\', any ':' and any ".." component: "a\..\b" fails at its second
   component, while "a..b" passes. */
BOOL sfxSafeName(const WCHAR *name) {
  const WCHAR *p = name;
  if (!name[0]) return FALSE;
  if (name[0] == L'\\' || wcschr(name, L':')) return FALSE;
  while (*p) {
    const WCHAR *end = wcschr(p, L'\\');
    size_t length = end ? (size_t)(end - p) : wcslen(p);
    if (length == 2 && p[0] == L'.' && p[1] == L'.') return FALSE;
    if (!end) break;
    p = end + 1;
  }
  return TRUE;
}

/* Starting at index 3 skips a "C:\" root. Each later backslash is cut in turn and the prefix
   created, so "C:\a\b\f.txt" creates C:\a and then C:\a\b. Failures of CreateDirectoryW, as for
   existing folders, are ignored, and a path too long for the buffer creates nothing. */
void sfxCreateFolders(const WCHAR *path) {
  WCHAR buffer[MAX_PATH * 2];
  size_t i, n = wcslen(path);
  if (n >= MAX_PATH * 2) return;
  wcscpy(buffer, path);
  for (i = 3; i < n; ++i) {
    if (buffer[i] != L'\\') continue;
    buffer[i] = 0;
    CreateDirectoryW(buffer, NULL);
    buffer[i] = L'\\';
  }
}

/* Sets the file's time from the entry's MS-DOS date and time. */
static void setTime(HANDLE out, DWORD dosDateTime) {
  FILETIME local, utc;
  if (DosDateTimeToFileTime((WORD)(dosDateTime >> 16), (WORD)(dosDateTime & 0xFFFF), &local) &&
      LocalFileTimeToFileTime(&local, &utc))
    SetFileTime(out, NULL, NULL, &utc);
}

/* Finds the password for an encrypted entry: the one already given if it
   fits, else asks until one fits or the person gives none. */
static BOOL unlock(const SfxEntry *e, const BYTE header[12], SfxAsk *ask, SfxKeys *keys) {
  /* The password persists across calls, so later entries first try the one already accepted. */
  static char password[256];
  static BOOL havePassword = FALSE;
  /* With flag bit 3 set, the check byte is the DOS time's high byte, else the CRC's top byte; the
     twelfth decrypted header byte must equal it. */
  BYTE check = (e->flags & 0x0008) ? (BYTE)(e->dosDateTime >> 8) : (BYTE)(e->crc >> 24);
  int attempts;
  /* Allows up to four tries; a wrong password is forgotten so the next try asks again, and a
     refused prompt ends at once. */
  for (attempts = 0; attempts < 4; ++attempts) {
    BYTE copy[12];
    if (!havePassword) {
      if (!ask->password || !ask->password(ask->context, e->name, password, sizeof password))
        return FALSE;
      havePassword = TRUE;
    }
    sfxCryptInit(keys, password);
    memcpy(copy, header, 12);
    sfxCryptDecode(keys, copy, 12);
    if (copy[11] == check) return TRUE;
    havePassword = FALSE;
  }
  return FALSE;
}

SfxResult sfxExtract(SfxArchive *a, const SfxEntry *e, const WCHAR *folder, SfxAsk *ask) {
  BYTE local[LOCAL_SIZE];
  BYTE *in = NULL, *out = NULL;
  WCHAR path[MAX_PATH * 2];
  HANDLE file = INVALID_HANDLE_VALUE;
  SfxKeys keys;
  BOOL encrypted = (e->flags & 1) != 0;
  z_stream z;
  BOOL zOpen = FALSE;
  DWORD remaining, crc = 0, written = 0;
  SfxResult result = SFX_OK;

  if (!sfxSafeName(e->name)) return SFX_BAD_NAME;
  /* Needs room for folder, backslash, name and terminator; a path that does not fit counts as a
     write failure. */
  if (wcslen(folder) + wcslen(e->name) + 2 >= MAX_PATH * 2) return SFX_WRITE_FAILED;
  wcscpy(path, folder);
  wcscat(path, L"\\");
  wcscat(path, e->name);
  if (e->isFolder) {
    sfxCreateFolders(path);
    return SFX_OK;
  }
  if (e->method != 0 && e->method != 8) return SFX_UNSUPPORTED;

  if (!readAt(a->file, e->localOffset, local, LOCAL_SIZE) || le32(local) != LOCAL_SIG)
    return SFX_BAD_DATA;
  {
    /* The data follows the 30-byte local header plus its own name and extra lengths (offsets 26
       and 28), which may differ from the directory's. */
    ULONGLONG dataAt = (ULONGLONG)e->localOffset + LOCAL_SIZE + le16(local + 26) + le16(local + 28);
    LARGE_INTEGER pos;
    if (dataAt + e->packedSize > a->fileSize) return SFX_BAD_DATA;
    pos.QuadPart = (LONGLONG)dataAt;
    if (!SetFilePointerEx(a->file, pos, NULL, FILE_BEGIN)) return SFX_BAD_DATA;
  }
  remaining = e->packedSize;
  if (encrypted) {
    BYTE header[12];
    if (remaining < 12 || !readNext(a->file, header, 12)) return SFX_BAD_DATA;
    /* On success the keys stand behind the 12 header bytes. */
    if (!unlock(e, header, ask, &keys)) return SFX_NO_PASSWORD;
    remaining -= 12;
  }

  /* The overwrite question comes only after a password fits; mode 1 answers yes, mode 2 no, and
     mode 0 asks the callback. */
  if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
    int answer = ask->overwriteMode == 1   ? IDYES
                 : ask->overwriteMode == 2 ? IDNO
                                           : ask->overwrite(ask->context, path);
    if (answer == IDCANCEL) return SFX_CANCELLED;
    if (answer != IDYES) return SFX_SKIPPED;
  }
  sfxCreateFolders(path);
  file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return SFX_WRITE_FAILED;

  in = (BYTE *)malloc(CHUNK);
  out = (BYTE *)malloc(CHUNK);
  if (!in || !out) {
    result = SFX_WRITE_FAILED;
    goto done;
  }
  if (e->method == 8) {
    ZeroMemory(&z, sizeof z);
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
      result = SFX_BAD_DATA;
      goto done;
    }
    zOpen = TRUE;
  }
  for (;;) {
    /* At most 64 KiB is fed per round; for deflate, a last round with take 0 lets inflate flush
       what it still holds. */
    DWORD take = remaining < CHUNK ? remaining : CHUNK;
    DWORD put;
    if (take == 0 && e->method == 0) break;
    if (take > 0) {
      if (!readNext(a->file, in, take)) {
        result = SFX_BAD_DATA;
        goto done;
      }
      if (encrypted) sfxCryptDecode(&keys, in, take);
      remaining -= take;
    }
    if (e->method == 0) {
      crc = crc32(crc, in, take);
      written += take;
      if (!WriteFile(file, in, take, &put, NULL) || put != take) {
        result = SFX_WRITE_FAILED;
        goto done;
      }
      continue;
    }
    z.next_in = in;
    z.avail_in = take;
    do {
      int rc;
      DWORD produced;
      z.next_out = out;
      z.avail_out = CHUNK;
      rc = inflate(&z, Z_NO_FLUSH);
      /* Z_BUF_ERROR is accepted only in that empty last round, where inflate has no new input. */
      if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && take == 0)) {
        result = SFX_BAD_DATA;
        goto done;
      }
      produced = CHUNK - z.avail_out;
      crc = crc32(crc, out, produced);
      written += produced;
      if (produced && (!WriteFile(file, out, produced, &put, NULL) || put != produced)) {
        result = SFX_WRITE_FAILED;
        goto done;
      }
      if (rc == Z_STREAM_END) goto inflated;
      if (written > e->unpackedSize) {
        result = SFX_BAD_DATA;
        goto done;
      }
    } while (z.avail_out == 0 || z.avail_in > 0);
    if (take == 0) {
      /* Input used up and the stream never ended. */
      result = SFX_BAD_DATA;
      goto done;
    }
  }
inflated:
  if (written != e->unpackedSize || crc != e->crc) result = SFX_BAD_DATA;

done:
  if (zOpen) inflateEnd(&z);
  free(in);
  free(out);
  if (result == SFX_OK) setTime(file, e->dosDateTime);
  CloseHandle(file);
  /* A file that did not come out whole is not left looking like one. */
  if (result != SFX_OK) DeleteFileW(path);
  return result;
}
