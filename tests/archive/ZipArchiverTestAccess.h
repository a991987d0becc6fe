#pragma once
// The one way tests reach the component's internals: the parameter blocks,
// the directory state the conversions and spanning read, the block copies,
// the end-record search and the drive and volume services.

#include <cstdint>
#include <optional>
#include <string>

#include "archive/ZipArchiver.h"
#include "libabi/LibraryRecords.h"

namespace archive {

class ZipArchiverTestAccess {
 public:
  explicit ZipArchiverTestAccess(TZipArchiver& zip) : m_zip(zip) {}

  // The library bridge.
  std::optional<vmklib::BlockBuilder> BuildZipParams(int32_t version, bool addMode,
                                                     const std::string& archiveName) {
    return m_zip.BuildZipParams(version, addMode, archiveName);
  }
  std::optional<vmklib::BlockBuilder> BuildUnzipParams(int32_t version,
                                                       const std::string& archiveName) {
    return m_zip.BuildUnzipParams(version, archiveName);
  }
  uint32_t CallerId() const { return m_zip.CallerId(); }

  // Directory state.
  uint64_t ArchiveDataEnd() const { return m_zip.ArchiveDataEnd(); }
  uint64_t ArchiveFileSize() const { return m_zip.ArchiveFileSize(); }
  bool OffsetsInconsistent() const { return m_zip.OffsetsInconsistent(); }
  int32_t CurrentVolumeNumber() const { return m_zip.CurrentVolumeNumber(); }
  const std::string& VolumeLabel() const { return m_zip.VolumeLabel(); }
  const std::string& DriveRoot() const { return m_zip.DriveRoot(); }
  const std::string& VolumeFileName() const { return m_zip.VolumeFileName(); }
  const EndRecord& EndOfCentral() const { return m_zip.EndOfCentral(); }
  int32_t HostSystem() const { return m_zip.HostSystem(); }
  int32_t HostVersion() const { return m_zip.HostVersion(); }
  void* Owner() const { return m_zip.Owner(); }
  int32_t DriveIndex() const { return m_zip.DriveIndex(); }
  bool& EmptySfx() { return m_zip.EmptySfx; }

  // Block copies and the end-record search.
  int CopyBlock(platform::File& source, platform::File& destination, int64_t count) {
    return m_zip.CopyBlock(source, destination, count);
  }
  int RewriteCentralDirectory(platform::File& source, platform::File& destination,
                              const EndRecord& end, int64_t delta) {
    return m_zip.RewriteCentralDirectory(source, destination, end, delta);
  }
  bool FindEndRecord(bool raising) { return m_zip.FindEndRecord(raising); }
  platform::File& ArchiveHandle() { return m_zip.ArchiveHandle(); }
  std::string ConvertEntryText(const std::string& raw, int hostSystem, int hostVersion,
                               bool utf8Flag) const {
    return m_zip.ConvertEntryText(raw, hostSystem, hostVersion, utf8Flag);
  }

  // Drive and volume services.
  int64_t VolumeSize() const { return m_zip.VolumeSize(); }
  int64_t VolumeFree() const { return m_zip.VolumeFree(); }
  bool NewVolumeWanted() const { return m_zip.NewVolumeWanted(); }
  void SetNewVolumeWanted(bool v) { m_zip.SetNewVolumeWanted(v); }
  void SetDriveRoot(const std::string& v) { m_zip.SetDriveRoot(v); }
  void SetVolumeFileName(const std::string& v) { m_zip.SetVolumeFileName(v); }
  void SetCurrentVolumeNumber(int32_t v) { m_zip.SetCurrentVolumeNumber(v); }
  void SetLastVolumeNumber(int32_t v) { m_zip.SetLastVolumeNumber(v); }
  void SetArchiveDataEnd(uint32_t v) { m_zip.SetArchiveDataEnd(v); }
  void FreeSpaceQuery(bool wantFree, bool wantCapacity) {
    m_zip.FreeSpaceQuery(wantFree, wantCapacity);
  }
  bool CheckVolume() { return m_zip.CheckVolume(); }
  platform::DriveType DiskPrompt() { return m_zip.DiskPrompt(); }
  void RequestVolume(int32_t n) { m_zip.RequestVolume(n); }
  static std::string VolumeNumberText(int32_t n) { return TZipArchiver::VolumeNumberText(n); }

 private:
  TZipArchiver& m_zip;
};

}  // namespace archive
