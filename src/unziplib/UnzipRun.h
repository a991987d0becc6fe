#pragma once
// One UnzipLibExec call: extracting or testing the selected entries of one
// archive.
//
// Entries whose stored names match a specification are selected (all when
// there is none). Each is checked before a byte of it is written: its local
// header must agree with the directory and its data must not share bytes
// with another entry; its name must stay below the current folder; its
// method must be one we decode. Extracted files appear under their own
// name only once complete and checked (see TargetFolder).

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "unziplib/DecodeAhead.h"
#include "unziplib/EntryDecoder.h"
#include "unziplib/EntryPath.h"
#include "unziplib/Reporter.h"
#include "unziplib/TargetFolder.h"
#include "unziplib/UnzipRequest.h"
#include "zipformat/ByteSource.h"
#include "zipformat/CentralDirectory.h"

namespace unziplib {

class UnzipRun {
 public:
  UnzipRun(const UnzipRequest& request, Reporter& reporter);

  // Runs the whole request; may throw Stopped (a cancel), after which
  // succeeded() still tells how far it came.
  void run();
  int32_t succeeded() const { return m_succeeded; }

 private:
  struct Planned {
    zipformat::CentralEntry entry;
    std::string name;  // UTF-8, as stored
    zipformat::LocalHeader local;
    std::string localError;  // empty when the local header is sound
    bool overlaps = false;
  };

  bool selected(const std::string& name, std::vector<bool>* used) const;
  bool survey(std::vector<bool>& used, std::string& error);
  // Where the entry's bytes lie, from its local header to the end of its
  // data descriptor; false when its local header is not sound.
  bool spanOf(const zipformat::CentralEntry& e, uint64_t& begin, uint64_t& end);
  bool overlapsBySorting(std::string& error);
  // The selected entry `index` (counted among the selected), read when its
  // turn comes; nullptr when the directory cannot be read again.
  const Planned* planned(size_t index);

  // Keeps the workers busy with the entries after `current`.
  void decodeAheadOf(size_t current);
  bool processEntry(const Planned& p);
  bool extractFolder(const Planned& p, const EntryPath& path);
  bool extractFile(const Planned& p, const EntryPath& path);
  bool extractLink(const Planned& p, const EntryPath& path);
  bool testEntry(const Planned& p);

  // Decodes with every password that fits (known ones first, then asked
  // for). `prepare` is called before each attempt and returns the sink for
  // it (or nullopt when no sink can be made: WriteFailed).
  using SinkFactory = std::function<std::optional<EntryDecoder::Sink>()>;
  DecodeResult decodeEntry(const Planned& p, const SinkFactory& prepare, bool& passwordFailed);
  std::optional<DecodeResult> decodeWith(const Planned& p, const std::string* password,
                                         const SinkFactory& prepare);
  std::optional<DecodeResult> decodeAes(const Planned& p, const std::string& password,
                                        const SinkFactory& prepare);

  // May the file be written over what stands there? Reports skips itself.
  bool mayWrite(const Planned& p, const ExistingName& existing);
  // One failure of an entry: the message, then the skip.
  void fail(const Planned& p, int32_t code, uint8_t reason, const std::string& why);
  void failDecode(const Planned& p, const DecodeResult& result, bool passwordFailed, int writeError);
  bool failFolder(const Planned& p, TargetStatus status, int error);

  const UnzipRequest& m_request;
  Reporter& m_reporter;
  zipformat::ByteSource* m_source = nullptr;
  zipformat::ByteSource* m_headerSource = nullptr;
  zipformat::CentralHeaderCursor m_cursor;
  zipformat::CentralDirectory m_directory;  // the end records' facts; no entries
  size_t m_selected = 0;
  uint64_t m_selectedBytes = 0;
  std::unordered_set<size_t> m_overlapping;  // directory indices
  // The selected entries from the current one to the last started ahead.
  std::deque<Planned> m_window;
  size_t m_windowStart = 0;     // the selected index of m_window.front()
  size_t m_directoryIndex = 0;  // of the next central header the second walk reads
  std::string m_cursorError;
  std::optional<TargetFolder> m_target;
  EntryDecoder m_decoder;
  std::optional<DecodeAhead> m_ahead;
  size_t m_nextAhead = 0;     // the first entry not yet started ahead
  size_t m_currentIndex = 0;  // the entry being processed
  std::vector<std::string> m_passwords;  // known to work or given; best first
  int32_t m_succeeded = 0;
};

}  // namespace unziplib
