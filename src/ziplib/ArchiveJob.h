#pragma once
// What adding and deleting share: the archive as it is, the new archive
// built beside it (or in the temporary folder), the copying of entries that
// stay, and the step that puts the new archive in the old one's place only
// once it is complete. Until then the original is not touched; a temporary
// file left by an error or a cancel is removed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/File.h"
#include "ziplib/ArchiveOutput.h"
#include "ziplib/ZipRequest.h"
#include "zipformat/ByteSource.h"
#include "zipformat/CentralDirectory.h"

namespace ziplib {

// A temporary file that is deleted unless it was moved into place.
class TempFile {
 public:
  TempFile() = default;
  explicit TempFile(std::string winPath) : m_path(std::move(winPath)) {}
  ~TempFile();
  TempFile(TempFile&& other) noexcept : m_path(std::move(other.m_path)) { other.m_path.clear(); }
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return m_path; }
  void release() { m_path.clear(); }

 private:
  std::string m_path;
};

struct WrittenEntry {
  zipformat::CentralEntry entry;
  uint64_t localOffset = 0;
};

class ArchiveJob {
 public:
  explicit ArchiveJob(const ZipRequest& request);

  const std::string& archivePath() const { return m_archivePath; }
  // Reads the existing archive, if there is one. Throws when it exists but
  // cannot be read as a zip archive.
  void loadExisting();
  bool hasExisting() const { return m_existing.has_value(); }
  const zipformat::CentralDirectory& existing() const { return *m_existing; }
  // The temporary file's name, decided before scanning so that a pattern
  // never picks it up.
  const std::string& tempPath() const { return m_tempPath; }

  // Creates the temporary archive and copies the prefix of the existing
  // one (a self-extractor stub stays in front).
  ArchiveOutput& begin();
  // Copies an existing entry unchanged.
  WrittenEntry copyEntry(const zipformat::CentralEntry& entry);
  // Writes the central directory and end record, then puts the new archive
  // in place of the old.
  void finish(const std::vector<WrittenEntry>& entries, const std::string& comment);

 private:
  std::string makeTempPath(const std::string& folder) const;

  std::string m_archivePath;
  std::string m_tempPath;
  platform::File m_existingFile;
  std::optional<zipformat::FileSource> m_source;  // over m_existingFile
  std::optional<zipformat::CentralDirectory> m_existing;
  std::optional<ArchiveOutput> m_out;
  TempFile m_temp;
  std::vector<uint8_t> m_copyBuffer;
};

}  // namespace ziplib
