#pragma once
// TZipArchiver: the archive component that each window owns.
//
// It reads a zip archive's directory itself (assigning ZipFileName runs
// List), reports every problem as a numbered message of its catalogue, and
// never shows anything except through the platform's user-interface service,
// so that it runs headless in tests and in the command-line tool. No
// exception leaves a public operation: errors are raised inside as
// EZipArchiver and reported at the edge.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/OptionSet.h"
#include "archive/ZipArchiverError.h"
#include "archive/ZipRecords.h"
#include "platform/DriveTable.h"
#include "platform/File.h"
#include "platform/SafeReplace.h"

namespace vmklib {
class BlockBuilder;
}

namespace archive {

class CallerRegistration;
class FormatThread;
class LibraryCall;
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
  bool Verbose() const { return m_verbose; }
  void SetVerbose(bool v) { m_verbose = v; }
  bool Trace() const { return m_trace; }
  void SetTrace(bool v) { m_trace = v; }
  // How AddEncrypt encrypts new entries: the traditional zip cipher (the
  // default, which every zip tool reads) or AES-256.
  TEncryptMethod EncryptMethod() const { return m_encryptMethod; }
  void SetEncryptMethod(TEncryptMethod v) { m_encryptMethod = v; }
  // Whether Add stores a symbolic link as a link entry (its target as data)
  // instead of following it (the default).
  bool AddStoreLinks() const { return m_addStoreLinks; }
  void SetAddStoreLinks(bool v) { m_addStoreLinks = v; }
  // Whether Extract keeps the set-user-id, set-group-id and sticky bits of
  // entries stored with Unix permissions (dropped by default).
  bool ExtrKeepSetId() const { return m_extrKeepSetId; }
  void SetExtrKeepSetId(bool v) { m_extrKeepSetId = v; }
  int AddCompLevel() const { return m_addCompLevel; }
  void SetAddCompLevel(int v) { m_addCompLevel = v; }
  AddOpts AddOptions() const { return m_addOptions; }
  void SetAddOptions(AddOpts v) { m_addOptions = v; }
  const std::string& ExtrBaseDir() const { return m_extrBaseDir; }
  void SetExtrBaseDir(const std::string& v) { m_extrBaseDir = v; }
  ExtrOpts ExtrOptions() const { return m_extrOptions; }
  void SetExtrOptions(ExtrOpts v) { m_extrOptions = v; }
  SFXOpts SFXOptions() const { return m_sfxOptions; }
  void SetSFXOptions(SFXOpts v) { m_sfxOptions = v; }
  const std::vector<std::string>& FSpecArgs() const { return m_fSpecArgs; }
  std::vector<std::string>& FSpecArgs() { return m_fSpecArgs; }
  void SetFSpecArgs(const std::vector<std::string>& v) { m_fSpecArgs = v; }
  bool Unattended() const { return m_unattended; }
  void SetUnattended(bool v) { m_unattended = v; }
  const std::string& ZipFileName() const { return m_zipFileName; }
  // Stores the name and reads the archive's directory at once (List).
  void SetZipFileName(const std::string& v);
  const std::string& Password() const { return m_password; }
  // At most 255 characters are kept.
  void SetPassword(const std::string& v);
  const std::string& SFXPath() const { return m_sfxPath; }
  void SetSFXPath(const std::string& v) { m_sfxPath = v; }
  const std::string& DLLDirectory() const { return m_dllDirectory; }
  // One trailing backslash is removed.
  void SetDLLDirectory(const std::string& v);
  OvrOpts SFXOverWriteMode() const { return m_sfxOverWriteMode; }
  void SetSFXOverWriteMode(OvrOpts v) { m_sfxOverWriteMode = v; }
  const std::string& SFXCaption() const { return m_sfxCaption; }
  void SetSFXCaption(const std::string& v) { m_sfxCaption = v; }
  const std::string& SFXDefaultDir() const { return m_sfxDefaultDir; }
  void SetSFXDefaultDir(const std::string& v) { m_sfxDefaultDir = v; }
  const std::string& SFXCommandLine() const { return m_sfxCommandLine; }
  void SetSFXCommandLine(const std::string& v) { m_sfxCommandLine = v; }
  const std::string& SFXMessage() const { return m_sfxMessage; }
  void SetSFXMessage(const std::string& v) { m_sfxMessage = v; }
  const std::string& TempDir() const { return m_tempDir; }
  void SetTempDir(const std::string& v) { m_tempDir = v; }
  int KeepFreeOnDisk1() const { return m_keepFreeOnDisk1; }
  void SetKeepFreeOnDisk1(int v) { m_keepFreeOnDisk1 = v; }
  int MaxVolumeSize() const { return m_maxVolumeSize; }
  void SetMaxVolumeSize(int v) { m_maxVolumeSize = v; }
  int MinFreeVolumeSize() const { return m_minFreeVolumeSize; }
  void SetMinFreeVolumeSize(int v) { m_minFreeVolumeSize = v; }
  bool ConfirmErase() const { return m_confirmErase; }
  void SetConfirmErase(bool v) { m_confirmErase = v; }
  CodePageOpts CodePage() const { return m_codePage; }
  void SetCodePage(CodePageOpts v) { m_codePage = v; }
  DeleteOpts HowToDelete() const { return m_howToDelete; }
  void SetHowToDelete(DeleteOpts v) { m_howToDelete = v; }
  // Read only: assignments are ignored.
  std::string VersionInfo() const { return "1.60 K"; }
  void SetVersionInfo(const std::string&) {}
  const TIcon& SFXIcon() const { return m_sfxIcon; }
  void SetSFXIcon(const TIcon& v) { m_sfxIcon = v; }
  AddStoreExts AddStoreSuffixes() const { return m_addStoreSuffixes; }
  void SetAddStoreSuffixes(AddStoreExts v) { m_addStoreSuffixes = v; }
  unsigned PasswordReqCount() const { return m_passwordReqCount; }
  // Values above 15 are stored as 15.
  void SetPasswordReqCount(unsigned v) { m_passwordReqCount = v > 15 ? 15 : v; }
  const std::vector<std::string>& FSpecArgsExcl() const { return m_fSpecArgsExcl; }
  std::vector<std::string>& FSpecArgsExcl() { return m_fSpecArgsExcl; }
  void SetFSpecArgsExcl(const std::vector<std::string>& v) { m_fSpecArgsExcl = v; }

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
  int EntryCount() const;
  const std::vector<std::unique_ptr<ZipDirEntry>>& Entries() const { return m_entries; }
  const ZipDirEntry& Entry(int i) const { return *m_entries.at(static_cast<size_t>(i)); }
  // The end record's comment, converted by the character rule each time.
  std::string ArchiveComment() const;

  int32_t SuccessCount = 0;
  int32_t ErrorCode = 0;
  int32_t LibraryErrorCode = 0;
  std::string MessageText;
  bool CancelRequested = false;
  bool ZipRunning = false;
  bool UnzipRunning = false;
  // The whole total, 4 GiB and more included (from the callback record's
  // 64-bit value; the record's 32-bit Value stays clamped for older readers).
  int64_t ExpectedTotalSize = 0;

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
  const std::string& FileProblem() const { return m_fileProblem; }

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

  // Formats the disk in DriveIndex through the platform's format dialog on
  // a thread of its own, giving it VolumeLabel; the caller's message loop
  // keeps running meanwhile. -3 nothing formatted (no format facility),
  // -2 cancelled by the user, -1 failed or another format was running; any
  // other value: formatted.
  int32_t FormatDisk();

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



  // ---- Directory state of the last reading ---------------------------------
  // Where the archive data starts behind a self-extractor program, where the
  // central directory and the end record lie, and the volume numbers of a
  // spanned set.
  uint64_t SfxOffset() const { return m_sfxOffset; }
  uint64_t CentralOffset() const { return m_centralOffset; }
  uint64_t EndRecordOffset() const { return m_endRecordOffset; }
  bool MultiVolume() const { return m_multiVolume; }
  int32_t LastVolumeNumber() const { return m_lastVolumeNumber; }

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
  // The internals below are reached by the component's own code and, in
  // tests, through ZipArchiverTestAccess only.
  friend class ZipArchiverTestAccess;
  friend class FormatThread;
  friend class LibraryCall;

  // The parameter block for a library of `version`, filled from the
  // properties: Add settings when addMode, Delete settings otherwise. An
  // older layout has room for 4,097 specifications only; with more, the
  // component reports that and answers nullopt (the library is not called).
  std::optional<vmklib::BlockBuilder> BuildZipParams(int32_t version, bool addMode,
                                                     const std::string& archiveName);
  std::optional<vmklib::BlockBuilder> BuildUnzipParams(int32_t version,
                                                       const std::string& archiveName);
  // The id the libraries hand back as Caller.
  uint32_t CallerId() const;

  // ---- Directory state (read by the conversions and spanning) -------------
  uint64_t ArchiveDataEnd() const { return m_archiveDataEnd; }
  uint64_t ArchiveFileSize() const { return m_archiveFileSize; }
  bool OffsetsInconsistent() const { return m_offsetsInconsistent; }
  int32_t CurrentVolumeNumber() const { return m_currentVolumeNumber; }
  const std::string& VolumeLabel() const { return m_volumeLabel; }
  const std::string& DriveRoot() const { return m_driveRoot; }
  const std::string& VolumeFileName() const { return m_volumeFileName; }
  const EndRecord& EndOfCentral() const { return m_endRecord; }
  int32_t HostSystem() const { return m_hostSystem; }
  int32_t HostVersion() const { return m_hostVersion; }
  void* Owner() const { return m_owner; }
  // Drive letter of DriveRoot as a number (A = 0), set before a format.
  int32_t DriveIndex() const { return m_driveIndex; }

  // Set by Add around its ZipToSfx call for a new ".EXE" archive: ZipToSfx
  // then writes stub, block and an empty end record to ZipFileName itself
  // and leaves ZipFileName as it is.
  bool EmptySfx = false;

  // Copies count bytes (all up to the end of source when negative) from the
  // current positions, in chunks of at most 8192 bytes, letting the message
  // loop run after each; 0, or -2 on a read or write failure.
  int CopyBlock(platform::File& source, platform::File& destination, int64_t count);
  // Copies the central directory at source's position (`end` gives its
  // entry count and comment length), a Zip64 end record and locator behind
  // it, the end record and the archive comment, adding delta to every stored
  // offset; 0, or -2 (the reason is not reported).
  int RewriteCentralDirectory(platform::File& source, platform::File& destination,
                              const EndRecord& end, int64_t delta);

  // ---- Drive and volume services -------------------------------------------
  // Used by the reader and by the spanning code.
  int64_t VolumeSize() const { return m_volumeSize; }
  int64_t VolumeFree() const { return m_volumeFree; }
  bool NewVolumeWanted() const { return m_newVolumeWanted; }
  void SetNewVolumeWanted(bool v) { m_newVolumeWanted = v; }
  void SetDriveRoot(const std::string& v) { m_driveRoot = v; }
  void SetVolumeFileName(const std::string& v) { m_volumeFileName = v; }
  void SetCurrentVolumeNumber(int32_t v) { m_currentVolumeNumber = v; }
  void SetLastVolumeNumber(int32_t v) { m_lastVolumeNumber = v; }
  void SetArchiveDataEnd(uint64_t v) { m_archiveDataEnd = v; }

  // Updates VolumeFree and/or VolumeSize for DriveRoot (-1 when unknown).
  void FreeSpaceQuery(bool wantFree, bool wantCapacity);
  // True when a usable disk is in DriveRoot; fills VolumeLabel, VolumeSize,
  // VolumeFree. Raises msg::InvalidDrive / msg::DriveNotDefined for a bad
  // drive.
  bool CheckVolume();
  // Returns the drive type of DriveRoot; on removable media waits, with
  // boxes, until a disk is present. Raises msg::UnattendedSpanning
  // unattended, msg::UserCanceled on cancel.
  platform::DriveType DiskPrompt();
  // Makes volume n the open archive file.
  void RequestVolume(int32_t n);
  // Three digits of volume n: "001" for volume 0.
  static std::string VolumeNumberText(int32_t n);

  // End-record search. Raising mode throws EZipArchiver; quiet mode reports
  // msg::ZipNotOpened when the file cannot be opened and answers false for
  // any failure. The file stays open afterwards (ArchiveHandle); the caller
  // closes it.
  bool FindEndRecord(bool raising);
  platform::File& ArchiveHandle() { return m_archiveHandle; }

  // The character rule: converts OEM text when the archive's host, version
  // and CodePage say so. Text flagged as UTF-8 (bit 11) is never converted.
  std::string ConvertEntryText(const std::string& raw, int hostSystem, int hostVersion,
                               bool utf8Flag) const;

  void readCentralDirectory();
  int64_t zip64TailLength();
  // The self-extractor and spanning steps of the operations.
  int CreateEmptySfx();
  int WriteSpanFrom(const std::string& plainArchive);
  int ReadSpanInto(const std::string& tempFolder, std::string& joinedArchive);
  // Spanning: the volume writer and its helpers.
  void writeSpanSet(const std::string& inFileName);
  void readSpanSet(std::string& outFileName);
  void volumeWrite(const void* buffer, size_t length, size_t keepTogether);
  void volumeBlockCopy(uint32_t length, int readErrorId);
  bool openOutputVolume();
  bool closeOutputVolume();
  void moveToNextVolume();
  size_t spanRead(void* buffer, size_t count, int errorId, bool continueOnNextVolume);
  void joinedWrite(const void* buffer, size_t count, int errorId);
  void joinedBlockCopy(uint32_t length, int readErrorId);
  void clearDirectory();
  void showBox(const std::string& text);
  // Reports a refusal of the bridge that has no catalogue id: box unless
  // Unattended, then OnMessage with ErrCode 0.
  void reportUncataloguedError(const std::string& text);

  void* m_owner = nullptr;

  // Properties.
  bool m_verbose = false;
  bool m_trace = false;
  int m_addCompLevel = 9;
  TEncryptMethod m_encryptMethod = TEncryptMethod::Traditional;
  bool m_addStoreLinks = false;
  bool m_extrKeepSetId = false;
  AddOpts m_addOptions;
  std::string m_extrBaseDir;
  ExtrOpts m_extrOptions;
  SFXOpts m_sfxOptions{SFXOptsEnum::SFXCheckSize};
  std::vector<std::string> m_fSpecArgs;
  bool m_unattended = false;
  std::string m_zipFileName;
  std::string m_password;
  std::string m_sfxPath = "VmkSFX.bin";
  std::string m_dllDirectory;
  OvrOpts m_sfxOverWriteMode = OvrOpts::OvrConfirm;
  std::string m_sfxCaption = "Self-extracting Archive";
  std::string m_sfxDefaultDir;
  std::string m_sfxCommandLine;
  std::string m_sfxMessage;
  std::string m_tempDir;
  int m_keepFreeOnDisk1 = 0;
  int m_maxVolumeSize = 0;
  int m_minFreeVolumeSize = 65536;
  bool m_confirmErase = true;
  CodePageOpts m_codePage = CodePageOpts::cpAuto;
  DeleteOpts m_howToDelete = DeleteOpts::htdAllowUndo;
  TIcon m_sfxIcon;
  AddStoreExts m_addStoreSuffixes{
      AddStoreSuffixEnum::assGIF, AddStoreSuffixEnum::assPNG, AddStoreSuffixEnum::assZ,
      AddStoreSuffixEnum::assZIP, AddStoreSuffixEnum::assZOO, AddStoreSuffixEnum::assARC,
      AddStoreSuffixEnum::assLZH, AddStoreSuffixEnum::assARJ, AddStoreSuffixEnum::assTAZ,
      AddStoreSuffixEnum::assTGZ, AddStoreSuffixEnum::assLHA};
  unsigned m_passwordReqCount = 1;
  std::vector<std::string> m_fSpecArgsExcl;
  // Self-extractors: whether CopyBlock raises OnProgress.
  bool m_blockCopyProgress = false;

  // Directory state.
  std::vector<std::unique_ptr<ZipDirEntry>> m_entries;
  std::string m_rawComment;  // as stored, unconverted
  uint32_t m_effectiveCommentLength = 0;  // comment bytes present in the file
  uint32_t m_totalEntries = 0;            // central headers to read
  uint64_t m_sfxOffset = 0;
  uint64_t m_centralOffset = 0;
  uint64_t m_endRecordOffset = 0;
  uint64_t m_archiveDataEnd = 0;
  uint64_t m_archiveFileSize = 0;
  // The directory's stored size and offset: the end record's, or the Zip64
  // end record's where the end record holds their maximum.
  uint64_t m_storedCentralSize = 0;
  uint64_t m_storedCentralOffset = 0;
  bool m_offsetsInconsistent = false;
  bool m_multiVolume = false;
  int32_t m_lastVolumeNumber = 0;
  int32_t m_currentVolumeNumber = 0;
  std::string m_volumeLabel;
  std::string m_driveRoot;
  std::string m_volumeFileName;
  platform::File m_archiveHandle;
  EndRecord m_endRecord;
  int32_t m_hostSystem = 0;
  int32_t m_hostVersion = 0;

  // Volume services.
  int64_t m_volumeSize = 0;
  int64_t m_volumeFree = 0;
  bool m_newVolumeWanted = false;

  // Spanning.
  int32_t m_driveIndex = 0;
  std::string m_outputFileName;
  std::string m_outputVolumeName;  // the file OutputHandle writes
  platform::File m_outputHandle;
  // Puts a finished conversion output in its place: 0, or -1 / -2 with
  // m_fileProblem set.
  int placeOutput(platform::SafeReplace& replace);
  // The volume or joined archive being written, put in its place when
  // complete.
  platform::SafeReplace m_outputReplace;
  std::string m_fileProblem;
  int64_t m_bytesOnVolume = 0;
  std::time_t m_setDate = 0;
  bool m_progressOn = false;

  // Formatting: written by one thread, read by the other.
  std::atomic<uint32_t> m_formatDialog{0};
  std::atomic<bool> m_formatAutoStart{false};
  std::atomic<int32_t> m_formatState{0};
  std::atomic<int32_t> m_formatResult{-3};
  std::unique_ptr<FormatThread> m_formatThread;

  // Last member: the id is released before anything else is torn down.
  std::unique_ptr<CallerRegistration> m_callerRegistration;
};

}  // namespace archive
