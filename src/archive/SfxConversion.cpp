// Zip archive <-> self-extracting program: the stub, the settings block in
// front of the archive, and the archive with its offsets moved by their
// length.
#include <algorithm>
#include <new>
#include <vector>

#include "archive/Messages.h"
#include "archive/PeIcon.h"
#include "archive/SfxHeader.h"
#include "archive/ZipArchiverImpl.h"
#include "platform/ProgramFolder.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"

namespace archive {
namespace {

// The spanned-set marker in front of the first local header of a set.
constexpr int64_t kSpanMarkerSize = 4;

const std::string kStubName = "VMKSFX.BIN";

// The stub's icon lies in its resources, near its start; a prefix larger
// than this is not a stub of ours and is not searched for one.
constexpr uint32_t kIconSearchLimit = 16u << 20;

bool hasExtension(const std::string& name, const char* upperExt) {
  return platform::upperCase(platform::extractFileExt(name)) == upperExt;
}

bool writeAll(platform::File& file, const void* data, size_t size) {
  return file.write(data, size) == static_cast<int64_t>(size);
}

// Whether a stub path names its folder from a root ("C:\x", "\\server\x",
// "\x", "/x") rather than from wherever the program happens to run.
bool isRootedPath(const std::string& path) {
  return platform::isWindowsPath(path) ||
         (!path.empty() && (path.front() == '\\' || path.front() == '/'));
}

// The stub is looked for where the user set it, then where the program and
// its files are. A relative SFXPath (the windows' "VmkSFX.bin") is taken
// beside the program and never from the current folder: a stub someone left
// in a download or shared folder would otherwise become part of a program
// the user hands to others. The original system also tried its own system
// and Windows folders; this host has neither, so those two candidates are
// left out.
bool findStub(TZipArchiver& zip) {
  const std::string programDir = platform::programDirectory();
  const std::string& given = zip.SFXPath();
  std::vector<std::string> candidates;
  if (isRootedPath(given))
    candidates.push_back(given);
  else if (!given.empty() && !programDir.empty())
    candidates.push_back(platform::expandFileName(programDir + given));
  if (!programDir.empty()) candidates.push_back(programDir + kStubName);
  if (!zip.DLLDirectory().empty()) candidates.push_back(zip.DLLDirectory() + "\\" + kStubName);
  for (const std::string& candidate : candidates) {
    zip.SetSFXPath(candidate);
    if (!candidate.empty() && platform::fileExists(candidate)) return true;
  }
  return false;
}

// Overwrites the icon image in the stub just copied to `output` (its first
// stubSize bytes) with the 744 image bytes of SFXIcon.
int replaceIcon(platform::File& output, int64_t stubSize, const TIcon& icon) {
  int result = 0;
  try {
    std::vector<uint8_t> stub(static_cast<size_t>(stubSize));
    if (output.seek(0) != 0 || output.readFully(stub.data(), stub.size()) != stub.size()) {
      result = -11;
    } else if (auto position = findReplaceableIcon(stub); !position) {
      result = -10;
    } else if (icon.size() != kSfxIconFileSize) {
      result = -12;
    } else if (output.seek(static_cast<int64_t>(*position)) != static_cast<int64_t>(*position) ||
               !writeAll(output, icon.data() + kIcoHeaderSize, kSfxIconImageSize)) {
      result = -11;
    }
  } catch (...) {
    result = -11;
  }
  if (output.seek(0, platform::SeekFrom::End) < 0 && result == 0) result = -11;
  return result;
}

}  // namespace

int ZipArchiverImpl::placeOutput(platform::SafeReplace& replace) {
  // An existing file of the output's name goes the way HowToDelete says
  // (to the Trash by default) only now that its successor is complete; if
  // it cannot go, it stays and the conversion fails.
  if (replace.targetExisted() && m_zip.RemoveFile(replace.target(), m_howToDelete) > 0) {
    replace.abandon();
    m_fileProblem = replace.target() + ": an existing file of this name cannot be removed";
    return -1;
  }
  if (!replace.commit()) {
    m_fileProblem = replace.reason();
    return -2;
  }
  return 0;
}

int ZipArchiverImpl::ZipToSfx() {
  m_blockCopyProgress = false;
  m_fileProblem.clear();
  if (!EmptySfx && !platform::fileExists(m_zipFileName)) {
    m_zip.ReportMessage(msg::NoZipSpecified);
    return -9;
  }

  // A volume of a set of several holds only part of the archive; copying it
  // would make a program that passes every length check and then deletes
  // the set's last volume. A set that fits on one volume is the whole
  // archive behind the set's marker, and converts like any other.
  if (!EmptySfx && (m_lastVolumeNumber > 0 || m_endRecord.centralDisk != m_endRecord.thisDisk)) {
    m_zip.ReportMessage(msg::SfxCannotSpan);
    return -9;
  }
  // The stub finds its settings block right in front of the archive data,
  // so the marker of a one-volume set is left out of the program.
  const int64_t setMarker = m_multiVolume ? kSpanMarkerSize : 0;

  SfxSettings settings;
  settings.optionBits = sfxOptionBits(m_sfxOptions, m_sfxOverWriteMode);
  settings.caption = m_sfxCaption;
  settings.defaultDir = m_sfxDefaultDir;
  settings.commandLine = m_sfxCommandLine;
  settings.message = m_sfxMessage;
  const size_t blockLength = sfxHeaderLength(settings);
  for (const std::string* text :
       {&m_sfxCaption, &m_sfxDefaultDir, &m_sfxCommandLine, &m_sfxMessage}) {
    if (text->size() > kSfxStringMax) {
      m_zip.ReportMessage(msg::SfxStringsTooLong,
                    "\r\nSFXCaption + SFXDefaultDir + SFXCommandLine + SFXMessage = " +
                        std::to_string(blockLength + 1));
      return -9;
    }
  }
  if (!findStub(m_zip)) {
    m_zip.ReportMessage(msg::SfxStubMissing);
    return -9;
  }
  std::vector<uint8_t> block;
  try {
    block = buildSfxHeader(settings);
  } catch (const std::bad_alloc&) {
    m_zip.ReportMessage(msg::OutOfMemory);
    return -9;
  }
  platform::BusyCursor hourglass;

  std::string outputName;
  if (EmptySfx) {
    outputName = m_zipFileName;
  } else {
    if (!hasExtension(m_zipFileName, ".ZIP")) {
      m_zip.ReportMessage(msg::SfxNotAZipFile);
      return -9;
    }
    outputName = platform::changeFileExt(m_zipFileName, ".exe");
  }

  // The input stays as it is while it is read and until it is removed;
  // the output is written beside its place and put there only when whole.
  platform::FileLock inputLock;
  platform::SafeReplace replace;
  int result = 0;
  int64_t stubSize = -1;
  int64_t expectedArchive = -1;
  int64_t outputLength = -1;
  {
    if (!EmptySfx && !inputLock.acquireFile(m_zipFileName)) {
      m_fileProblem = inputLock.reason();
      result = -1;
    } else if (!replace.begin(outputName)) {
      m_fileProblem = replace.reason();
      result = -1;
    } else {
      platform::File& output = replace.file();
      platform::File stub =
          platform::File::open(m_sfxPath, platform::OpenMode::Read, platform::ShareMode::DenyWrite);
      if (!stub.isOpen()) {
        result = -3;
      } else {
        result = CopyBlock(stub, output, -1);
        stubSize = output.position();
        stub.close();
        if (result == 0 && !m_sfxIcon.empty()) result = replaceIcon(output, stubSize, m_sfxIcon);
      }
      if (result == 0 && !writeAll(output, block.data(), block.size())) result = -2;

      if (result == 0 && EmptySfx) {
        // An archive with nothing in it whose offsets already count the
        // stub and the block, ready for the library to add to.
        EndRecord empty;
        empty.centralOffset = static_cast<uint32_t>(stubSize + static_cast<int64_t>(blockLength));
        const std::string record = empty.serialize();
        if (!writeAll(output, record.data(), record.size())) result = -2;
      } else if (result == 0) {
        try {
          FindEndRecord(true);
          platform::File& archive = m_archiveHandle;
          if (archive.seek(setMarker) != setMarker) {
            result = -2;
          } else if (m_offsetsInconsistent) {
            // Offsets that do not match the file cannot be moved reliably;
            // the archive goes in as it is.
            result = CopyBlock(archive, output, -1);
            expectedArchive = archive.size() - setMarker;
          } else {
            // Everything in front of the directory, which the reader found
            // (the end record may hold a saturated Zip64 offset instead).
            result = CopyBlock(archive, output, m_centralOffset - setMarker);
            if (result == 0)
              result = RewriteCentralDirectory(
                  archive, output, m_endRecord,
                  stubSize + static_cast<int64_t>(blockLength) - setMarker);
            // Bytes behind the end record and its comment are not archive.
            expectedArchive = m_archiveDataEnd - setMarker;
          }
        } catch (const EZipArchiver& e) {
          m_zip.ReportException(e);
          result = -3;
        } catch (...) {
          result = -3;
        }
        m_archiveHandle.close();
      }
      outputLength = output.isOpen() ? output.size() : -1;
    }
  }

  if (result == 0 && !EmptySfx &&
      (stubSize < 0 || expectedArchive < 0 || outputLength < 0 ||
       outputLength != stubSize + expectedArchive + static_cast<int64_t>(blockLength)))
    result = -9;
  if (result == 0) result = placeOutput(replace);
  if (EmptySfx || result != 0) return result;  // a failed output is already gone
  m_zip.RemoveFile(m_zipFileName, m_howToDelete);
  m_zip.SetZipFileName(outputName);
  return result;
}

int ZipArchiverImpl::SfxToZip() {
  m_blockCopyProgress = false;
  m_fileProblem.clear();
  if (!platform::fileExists(m_zipFileName)) {
    m_zip.ReportMessage(msg::NoExeSpecified);
    return -3;
  }
  if (!hasExtension(m_zipFileName, ".EXE")) {
    m_zip.ReportMessage(msg::NotAnExe);
    return -3;
  }
  const int64_t sfxOffset = static_cast<int64_t>(m_sfxOffset);
  if (sfxOffset == 0) {
    m_zip.ReportMessage(msg::SfxTypeUnknown);
    return -9;
  }
  platform::BusyCursor hourglass;

  const std::string outputName = platform::changeFileExt(m_zipFileName, ".zip");
  platform::FileLock inputLock;
  platform::SafeReplace replace;
  int result = 0;
  int64_t expected = -1;
  int64_t outputLength = -1;
  std::optional<FoundSfxHeader> header;
  std::optional<std::vector<uint8_t>> icon;
  {
    if (!inputLock.acquireFile(m_zipFileName)) {
      m_fileProblem = inputLock.reason();
      result = -1;
    } else if (!replace.begin(outputName)) {
      m_fileProblem = replace.reason();
      result = -1;
    } else {
      platform::File& output = replace.file();
      try {
        const int64_t w = std::min<int64_t>(sfxOffset, kSfxHeaderMax);
        std::vector<uint8_t> window(w);
        FindEndRecord(true);
        platform::File& program = m_archiveHandle;
        const int64_t windowStart = int64_t{sfxOffset} - w;
        if (program.seek(windowStart) != windowStart || program.readFully(window.data(), window.size()) != window.size()) {
          result = -2;
        } else {
          header = findSfxHeader(window);
          if (header) {
            std::vector<uint8_t> front(static_cast<size_t>(std::min<int64_t>(sfxOffset, kIconSearchLimit)));
            if (program.seek(0) == 0 &&
                program.readFully(front.data(), front.size()) == front.size())
              icon = extractFirstIcon(front);
          }
          if (program.seek(sfxOffset) != int64_t{sfxOffset}) {
            result = -2;
          } else if (m_offsetsInconsistent) {
            result = CopyBlock(program, output, -1);
            expected = program.size() - sfxOffset;
          } else {
            result = CopyBlock(program, output, static_cast<int64_t>(m_centralOffset) - sfxOffset);
            if (result == 0)
              result = RewriteCentralDirectory(program, output, m_endRecord,
                                               -static_cast<int64_t>(sfxOffset));
            expected = static_cast<int64_t>(m_archiveDataEnd) - sfxOffset;
          }
        }
      } catch (const std::bad_alloc&) {
        result = -10;
      } catch (const EZipArchiver& e) {
        m_zip.ReportException(e);
        result = -3;
      } catch (...) {
        result = -3;
      }
      m_archiveHandle.close();
      outputLength = output.size();
    }
  }

  if (result == 0 && (expected < 0 || outputLength != expected)) result = -9;
  if (result == 0) result = placeOutput(replace);
  if (result != 0) return result;  // the unfinished output is already gone
  if (header) {
    // The settings come back only with an archive that came back whole.
    const SfxSettings& s = header->settings;
    if (icon) m_sfxIcon = std::move(*icon);
    m_sfxOptions = sfxOptionsFromBits(s.optionBits);
    m_sfxOverWriteMode = sfxOverwriteFromBits(s.optionBits);
    m_sfxCaption = s.caption;
    m_sfxDefaultDir = s.defaultDir;
    m_sfxCommandLine = s.commandLine;
    if (s.hasMessage) m_sfxMessage = s.message;
  }
  m_zip.RemoveFile(m_zipFileName, m_howToDelete);
  m_zip.SetZipFileName(outputName);
  return 0;
}

}  // namespace archive
