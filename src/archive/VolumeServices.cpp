// Drive and volume services of the component: the free-space query, the
// volume check, the disk prompt and the volume request. The reader uses
// them to reach the volumes of a spanned set; the spanning code uses all
// four while writing.
#include <cmath>

#include "archive/Messages.h"
#include "archive/ZipArchiverImpl.h"
#include "platform/UserInterface.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"

namespace archive {
namespace {

using platform::DriveType;

// A fixed or network drive lets DiskPrompt return without a message box, and RequestVolume renames
// the volume file instead of checking a label.
bool isFileVolumeDrive(DriveType type) {
  // Fixed and network drives keep a spanned set as numbered files; every
  // other kind of drive holds one volume per disk.
  return type == DriveType::Fixed || type == DriveType::Remote;
}

// Critical-error boxes stay off while a volume is probed.
class ErrorModeGuard {
 public:
  // The destructor restores the previous mode, including when a probe throws.
  ErrorModeGuard() : m_previous(platform::setErrorMode(platform::kSemFailCriticalErrors)) {}
  ~ErrorModeGuard() { platform::setErrorMode(m_previous); }

 private:
  uint32_t m_previous;
};

// On removable disks a volume is recognized by its label, made of this prefix and VolumeNumberText
// of its number.
const std::string kSpanLabelPrefix = "PKBACK# ";

}  // namespace

std::string ZipArchiverImpl::VolumeNumberText(int32_t n) {
  // Adding 1001 and keeping the last three digits gives a 1-based, zero-padded number: 0 gives
  // "1001" and then "001", and 2 gives "003". Widening to 64 bits keeps the addition from
  // overflowing.
  std::string digits = std::to_string(static_cast<int64_t>(n) + 1001);
  return digits.substr(digits.size() - 3);
}

// The extended query is preferred. The fallback multiplies bytes per sector, sectors per cluster
// and cluster counts in double so the product cannot overflow 32 bits: 512 × 8 × 1000 free
// clusters gives 4096000. Both values stay -1 when both queries fail, and the flags choose which
// members are overwritten.
void ZipArchiverImpl::FreeSpaceQuery(bool wantFree, bool wantCapacity) {
  int64_t freeBytes = -1;
  int64_t totalBytes = -1;
  std::optional<platform::FreeSpaceEx> ex;
  if (platform::freeSpaceExAvailable()) ex = platform::diskFreeSpaceEx(m_driveRoot);
  if (ex) {
    freeBytes = ex->freeBytesAvailable;
    totalBytes = ex->totalBytes;
  } else if (auto old = platform::diskFreeSpace(m_driveRoot)) {
    double cluster = static_cast<double>(old->bytesPerSector) * old->sectorsPerCluster;
    freeBytes = std::llround(cluster * old->freeClusters);
    totalBytes = std::llround(cluster * old->totalClusters);
  }
  if (wantFree) m_volumeFree = freeBytes;
  if (wantCapacity) m_volumeSize = totalBytes;
}

bool ZipArchiverImpl::CheckVolume() {
  // The size and label are reset first, so a failed probe leaves no values from the previous
  // volume.
  m_volumeSize = 0;
  m_volumeLabel.clear();
  std::string root = platform::upperCase(m_driveRoot);
  char c = root.empty() ? '\0' : root[0];
  // A root starting with a backslash is a network path and skips the drive-letter checks.
  bool network = c == '\\';
  if (!network) {
    if (c < 'A' || c > 'Z') throw EZipArchiver(msg::InvalidDrive, m_driveRoot);
    // Bit 0 of the logical-drive mask is A:, bit 1 is B:, and so on.
    if ((platform::logicalDrives() & (1u << (c - 'A'))) == 0)
      throw EZipArchiver(msg::DriveNotDefined, m_driveRoot);
  }
  ErrorModeGuard quiet;
  if (auto info = platform::volumeInformation(m_driveRoot)) {
    m_volumeLabel = info->label;
    FreeSpaceQuery(true, true);
    // A lettered drive counts as present only when its capacity could be read; a network root
    // counts as present once its volume information is returned.
    return network || m_volumeSize != -1;
  }
  // An unformatted disk counts as present only when it is about to be
  // formatted.
  return platform::lastError() == platform::kErrorGenFailure &&
         m_addOptions.contains(AddOptsEnum::AddDiskSpanErase);
}

// This loops while the answer is OK and the volume is missing or a new one was asked for. The box
// is shown at least once per request because RequestVolume sets m_newVolumeWanted.
platform::DriveType ZipArchiverImpl::DiskPrompt() {
  platform::ui().processMessages();
  DriveType type = platform::driveType(m_driveRoot);
  int answer = platform::id::Ok;
  uint32_t style = platform::mb::OkCancel;
  while (answer == platform::id::Ok && (!CheckVolume() || m_newVolumeWanted)) {
    if (isFileVolumeDrive(type)) {
      m_newVolumeWanted = false;
      break;
    }
    if (m_unattended) throw EZipArchiver(msg::UnattendedSpanning, true);
    std::string text;
    // A negative volume number asks for the last disk of the set.
    if (m_currentVolumeNumber < 0) {
      text = catalogueText(msg::InsertLastDisk).value_or("Please insert last disk in set");
      style |= platform::mb::IconStop;
    } else if (m_zip.ZipRunning) {
      int64_t s = m_volumeSize;
      // When writing, the volume size is capped by m_maxVolumeSize (0 means no cap). The last
      // volume is then estimated: a data end of 3000000 with nothing kept free, on 1440000-byte
      // disks, gives 3000004 / 1440000 = 2, so volume 1 prompts "1 of 3".
      if (m_maxVolumeSize != 0 && s > m_maxVolumeSize) s = m_maxVolumeSize;
      m_lastVolumeNumber = m_currentVolumeNumber;
      if (s > 0) {
        int64_t estimate = (static_cast<int64_t>(m_archiveDataEnd) + 4 + m_keepFreeOnDisk1) / s;
        if (estimate > m_lastVolumeNumber) m_lastVolumeNumber = static_cast<int32_t>(estimate);
        text = formatMessage(msg::InsertVolumeOf, m_currentVolumeNumber + 1,
                             m_lastVolumeNumber + 1);
      } else {
        text = formatMessage(msg::InsertVolume, m_currentVolumeNumber + 1);
      }
    } else {
      text = formatMessage(msg::InsertVolumeOf, m_currentVolumeNumber + 1,
                           m_lastVolumeNumber + 1);
    }
    text += formatMessage(msg::InDrive, m_driveRoot);
    auto& ui = platform::ui();
    answer = ui.messageBox(text, ui.applicationTitle(), style);
    // After the first box only CheckVolume keeps the loop going.
    m_newVolumeWanted = false;
  }
  // A cancel throws with display off, so ReportException shows no box for it.
  if (answer != platform::id::Ok) throw EZipArchiver(msg::UserCanceled, false);
  return type;
}

void ZipArchiverImpl::RequestVolume(int32_t n) {
  // The handle is closed before any prompt, so the old volume is released first.
  m_archiveHandle.close();
  m_currentVolumeNumber = n;
  bool openFailed = false;
  while (true) {
    if (openFailed) {
      // On a file-volume drive no other disk can be inserted, so a failed open ends the request.
      if (isFileVolumeDrive(platform::driveType(m_driveRoot)))
        throw EZipArchiver(msg::InputFileMissing, true);
      m_zip.ReportMessage(msg::InputFileMissing);
    }
    while (true) {
      m_newVolumeWanted = true;
      DriveType type = DiskPrompt();
      if (isFileVolumeDrive(type)) {
        // data001.zip -> data003.zip: the three characters in front of the
        // extension carry the volume number.
        std::string ext = platform::extractFileExt(m_volumeFileName);
        size_t stemEnd = m_volumeFileName.size() - ext.size();
        size_t nameStart = m_volumeFileName.size() - platform::extractFileName(m_volumeFileName).size();
        // For "data001.zip" and n = 2, the stem ends at 7 and the name starts at 0, so characters
        // 4–6 become "003". A stem shorter than three characters is replaced whole: "a.zip"
        // becomes "003.zip".
        size_t start = stemEnd >= nameStart + 3 ? stemEnd - 3 : nameStart;
        m_volumeFileName.replace(start, stemEnd - start, VolumeNumberText(n));
        break;
      }
      // The label must match exactly, such as "PKBACK# 003"; any other disk brings the prompt
      // back.
      if (m_volumeLabel == kSpanLabelPrefix + VolumeNumberText(n)) break;
    }
    m_archiveHandle = platform::File::open(m_volumeFileName, platform::OpenMode::Read,
                                           platform::ShareMode::DenyWrite, true);
    if (m_archiveHandle.isOpen()) return;
    openFailed = true;
  }
}

}  // namespace archive
