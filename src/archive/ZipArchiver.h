#pragma once
// TZipArchiver: the archive component that each window owns.
//
// It reads a zip archive's directory itself (assigning ZipFileName runs
// List), reports every problem as a numbered message of its catalogue, and
// never shows anything except through the platform's user-interface service,
// so that it runs headless in tests and in the command-line tool. No
// exception leaves a public operation: errors are raised inside as
// EZipArchiver and reported at the edge.
//
// This header is the component's whole face. The property values, the
// directory state and the work behind the operations (directory reading,
// library blocks, self-extractors, spanning, drive and volume services,
// formatting) live in ZipArchiverImpl (ZipArchiverImpl.h), which windows
// never include.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/EntryTable.h"
#include "archive/OptionSet.h"
#include "archive/ZipArchiverError.h"
#include "archive/ZipDirEntry.h"

namespace archive {

class ZipArchiverImpl;
class ZipArchiverTestAccess;

enum class AddOptsEnum : unsigned {
  AddDirNames,
  AddRecurseDirs,
  AddMove,
  AddFreshen,
  AddUpdate,
  AddZipTime,
  AddForceDOS,
  AddHiddenFiles,
  AddArchiveOnly,
  AddResetArchive,
  AddEncrypt,
  AddSeparateDirs,
  AddDiskSpan,
  AddDiskSpanErase,
};
using AddOpts = OptionSet<AddOptsEnum, uint16_t>;

enum class ExtrOptsEnum : unsigned {
  ExtrDirNames,
  ExtrOverWrite,
  ExtrFreshen,
  ExtrUpdate,
  ExtrTest,
};
using ExtrOpts = OptionSet<ExtrOptsEnum, uint8_t>;

enum class SFXOptsEnum : unsigned {
  SFXAskCmdLine,
  SFXAskFiles,
  SFXAutoRun,
  SFXHideOverWriteBox,
  SFXCheckSize,
  SFXNoSuccessMsg,
};
using SFXOpts = OptionSet<SFXOptsEnum, uint8_t>;

enum class AddStoreSuffixEnum : unsigned {
  assGIF,
  assPNG,
  assZ,
  assZIP,
  assZOO,
  assARC,
  assLZH,
  assARJ,
  assTAZ,
  assTGZ,
  assLHA,
  assEXE,
};
using AddStoreExts = OptionSet<AddStoreSuffixEnum, uint16_t>;

// The cipher of new encrypted entries.
enum class TEncryptMethod : int { Traditional = 0, Aes256 = 1 };

enum class OvrOpts : int { OvrConfirm = 0, OvrAlways = 1, OvrNever = 2 };
enum class CodePageOpts : int { cpAuto = 0, cpNone = 1, cpOEM = 2 };
enum class DeleteOpts : int { htdFinal = 0, htdAllowUndo = 1 };
enum class ProgressType : int {
  FileStarted = 0,
  BytesDone = 1,
  BatchEnded = 2,
  FileCountKnown = 3,
  ByteCountKnown = 4,
};

// An icon is kept as the bytes of an .ico file; empty means no icon.
using TIcon = std::vector<uint8_t>;

class TZipArchiver;

using TNotifyEvent = std::function<void(TZipArchiver& Sender)>;
using TProgressEvent = std::function<void(TZipArchiver& Sender, ProgressType ProgrType,
                                          const std::string& Filename, int64_t FileSize)>;
using TMessageEvent =
    std::function<void(TZipArchiver& Sender, int ErrCode, const std::string& Message)>;
using TSetNewNameEvent =
    std::function<void(TZipArchiver& Sender, std::string& OldFileName, bool& IsChanged)>;
using TNewNameEvent = std::function<void(TZipArchiver& Sender, int SeqNo, ZipDirEntry& ZipEntry)>;
using TCRC32ErrorEvent =
    std::function<void(TZipArchiver& Sender, const std::string& ForFile, uint32_t FoundCRC,
                       uint32_t ExpectedCRC, bool& DoExtract)>;
using TPasswordErrorEvent =
    std::function<void(TZipArchiver& Sender, std::string& NewPassword,
                       const std::string& ForFile, uint32_t& RepeatCount)>;
using TExtractOverwriteEvent = std::function<void(
    TZipArchiver& Sender, const std::string& ForFile, bool IsOlder, bool& DoOverwrite)>;
using TExtractSkippedEvent = std::function<void(
    TZipArchiver& Sender, const std::string& ForFile, uint8_t SkipType, int ExtError)>;

class TZipArchiver {
 public:
  // `owner` is the owning window (may be null); the component only keeps it.
  explicit TZipArchiver(void* owner = nullptr);
  ~TZipArchiver();
  TZipArchiver(const TZipArchiver&) = delete;
  TZipArchiver& operator=(const TZipArchiver&) = delete;

  // ---- Published properties -------------------------------------------
  // A getter named like the property and a setter with Set. Defaults when
  // the component is made: AddCompLevel 9, SFXOptions {SFXCheckSize},
  // SFXPath "VmkSFX.bin", SFXCaption "Self-extracting Archive",
  // MinFreeVolumeSize 65536, ConfirmErase true, HowToDelete htdAllowUndo,
  // AddStoreSuffixes every suffix but assEXE, PasswordReqCount 1; every
  // other property empty, 0, false or the enumeration's first value.
  bool Verbose() const;
  void SetVerbose(bool v);
  bool Trace() const;
  void SetTrace(bool v);
  // How AddEncrypt encrypts new entries: the traditional zip cipher (the
  // default, which every zip tool reads) or AES-256.
  TEncryptMethod EncryptMethod() const;
  void SetEncryptMethod(TEncryptMethod v);
  // Whether Add stores a symbolic link as a link entry (its target as data)
  // instead of following it (the default).
  bool AddStoreLinks() const;
  void SetAddStoreLinks(bool v);
  // Whether Extract keeps the set-user-id, set-group-id and sticky bits of
  // entries stored with Unix permissions (dropped by default).
  bool ExtrKeepSetId() const;
  void SetExtrKeepSetId(bool v);
  int AddCompLevel() const;
  void SetAddCompLevel(int v);
  AddOpts AddOptions() const;
  void SetAddOptions(AddOpts v);
  const std::string& ExtrBaseDir() const;
  void SetExtrBaseDir(const std::string& v);
  ExtrOpts ExtrOptions() const;
  void SetExtrOptions(ExtrOpts v);
  SFXOpts SFXOptions() const;
  void SetSFXOptions(SFXOpts v);
  const std::vector<std::string>& FSpecArgs() const;
  std::vector<std::string>& FSpecArgs();
  void SetFSpecArgs(const std::vector<std::string>& v);
  bool Unattended() const;
  void SetUnattended(bool v);
  const std::string& ZipFileName() const;
  // Stores the name and reads the archive's directory at once (List).
  void SetZipFileName(const std::string& v);
  const std::string& Password() const;
  // At most 255 characters are kept.
  void SetPassword(const std::string& v);
  const std::string& SFXPath() const;
  void SetSFXPath(const std::string& v);
  const std::string& DLLDirectory() const;
  // One trailing backslash is removed.
  void SetDLLDirectory(const std::string& v);
  OvrOpts SFXOverWriteMode() const;
  void SetSFXOverWriteMode(OvrOpts v);
  const std::string& SFXCaption() const;
  void SetSFXCaption(const std::string& v);
  const std::string& SFXDefaultDir() const;
  void SetSFXDefaultDir(const std::string& v);
  const std::string& SFXCommandLine() const;
  void SetSFXCommandLine(const std::string& v);
  const std::string& SFXMessage() const;
  void SetSFXMessage(const std::string& v);
  const std::string& TempDir() const;
  void SetTempDir(const std::string& v);
  int KeepFreeOnDisk1() const;
  void SetKeepFreeOnDisk1(int v);
  int MaxVolumeSize() const;
  void SetMaxVolumeSize(int v);
  int MinFreeVolumeSize() const;
  void SetMinFreeVolumeSize(int v);
  bool ConfirmErase() const;
  void SetConfirmErase(bool v);
  CodePageOpts CodePage() const;
  void SetCodePage(CodePageOpts v);
  DeleteOpts HowToDelete() const;
  void SetHowToDelete(DeleteOpts v);
  // Read only: assignments are ignored.
  std::string VersionInfo() const { return "1.60 K"; }
  void SetVersionInfo(const std::string&) {}
  const TIcon& SFXIcon() const;
  void SetSFXIcon(const TIcon& v);
  AddStoreExts AddStoreSuffixes() const;
  void SetAddStoreSuffixes(AddStoreExts v);
  unsigned PasswordReqCount() const;
  // Values above 15 are stored as 15.
  void SetPasswordReqCount(unsigned v);
  const std::vector<std::string>& FSpecArgsExcl() const;
  std::vector<std::string>& FSpecArgsExcl();
  void SetFSpecArgsExcl(const std::vector<std::string>& v);

  // ---- Events ------------------------------------------------------------
  TNotifyEvent OnDirUpdate;
  TProgressEvent OnProgress;
  TMessageEvent OnMessage;
  TSetNewNameEvent OnSetNewName;
  TNewNameEvent OnNewName;
  TCRC32ErrorEvent OnCRC32Error;
  TPasswordErrorEvent OnPasswordError;
  TExtractOverwriteEvent OnExtractOverwrite;
  TExtractSkippedEvent OnExtractSkipped;

  // ---- Public run-time members -------------------------------------------
  // The directory: records in central-directory order. EntryCount is 0
  // whenever ZipFileName is empty, even when Entries still holds the
  // records of a failed reading.
  // The records are kept packed (see EntryTable) and made whole when asked
  // for: an entry is a value, and changing it changes nothing here.
  int EntryCount() const;
  const EntryTable& Entries() const;
  ZipDirEntry Entry(int i) const;
  // The end record's comment, converted by the character rule each time.
  std::string ArchiveComment() const;
  // The archive comment that Add writes, as the bytes to store (at most
  // kMaxCommentLength); unset, Add keeps the comment the archive has.
  const std::optional<std::string>& NewArchiveComment() const;
  void SetNewArchiveComment(const std::optional<std::string>& raw);

  int32_t SuccessCount = 0;
  int32_t ErrorCode = 0;
  int32_t LibraryErrorCode = 0;
  std::string MessageText;
  bool CancelRequested = false;
  bool ZipRunning = false;
  bool UnzipRunning = false;
  int32_t ExpectedTotalSize = 0;

  // ---- Operations ----------------------------------------------------------
  // Rebuilds the directory from ZipFileName; reports every problem as a
  // message and leaves ZipFileName empty after an error.
  void List();

  // Report a catalogue message / a caught engine error (box unless
  // Unattended, then OnMessage with ErrCode 0).
  void ReportMessage(int id, const std::string& extra = {});
  void ReportException(const EZipArchiver& error);

  std::string PromptAddPassword();
  std::string PromptExtractPassword();

  // Deletes a file the component's way: -1 when it does not exist, else the
  // shell's result (0 on success). htdAllowUndo moves it to the Trash.
  int RemoveFile(const std::string& fileName, DeleteOpts how);

  // ---- Archive operations ------------------------------------------------
  // Add, Delete and Extract (a test when ExtrTest is in ExtrOptions) report
  // every problem as a message and leave their outcome in SuccessCount; Add
  // and Delete read the archive again when anything was processed. They
  // empty FSpecArgs (Add and Delete also FSpecArgsExcl) once they reach the
  // library call.
  void Add();
  void Delete();
  void Extract();
  // Copies an archive file block by block with its date: 0 on success, -1
  // destination not created, -2 read/write failure, -3 source missing or
  // unreadable, -4 copied but the date not set, -9 sizes differ.
  int CopyArchiveFile(const std::string& source, const std::string& destination);
  // Why the last CopyArchiveFile, ZipToSfx or SfxToZip could not write or
  // put in place its file, in words that name the file (a device in the
  // way, a lock held by another program, a full disk); empty when nothing
  // of that kind went wrong.
  const std::string& FileProblem() const;

  // ---- Spanned sets ------------------------------------------------------
  // A set is numbered files on a fixed or network drive (C:\save\data.zip
  // gives data001.zip, data002.zip, ...) and one disk per volume elsewhere,
  // each disk labelled "PKBACK# " and the volume's three digits.
  //
  // WriteSpan copies the plain archive InFileName into a set named after
  // OutFileName, asking for disks, checking free space, labelling and, with
  // AddDiskSpanErase, formatting them. ReadSpan joins the set of which
  // InFileName is a volume into one plain archive; OutFileName names the
  // file, or the folder (ending in "\") to make a temporary one in, and on
  // return holds the archive written, or "" after a failure (no partial file
  // is left). Both report every problem and return 0 on success, -7 after an
  // engine error, -8 when memory ran out and -9 after any other error.
  int WriteSpan(const std::string& InFileName, const std::string& OutFileName);
  int ReadSpan(const std::string& InFileName, std::string& OutFileName);

  // ---- The two compression libraries ------------------------------------
  // The module handles and entry points are kept once for the process, not
  // per component: a library loaded by one window serves every component
  // until someone unloads it.
  //
  // Loads VMKZIP.DLL from DLLDirectory when it is there, else by its plain
  // name, and looks up its entry points; reports msg::ZipLibraryNotFound,
  // msg::ZipLibraryLoaded (with Trace), msg::ZipExecMissing /
  // msg::ZipVersionMissing (entry point missing; the module stays loaded).
  // Does nothing when the library is already loaded, so that every load is
  // matched by exactly one unload.
  void LoadZipLibrary();
  void LoadUnzipLibrary();  // the same with the msg::Unzip... ids
  static void UnloadZipLibrary();
  static void UnloadUnzipLibrary();
  static bool ZipLibraryLoaded();
  static bool UnzipLibraryLoaded();
  // The library's version (160 for 1.60); 0 when it cannot be loaded or
  // has no version entry. A library loaded for the question is freed again.
  int32_t ZipLibraryVersion();
  int32_t UnzipLibraryVersion();

  // ---- Directory state of the last reading (read only) ----------------------
  // Where the archive data starts behind a self-extractor program (0 for a
  // plain archive), the file positions of the first central header and of
  // the end record, whether the archive is a spanned set, and the end
  // record's disk number (0 for a single volume, else the last volume's).
  uint64_t SfxOffset() const;
  uint64_t CentralOffset() const;
  uint64_t EndRecordOffset() const;
  bool MultiVolume() const;
  int32_t LastVolumeNumber() const;

  // ---- Self-extractors -----------------------------------------------------
  // ZipToSfx writes ZipFileName (a .ZIP) as a program: the stub VMKSFX.BIN
  // (its icon replaced by SFXIcon when that is set), the settings block and
  // the archive with every offset shifted. SfxToZip does the reverse and
  // loads the block's settings and the program's icon into the properties.
  // On success (0) the input is removed (HowToDelete) and ZipFileName names
  // the new file; on failure the input stays and no output is left. Result
  // codes: -1 output not created, -2 read/write/seek failure, -3 input or
  // stub unreadable, -9 nothing done or wrong output length, -10 stub
  // without a replaceable icon (ZipToSfx) / out of memory (SfxToZip), -11
  // icon replacement failed, -12 SFXIcon not a 766-byte icon.
  int ZipToSfx();
  int SfxToZip();

 private:
  friend class ZipArchiverTestAccess;
  // Property values, the directory state and the directory, library,
  // self-extractor, spanning, volume and format work.
  std::unique_ptr<ZipArchiverImpl> m_impl;
};

}  // namespace archive
