#pragma once
// The inside of TZipArchiver: the property values, the directory state of
// the last reading, and the work behind the public operations (directory
// reading, the parameter blocks of the libraries, the self-extractor
// conversions, spanning, the drive and volume services and formatting).
// The component's own files include this header; tests reach it through
// ZipArchiverTestAccess only.
//
// Events, run-time members and the message routines stay on the face, which
// the implementation reaches as m_zip: every event is raised with the face
// as Sender.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/ZipArchiver.h"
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

class ZipArchiverImpl {
 public:
  ZipArchiverImpl(TZipArchiver& face, void* owner);
  ~ZipArchiverImpl();
  ZipArchiverImpl(const ZipArchiverImpl&) = delete;
  ZipArchiverImpl& operator=(const ZipArchiverImpl&) = delete;

  // ---- The public operations' work (the face forwards to these) -----------
  void List();
  std::string ArchiveComment() const;
  void Add();
  void Delete();
  void Extract();
  int CopyArchiveFile(const std::string& source, const std::string& destination);
  int WriteSpan(const std::string& InFileName, const std::string& OutFileName);
  int ReadSpan(const std::string& InFileName, std::string& OutFileName);
  int ZipToSfx();
  int SfxToZip();

  // Formats the disk in DriveIndex through the platform's format dialog on
  // a thread of its own, giving it VolumeLabel; the caller's message loop
  // keeps running meanwhile. -3 nothing formatted (no format facility),
  // -2 cancelled by the user, -1 failed or another format was running; any
  // other value: formatted.
  int32_t FormatDisk();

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
  // Updates m_volumeFree and/or m_volumeSize for m_driveRoot (-1 when
  // unknown).
  void FreeSpaceQuery(bool wantFree, bool wantCapacity);
  // True when a usable disk is in m_driveRoot; fills m_volumeLabel,
  // m_volumeSize, m_volumeFree. Raises msg::InvalidDrive /
  // msg::DriveNotDefined for a bad drive.
  bool CheckVolume();
  // Returns the drive type of m_driveRoot; on removable media waits, with
  // boxes, until a disk is present. Raises msg::UnattendedSpanning
  // unattended, msg::UserCanceled on cancel.
  platform::DriveType DiskPrompt();
  // Makes volume n the open archive file.
  void RequestVolume(int32_t n);
  // Three digits of volume n: "001" for volume 0.
  static std::string VolumeNumberText(int32_t n);

  // End-record search. Raising mode throws EZipArchiver; quiet mode reports
  // msg::ZipNotOpened when the file cannot be opened and answers false for
  // any failure. The file stays open afterwards (m_archiveHandle); the
  // caller closes it.
  bool FindEndRecord(bool raising);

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
  // Puts a finished conversion output in its place: 0, or -1 / -2 with
  // m_fileProblem set.
  int placeOutput(platform::SafeReplace& replace);

  // The face: its events, run-time members and message routines.
  TZipArchiver& m_zip;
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
  EntryTable m_entries;
  std::string m_rawComment;  // as stored, unconverted
  std::optional<std::string> m_newArchiveComment;  // what Add writes instead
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
  // Drive letter of m_driveRoot as a number (A = 0), set before a format.
  int32_t m_driveIndex = 0;
  std::string m_outputFileName;
  std::string m_outputVolumeName;  // the file m_outputHandle writes
  platform::File m_outputHandle;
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
