// The operations a window calls to change or unpack an archive: Add, Delete,
// Extract (which also tests) and CopyArchiveFile. Each checks its
// preconditions, borrows the library it needs, fills the parameter block
// from the properties, makes the call and cleans up; Add and Delete read the
// archive again when the library processed anything.
#include <vector>

#include "archive/LibraryBridge.h"
#include "archive/Messages.h"
#include "archive/ZipArchiverImpl.h"
#include "platform/File.h"
#include "platform/TempFiles.h"
#include "platform/UserInterface.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"

namespace archive {
namespace {


constexpr size_t kCopyBlock = 8192;

// Where and why the unique temporary name could not be made, behind the
// catalogue's text.
std::string tempFileFailure(const std::string& folder) {
  const uint32_t error = platform::lastError();
  std::string why;
  switch (error) {
    case platform::kErrorPathNotFound: why = "the folder does not exist"; break;
    case platform::kErrorAccessDenied: why = "access denied"; break;
    case platform::kErrorAlreadyExists: why = "no free name is left"; break;
    case platform::kErrorDiskFull: why = "the disk is full"; break;
    default: why = "system error " + std::to_string(error); break;
  }
  return " in " + folder + ": " + why;
}

bool isExeName(const std::string& name) {
  return platform::upperCase(platform::extractFileExt(name)) == ".EXE";
}

// Sets a running flag for the life of the guard.
class RunningFlag {
 public:
  explicit RunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
  ~RunningFlag() { m_flag = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  bool& m_flag;
};

}  // namespace

void ZipArchiverImpl::Add() {
  m_zip.SuccessCount = 0;
  if (m_fSpecArgs.empty()) return m_zip.ReportMessage(msg::NoFilesToZip);
  if (m_zipFileName.empty()) return m_zip.ReportMessage(msg::NoZipSpecified);
  if (m_unattended && m_addOptions.contains(AddOptsEnum::AddEncrypt) && m_password.empty())
    return m_zip.ReportMessage(msg::UnattendedNoPassword);

  const bool spanned = m_addOptions.contains(AddOptsEnum::AddDiskSpan) ||
                       m_addOptions.contains(AddOptsEnum::AddDiskSpanErase);
  std::string target = m_zipFileName;
  std::string tempName;
  if (spanned) {
    if (m_addOptions.contains(AddOptsEnum::AddFreshen) ||
        m_addOptions.contains(AddOptsEnum::AddUpdate))
      return m_zip.ReportMessage(msg::SpanFreshenUpdate);
    if (isExeName(m_zipFileName)) return m_zip.ReportMessage(msg::SfxCannotSpan);
    // The library writes the whole archive here first; the volumes are cut
    // from it afterwards. The name is reserved by creating the file, which
    // the library must find absent.
    std::string folder = m_tempDir.empty() ? platform::tempPath() : m_tempDir;
    if (!m_tempDir.empty() && m_tempDir.back() != '\\') m_tempDir += '\\';
    tempName = platform::uniqueTempFileName(folder, "zip");
    if (tempName.empty())
      return m_zip.ReportMessage(msg::TempFileNotCreated, tempFileFailure(folder));
    platform::deleteFile(tempName);
    if (m_verbose && m_zip.OnMessage) m_zip.OnMessage(m_zip, 0, "Temporary zipfile: " + tempName);
    target = tempName;
  }
  if (m_zip.ZipRunning) return;

  if (isExeName(m_zipFileName) && m_sfxOffset == 0 && !platform::fileExists(m_zipFileName)) {
    int r = CreateEmptySfx();
    if (r != 0) return m_zip.ReportException(EZipArchiver(msg::AutoSfxFailed, r));
    target = m_zipFileName;
  }

  {
    ScopedLibraryLoad library(m_zip, LibraryKind::Zip);
    if (!library.loaded()) return;
    RunningFlag running(m_zip.ZipRunning);
    m_zip.CancelRequested = false;
    const int32_t version = m_zip.ZipLibraryVersion();
    {
      LibraryCall call(m_zip, CallerId(), LibraryKind::Zip);
      try {
        if (auto block = BuildZipParams(version, true, target)) call.exec(*block);
        if (m_zip.SuccessCount > 0 && spanned && WriteSpanFrom(tempName) != 0)
          m_zip.SuccessCount = 0;
      } catch (...) {
        m_zip.SuccessCount = 0;
        m_zip.ReportMessage(msg::AbortZipLibrary);
      }
    }
    // The joined archive is only a means to the volumes; it never stays.
    if (spanned) platform::deleteFile(tempName);
    m_fSpecArgs.clear();
    m_fSpecArgsExcl.clear();
  }
  m_zip.CancelRequested = false;
  if (m_zip.SuccessCount > 0) List();
}

void ZipArchiverImpl::Delete() {
  m_zip.SuccessCount = 0;
  if (m_fSpecArgs.empty()) return m_zip.ReportMessage(msg::NothingToDelete);
  if (!platform::fileExists(m_zipFileName)) return m_zip.ReportMessage(msg::NoZipSpecified);
  if (m_zip.ZipRunning) return;
  {
    RunningFlag running(m_zip.ZipRunning);
    m_zip.CancelRequested = false;
    ScopedLibraryLoad library(m_zip, LibraryKind::Zip);
    if (!library.loaded()) return;
    const int32_t version = m_zip.ZipLibraryVersion();
    {
      LibraryCall call(m_zip, CallerId(), LibraryKind::Zip);
      try {
        if (auto block = BuildZipParams(version, false, m_zipFileName)) call.exec(*block);
      } catch (...) {
        m_zip.SuccessCount = 0;
        m_zip.ReportMessage(msg::AbortZipLibrary);
      }
    }
    m_fSpecArgs.clear();
    m_fSpecArgsExcl.clear();
  }
  m_zip.CancelRequested = false;
  if (m_zip.SuccessCount > 0) List();
}

void ZipArchiverImpl::Extract() {
  m_zip.SuccessCount = 0;
  const unsigned rememberedRequests = m_passwordReqCount;
  if (!platform::fileExists(m_zipFileName)) return m_zip.ReportMessage(msg::NoZipSpecified);
  if (m_zip.UnzipRunning) return;

  auto noPasswordAtAll = [this] {
    return m_unattended && m_password.empty() && !m_zip.OnPasswordError;
  };
  const bool withoutPassword = noPasswordAtAll();
  if (withoutPassword) {
    // Nobody can answer a password request: the library is not to ask.
    m_passwordReqCount = 0;
    m_zip.ReportMessage(msg::UnattendedExtract);
  }
  {
    RunningFlag running(m_zip.UnzipRunning);
    m_zip.CancelRequested = false;
    ScopedLibraryLoad library(m_zip, LibraryKind::Unzip);
    if (library.loaded()) {
      std::string source = m_zipFileName;
      std::string joined;
      bool ready = true;
      if (m_lastVolumeNumber != 0) {
        std::string folder = m_tempDir.empty() ? platform::tempPath() : m_tempDir;
        if (folder.back() != '\\') folder += '\\';
        ready = ReadSpanInto(folder, joined) == 0;
        source = joined;
      }
      if (ready) {
        if (!m_extrBaseDir.empty() && platform::directoryExists(m_extrBaseDir))
          platform::setCurrentDirectory(m_extrBaseDir);
        const int32_t version = m_zip.UnzipLibraryVersion();
        {
          LibraryCall call(m_zip, CallerId(), LibraryKind::Unzip);
          try {
            if (auto block = BuildUnzipParams(version, source)) call.exec(*block);
          } catch (...) {
            m_zip.SuccessCount = 0;
            m_zip.ReportMessage(msg::AbortUnzipLibrary);
          }
        }
        if (!joined.empty()) platform::deleteFile(joined);
        m_fSpecArgs.clear();
      }
    }
  }
  // The library may not ask this time only; the setting itself is kept.
  if (withoutPassword && noPasswordAtAll()) m_passwordReqCount = rememberedRequests;
  m_zip.CancelRequested = false;
}

int ZipArchiverImpl::CopyArchiveFile(const std::string& source, const std::string& destination) {
  m_fileProblem.clear();
  if (!platform::fileExists(source)) return -3;
  platform::BusyCursor hourglass;
  platform::File in =
      platform::File::open(source, platform::OpenMode::Read, platform::ShareMode::DenyWrite);
  if (!in.isOpen()) return -3;
  // The copy is made beside the destination and takes its place (an
  // existing file going the HowToDelete way) only when it is complete.
  platform::SafeReplace replace;
  if (!replace.begin(destination)) {
    m_fileProblem = replace.reason();
    return -1;
  }
  platform::File& out = replace.file();

  int result = 0;
  std::vector<char> block(kCopyBlock);
  while (true) {
    int64_t n = in.read(block.data(), block.size());
    if (n == 0) break;
    if (n < 0 || out.write(block.data(), static_cast<size_t>(n)) != n) {
      result = -2;
      break;
    }
    platform::ui().processMessages();
  }
  if (result == 0 && !out.flush()) result = -2;
  const int64_t sourceSize = in.size();
  const int64_t destinationSize = out.size();
  in.close();
  out.close();
  if (result == 0 && (sourceSize < 0 || destinationSize < 0 || sourceSize != destinationSize))
    result = -9;
  if (result == 0) result = placeOutput(replace);
  if (result == 0) {
    auto when = platform::fileModificationTime(source);
    if (!when || !platform::setFileModificationTime(replace.target(), *when)) result = -4;
  }
  return result;
}

int ZipArchiverImpl::CreateEmptySfx() {
  // The stub and its settings block with an empty archive behind them, in
  // ZipFileName itself; the library then adds into it like into any archive.
  EmptySfx = true;
  const int result = ZipToSfx();
  EmptySfx = false;
  return result;
}

int ZipArchiverImpl::WriteSpanFrom(const std::string& plainArchive) {
  return WriteSpan(plainArchive, m_zipFileName);
}

int ZipArchiverImpl::ReadSpanInto(const std::string& tempFolder, std::string& joinedArchive) {
  joinedArchive = tempFolder;
  return ReadSpan(m_zipFileName, joinedArchive);
}

}  // namespace archive
