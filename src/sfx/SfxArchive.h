/* The self-extractor's view of its own file: the zip archive behind the
   stub, the settings block just in front of it, and the extraction of one
   entry with every check (names that leave the target folder, sizes, CRC,
   password). Plain C on the Win32 API; every read of the file is bounded by
   its size. */
#ifndef VMKSFX_SFXARCHIVE_H
#define VMKSFX_SFXARCHIVE_H

#include <windows.h>

#define SFX_ASK_CMDLINE 0x01
#define SFX_ASK_FILES 0x02
#define SFX_HIDE_OVERWRITE 0x04
#define SFX_OVERWRITE_ALWAYS 0x08
#define SFX_OVERWRITE_NEVER 0x10
#define SFX_NO_CHECK_SIZE 0x20
#define SFX_AUTO_RUN 0x40
#define SFX_NO_SUCCESS_MSG 0x80

typedef struct SfxSettings {
  BYTE options;
  WCHAR caption[256];
  WCHAR defaultDir[256];
  WCHAR commandLine[256];
  WCHAR message[256];
} SfxSettings;

typedef struct SfxEntry {
  WCHAR *name; /* as stored, '\' as separator */
  DWORD localOffset; /* real file position of the local header */
  DWORD packedSize;
  DWORD unpackedSize;
  DWORD crc;
  WORD flags;
  WORD method;
  DWORD dosDateTime;
  BOOL isFolder;
  BOOL selected;
} SfxEntry;

typedef struct SfxArchive {
  HANDLE file;
  ULONGLONG fileSize;
  SfxEntry *entries;
  DWORD count;
  BOOL hasSettings;
  SfxSettings settings;
} SfxArchive;

typedef enum SfxResult {
  SFX_OK = 0,
  SFX_SKIPPED,        /* not overwritten, by choice */
  SFX_BAD_NAME,       /* would leave the target folder */
  SFX_BAD_DATA,       /* damaged entry: header, data, size or CRC */
  SFX_UNSUPPORTED,    /* a compression method we do not have */
  SFX_NO_PASSWORD,    /* encrypted and no (right) password */
  SFX_WRITE_FAILED,
  SFX_CANCELLED
} SfxResult;

/* Answers the extraction needs from the person (or from the silent run). */
typedef struct SfxAsk {
  /* overwrite an existing file? IDYES, IDNO or IDCANCEL */
  int (*overwrite)(void *context, const WCHAR *path);
  /* a password into buffer (size chars); FALSE when none is given */
  BOOL (*password)(void *context, const WCHAR *entry, char *buffer, int size);
  void *context;
  int overwriteMode; /* 0 confirm, 1 always, 2 never */
} SfxAsk;

/* Opens `path` and reads its directory; FALSE when it holds no archive. */
BOOL sfxOpen(SfxArchive *archive, const WCHAR *path);
void sfxClose(SfxArchive *archive);

/* Extracts one entry below `folder` (no trailing backslash). */
SfxResult sfxExtract(SfxArchive *archive, const SfxEntry *entry, const WCHAR *folder,
                     SfxAsk *ask);

/* TRUE when the stored name stays inside the target folder. */
BOOL sfxSafeName(const WCHAR *name);

/* Creates every folder of `path` up to its last separator. */
void sfxCreateFolders(const WCHAR *path);

#endif
