/*
 * Wraps a TZipArchiver's implementation object in a thin forwarding layer: getters and setters
 * that touch its fields directly, and calls that pass straight to its methods with the same
 * arguments. The wrapper holds only a reference, so a temporary made in each test statement reads
 * and leaves the same state as every other, and setting a field here changes what the next
 * forwarded call sees.
 */
#pragma once
// The one way tests reach the component's internals: the parameter blocks,
// the directory state the conversions and spanning read, the block copies,
// the end-record search, the drive and volume services and formatting.

#include <cstdint>
#include <optional>
#include <string>

#include "archive/ZipArchiver.h"
#include "archive/ZipArchiverImpl.h"
#include "libabi/LibraryRecords.h"

namespace archive {

class ZipArchiverTestAccess {
 public:
  // Binds to the archiver's implementation object, so the archiver must outlive this wrapper.
  explicit ZipArchiverTestAccess(TZipArchiver& zip) : m_impl(*zip.m_impl) {}

  // The library bridge.
  std::optional<vmklib::BlockBuilder> BuildZipParams(int32_t version, bool addMode,
                                                     const std::string& archiveName) {
    return m_impl.BuildZipParams(version, addMode, archiveName);
  }
  std::optional<vmklib::BlockBuilder> BuildUnzipParams(int32_t version,
                                                       const std::string& archiveName) {
    return m_impl.BuildUnzipParams(version, archiveName);
  }
  uint32_t CallerId() const { return m_impl.CallerId(); }

  // Directory state.
  uint64_t ArchiveDataEnd() const { return m_impl.m_archiveDataEnd; }
  uint64_t ArchiveFileSize() const { return m_impl.m_archiveFileSize; }
  bool OffsetsInconsistent() const { return m_impl.m_offsetsInconsistent; }
  int32_t CurrentVolumeNumber() const { return m_impl.m_currentVolumeNumber; }
  const std::string& VolumeLabel() const { return m_impl.m_volumeLabel; }
  const std::string& DriveRoot() const { return m_impl.m_driveRoot; }
  const std::string& VolumeFileName() const { return m_impl.m_volumeFileName; }
  const EndRecord& EndOfCentral() const { return m_impl.m_endRecord; }
  int32_t HostSystem() const { return m_impl.m_hostSystem; }
  int32_t HostVersion() const { return m_impl.m_hostVersion; }
  void* Owner() const { return m_impl.m_owner; }
  int32_t DriveIndex() const { return m_impl.m_driveIndex; }
  // Returned by reference so tests can set the flag as well as read it.
  bool& EmptySfx() { return m_impl.EmptySfx; }

  // Block copies and the end-record search.
  int CopyBlock(platform::File& source, platform::File& destination, int64_t count) {
    return m_impl.CopyBlock(source, destination, count);
  }
  int RewriteCentralDirectory(platform::File& source, platform::File& destination,
                              const EndRecord& end, int64_t delta) {
    return m_impl.RewriteCentralDirectory(source, destination, end, delta);
  }
  bool FindEndRecord(bool raising) { return m_impl.FindEndRecord(raising); }
  platform::File& ArchiveHandle() { return m_impl.m_archiveHandle; }
  std::string ConvertEntryText(const std::string& raw, int hostSystem, int hostVersion,
                               bool utf8Flag) const {
    return m_impl.ConvertEntryText(raw, hostSystem, hostVersion, utf8Flag);
  }

  // Drive and volume services, and formatting.
  int64_t VolumeSize() const { return m_impl.m_volumeSize; }
  int64_t VolumeFree() const { return m_impl.m_volumeFree; }
  bool NewVolumeWanted() const { return m_impl.m_newVolumeWanted; }
  void SetNewVolumeWanted(bool v) { m_impl.m_newVolumeWanted = v; }
  void SetDriveRoot(const std::string& v) { m_impl.m_driveRoot = v; }
  void SetVolumeFileName(const std::string& v) { m_impl.m_volumeFileName = v; }
  void SetCurrentVolumeNumber(int32_t v) { m_impl.m_currentVolumeNumber = v; }
  void SetLastVolumeNumber(int32_t v) { m_impl.m_lastVolumeNumber = v; }
  // The value is widened to the 64-bit field.
  void SetArchiveDataEnd(uint32_t v) { m_impl.m_archiveDataEnd = v; }
  void FreeSpaceQuery(bool wantFree, bool wantCapacity) {
    m_impl.FreeSpaceQuery(wantFree, wantCapacity);
  }
  bool CheckVolume() { return m_impl.CheckVolume(); }
  platform::DriveType DiskPrompt() { return m_impl.DiskPrompt(); }
  void RequestVolume(int32_t n) { m_impl.RequestVolume(n); }
  // Static, so volume-number formatting can be tested without an archiver.
  static std::string VolumeNumberText(int32_t n) { return ZipArchiverImpl::VolumeNumberText(n); }
  int32_t FormatDisk() { return m_impl.FormatDisk(); }

 private:
  // A reference to state the archiver owns; the wrapper never owns it.
  ZipArchiverImpl& m_impl;
};

}  // namespace archive
