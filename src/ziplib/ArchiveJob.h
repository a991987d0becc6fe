#pragma once
// What adding and deleting share: the archive as it is, the new archive
// built beside it through the platform's safe replace (which locks the
// archive for the whole job, so a second writer waits instead of losing an
// update), the copying of entries that stay, and the step that puts the new
// archive in the old one's place only once it is complete. Until then the
// original is not touched; a temporary file left by an error or a cancel is
// removed. The new archive is always built beside the old one, whatever
// temporary folder the caller names: only there can it take the old one's
// place in one step.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/File.h"
#include "platform/SafeReplace.h"
#include "ziplib/ArchiveOutput.h"
#include "ziplib/CentralRecords.h"
#include "ziplib/LocalHeaderSource.h"
#include "ziplib/ZipRequest.h"
#include "zipformat/ByteSource.h"
#include "zipformat/CentralDirectory.h"

namespace ziplib {

class ArchiveJob {
 public:
  explicit ArchiveJob(const ZipRequest& request);

  const std::string& archivePath() const { return m_archivePath; }
  // Locks the archive and prepares its replacement, then reads the
  // existing archive, if there is one. Throws when the archive is not a
  // regular file, cannot be locked, or exists but cannot be read as a zip
  // archive.
  void loadExisting();
  bool hasExisting() const { return m_existing.has_value(); }
  const zipformat::CentralDirectory& existing() const { return *m_existing; }
  // Hands the existing directory over, once no entry is to be copied any
  // more: freeing a large one takes a while, which the caller may spend
  // elsewhere. existing() must not be used after.
  std::optional<zipformat::CentralDirectory> takeExisting() {
    m_headers.reset();  // it reads the directory's entries
    return std::exchange(m_existing, std::nullopt);
  }
  // The temporary file's name, known once loadExisting() has run (before
  // scanning) so that a pattern never picks it up.
  const std::string& tempPath() const { return m_replace.temporary(); }

  // Creates the temporary archive and copies the prefix of the existing
  // one (a self-extractor stub stays in front).
  ArchiveOutput& begin();
  // Copies an existing entry (one of existing().entries) unchanged and
  // gathers its central header into `central`.
  void copyEntry(const zipformat::CentralEntry& entry, CentralRecords& central);
  // Writes the central directory (the headers gathered as the entries
  // went) and the end record, then puts the new archive in place of the old.
  void finish(CentralRecords& central, const std::string& comment);
  // After finish(), once nothing more is done to the archive: its lock goes,
  // and the old archive is let go and the rename synced to the disk on
  // helper threads.
  void release();

 private:
  std::string m_archivePath;
  platform::SafeReplace m_replace;
  platform::File m_existingFile;
  std::optional<zipformat::FileSource> m_source;  // over m_existingFile
  std::optional<zipformat::CentralDirectory> m_existing;
  std::optional<LocalHeaderSource> m_headers;  // over m_existingFile
  std::optional<ArchiveOutput> m_out;
};

}  // namespace ziplib
