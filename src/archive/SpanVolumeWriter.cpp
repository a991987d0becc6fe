// The volume writer of a spanned set: it opens volumes as they are needed
// (asking for disks, formatting and labelling them, refusing disks that are
// too small or already hold a file the user wants kept), fills each up to
// its usable space and never splits a keep-together group.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "archive/Messages.h"
#include "archive/SpanSupport.h"
#include "archive/ZipArchiverImpl.h"
#include "platform/format/FormatMedium.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"

namespace archive {
namespace {

constexpr size_t kCopyChunk = 8192;

// A prompt's text, with the given wording when the catalogue lacks it.
std::string promptText(int id, const char* fallback, const std::string& value) {
  auto text = catalogueText(id);
  if (text) return formatMessage(id, value);
  std::vector<char> buffer(std::string(fallback).size() + value.size() + 1);
  std::snprintf(buffer.data(), buffer.size(), fallback, value.c_str());
  return buffer.data();
}

std::string promptText(int id, const char* fallback, int value) {
  if (catalogueText(id)) return formatMessage(id, value);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, fallback, value);
  return buffer;
}

}  // namespace

bool ZipArchiverImpl::closeOutputVolume() {
  if (!m_outputHandle.isOpen()) return true;
  // Dated and then put in its place; an unfinished volume too, as a
  // set's volumes always are.
  m_outputHandle.close();
  platform::setFileModificationTime(m_outputReplace.temporary(), m_setDate);
  if (!m_outputReplace.commit()) {
    m_fileProblem = m_outputReplace.reason();
    return false;
  }
  return true;
}

void ZipArchiverImpl::moveToNextVolume() {
  if (!closeOutputVolume()) throw EZipArchiver(msg::WriteError, true, m_fileProblem);
  m_volumeFree = 0;
  m_bytesOnVolume = 0;
  ++m_currentVolumeNumber;
  m_newVolumeWanted = true;
}

bool ZipArchiverImpl::openOutputVolume() {
  const platform::DriveType type = DiskPrompt();
  const bool fileVolumes = span::isFileVolumeDrive(type);
  const std::string digits = VolumeNumberText(m_currentVolumeNumber);
  std::string name = m_outputFileName;
  if (fileVolumes) {
    name = platform::changeFileExt(m_outputFileName, "") + digits +
           platform::extractFileExt(m_outputFileName);
  }

  // An earlier volume of this very set: same date, and a disk labelled with
  // a lower number. A numbered file is the very volume about to be written,
  // never an earlier one.
  auto earlierVolume = [&](int& n) {
    n = fileVolumes ? m_currentVolumeNumber + 1
                    : span::threeDigits(m_volumeLabel, span::kLabelPrefix.size());
    if (n < 0) n = 1;
    const auto when = platform::fileModificationTime(name);
    return when && *when == m_setDate && n - 1 < m_currentVolumeNumber;
  };
  // Asks before a file is overwritten: true to go on, false for another
  // disk.
  auto mayOverwrite = [&] {
    if (m_unattended) throw EZipArchiver(msg::UnattendedSpanning, true);
    int n = 1;
    const std::string text =
        earlierVolume(n) ? promptText(msg::PreviousDisk, "Overwrite previous disk no %d", n)
                         : promptText(msg::FileExists, "Overwrite previous file %s", name);
    const int answer = platform::ui().messageBox(
        text, "Confirm",
        platform::mb::YesNoCancel | platform::mb::IconExclamation | platform::mb::DefButton2);
    if (answer == platform::id::No) {
      m_bytesOnVolume = 0;
      m_newVolumeWanted = true;
      return false;
    }
    if (answer != platform::id::Yes) throw EZipArchiver(msg::UserCanceled, false);
    return true;
  };

  bool confirmed = false;
  if (!fileVolumes && m_addOptions.contains(AddOptsEnum::AddDiskSpanErase)) {
    // Formatting would wipe an earlier volume put back by mistake before
    // anybody was asked; the question comes first.
    int n = 0;
    if (platform::fileExists(name) && earlierVolume(n)) {
      if (!mayOverwrite()) return false;
      confirmed = true;
    }
    char letter = m_driveRoot.empty() ? 'A' : m_driveRoot[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    m_driveIndex = letter - 'A';
    m_volumeLabel = span::kLabelPrefix + digits;
    const int32_t formatted = FormatDisk();
    if (formatted == -2) throw EZipArchiver(msg::UserCanceled, false);
    if (formatted == -1) throw EZipArchiver(msg::UserCanceled, true);
  }

  if (!confirmed && platform::fileExists(name) && !mayOverwrite()) return false;

  // A disk's file that the user agreed to overwrite (or that formatting
  // took) goes first, so that its space counts as free; a numbered file
  // on a fixed drive stays until its successor is complete.
  if (!fileVolumes && platform::fileExists(name)) platform::deleteFile(name);
  if (!m_outputReplace.begin(name)) {
    m_fileProblem = m_outputReplace.reason();
    throw EZipArchiver(msg::OutputNotCreated, true, m_fileProblem);
  }
  m_outputHandle = std::move(m_outputReplace.file());
  m_outputVolumeName = name;

  FreeSpaceQuery(true, false);
  if (m_maxVolumeSize > 0 && m_volumeFree > m_maxVolumeSize) m_volumeFree = m_maxVolumeSize;
  if (m_currentVolumeNumber == 0) m_volumeFree -= m_keepFreeOnDisk1;
  if (m_volumeFree < m_minFreeVolumeSize) {
    m_outputHandle.close();
    m_outputReplace.abandon();
    if (m_unattended) throw EZipArchiver(msg::UnattendedSpanning, true);
    auto& ui = platform::ui();
    const int answer = ui.messageBox(messageText(msg::NotEnoughSpace), ui.applicationTitle(),
                                     platform::mb::RetryCancel | platform::mb::IconStop);
    if (answer == platform::id::None) throw EZipArchiver(msg::NoMemoryForBox, true);
    if (answer != platform::id::Retry) throw EZipArchiver(msg::UserCanceled, false);
    m_bytesOnVolume = 0;
    m_newVolumeWanted = true;
    return false;
  }

  if (!fileVolumes) {
    m_volumeLabel = span::kLabelPrefix + digits;
    if (!platform::setVolumeLabel(m_driveRoot, m_volumeLabel))
      throw EZipArchiver(msg::VolumeLabelNotSet, true);
  }
  return true;
}

void ZipArchiverImpl::volumeWrite(const void* buffer, size_t length, size_t keepTogether) {
  platform::ui().processMessages();
  if (m_zip.CancelRequested) throw EZipArchiver(msg::UserCanceled, false);
  const auto* p = static_cast<const uint8_t*>(buffer);
  size_t left = length;
  const auto group = static_cast<int64_t>(keepTogether);
  while (true) {
    if (!m_outputHandle.isOpen() && !openOutputVolume()) continue;
    const bool fresh = m_bytesOnVolume == 0;
    if (group > 0 && m_volumeFree < group) {
      // A group larger than a whole volume would ask for disks forever.
      if (fresh) throw EZipArchiver(msg::NotEnoughSpace, true);
      moveToNextVolume();
      continue;
    }
    const size_t w = static_cast<size_t>(
        std::min<int64_t>(std::max<int64_t>(m_volumeFree, 0), static_cast<int64_t>(left)));
    if (w == 0 && left > 0 && fresh) throw EZipArchiver(msg::NotEnoughSpace, true);
    int64_t n = w == 0 ? 0 : m_outputHandle.write(p, w);
    if (n < 0) throw EZipArchiver(msg::WriteError, true);
    if (static_cast<size_t>(n) < w) {
      // The medium took less than its free space promised (a full disk
      // writes short). Plain data goes on on the next volume; a group is
      // taken back and begins the next volume whole.
      if (group > 0 && n > 0) {
        if (m_outputHandle.seek(m_bytesOnVolume) != m_bytesOnVolume ||
            !m_outputHandle.truncate(m_bytesOnVolume))
          throw EZipArchiver(msg::WriteError, true);
        n = 0;
      }
      if (n == 0 && fresh) throw EZipArchiver(msg::WriteError, true);
      if (m_progressOn && m_zip.OnProgress) m_zip.OnProgress(m_zip, ProgressType::BytesDone, {}, n);
      m_bytesOnVolume += n;
      p += n;
      left -= static_cast<size_t>(n);
      moveToNextVolume();
      continue;
    }
    if (m_progressOn && m_zip.OnProgress) m_zip.OnProgress(m_zip, ProgressType::BytesDone, {}, n);
    m_bytesOnVolume += n;
    m_volumeFree -= n;
    if (w == left) return;
    p += w;
    left -= w;
    moveToNextVolume();
  }
}

void ZipArchiverImpl::volumeBlockCopy(uint32_t length, int readErrorId) {
  std::vector<uint8_t> chunk(std::min<size_t>(length, kCopyChunk));
  uint32_t remaining = length;
  while (remaining > 0) {
    const size_t n = std::min<size_t>(remaining, kCopyChunk);
    if (m_archiveHandle.readFully(chunk.data(), n) != n) throw EZipArchiver(readErrorId, true);
    volumeWrite(chunk.data(), n, 0);
    remaining -= static_cast<uint32_t>(n);
  }
}

}  // namespace archive
