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
//
// A small file that needs no question and no message before it is written
// (a new name in a folder that opens without a word, or that the run makes,
// its data decoded whole and sound)
// is written by worker threads while the run goes on to the next entries;
// its reports are made when its turn comes, after those of every entry
// before it, so the caller hears the same calls in the same order as if
// each file were written in turn. A new file too big to be decoded in one
// piece is decoded and written under a temporary name by a worker of its
// own meanwhile (the first few such files of the archive from the start of
// the run, into files without a name until their folder is known); when
// its turn comes its progress is told as the pieces are written, and it is
// kept or discarded (a question on a wrong CRC included) as in turn. A
// cancel removes the files written ahead of the one it came at.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/File.h"
#include "unziplib/DecodeAhead.h"
#include "unziplib/EntryDecoder.h"
#include "unziplib/EntryPath.h"
#include "unziplib/Reporter.h"
#include "unziplib/TargetFolder.h"
#include "unziplib/UnzipRequest.h"
#include "zipformat/ByteSource.h"
#include "zipformat/CentralDirectory.h"
#include "zipformat/WorkerPool.h"

namespace unziplib {

// An archive handle of its own, for a worker reading alongside the run.
struct ArchiveReader {
  explicit ArchiveReader(platform::File f) : file(std::move(f)), source(file) {}
  platform::File file;
  zipformat::FileSource source;
  bool busy = false;  // a streamed file reads through it
};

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
  // Reads an entry's local header through the headers' own window.
  bool readHeaderAhead(const zipformat::CentralEntry& e, zipformat::LocalHeader& local, std::string& error);
  // Where the entry's bytes lie, from its local header to the end of its
  // data descriptor; false when its local header is not sound.
  bool spanOf(const zipformat::CentralEntry& e, uint64_t& begin, uint64_t& end);
  bool overlapsBySorting(std::string& error);
  // The selected entry `index` (counted among the selected), read when its
  // turn comes; nullptr when the directory cannot be read again.
  const Planned* planned(size_t index);

  // What a worker needs to write one file.
  struct PlaceWork {
    OutputFolder folder;
    std::string fileName;
    AheadBytes bytes;
    mode_t mode = 0;
    struct timespec modified {};
    std::optional<mode_t> exactMode;
  };
  // Files handed to a worker together: one hand-over and one wait for
  // many small files, not a pair of each per file.
  struct PlacingBatch {
    std::vector<PlaceWork> work;
    uint64_t bytes = 0;
    std::shared_future<std::vector<PlacedFile>> placed;  // valid once handed over
    bool settled = false;  // written, and its bytes no longer counted
  };
  // A new file too big to be decoded in one piece, decoded and written
  // under a temporary name by a worker of its own while the run goes on;
  // when its turn comes its progress is reported as the pieces are
  // written, and the file is kept (renamed) or discarded as in turn.
  struct StreamedFile {
    std::mutex mutex;
    std::condition_variable progressed;
    std::vector<uint32_t> steps;  // the bytes of each piece written, in order
    bool finished = false;
    DecodeResult result;
    int writeError = 0;
    PendingFile pending;
    std::atomic<bool> stop{false};
    std::shared_future<void> worker;  // valid once handed over
    ArchiveReader* reader = nullptr;   // the handle it reads through
    // Started before its turn, when its folder was not known yet: written
    // without a name, given one in turn.
    bool early = false;
    UniqueFd unnamed;
  };
  // A big file to start early, found when the directory is first read.
  struct EarlyCandidate {
    size_t index = 0;      // among the selected
    size_t directory = 0;  // in the directory
    zipformat::CentralEntry entry;
  };
  // A file being written straight to its name (or, streamed, under a
  // temporary one), or a folder made (neither batch nor stream), reported
  // when its turn comes.
  struct Placing {
    size_t index = 0;  // among the selected
    std::optional<OutputFolder> folder;
    std::string fileName;
    std::shared_ptr<PlacingBatch> batch;
    size_t slot = 0;  // in the batch
    std::shared_ptr<StreamedFile> stream;  // instead of a batch
  };

  // Keeps the workers busy with the entries after `current`.
  void decodeAheadOf(size_t current);
  // Hands entry `index` to the placing workers when nothing needs to be
  // said or asked before its file is written; false when it is to go the
  // ordinary way (processEntry), after every earlier entry is reported.
  bool placeQuietly(const Planned& p, size_t index);
  // Makes the folder of a folder entry, to be reported in turn; false when
  // it does not open without a word.
  bool makeFolderQuietly(const Planned& p, size_t index);
  // Queues the file `name` of `folder` to be reported in turn as entry
  // `index`, its name counted as taken; the caller says how it is written
  // (a batch's slot or a stream).
  Placing& queueFile(size_t index, const OutputFolder& folder, const std::string& name);
  // Hands a new file too big for one piece to a streaming worker; false
  // when none is free.
  bool streamQuietly(const Planned& p, size_t index, const OutputFolder& folder, const std::string& name,
                     const EntryData& data);
  // A worker decoding `data` into a temporary file of `folder`, or, without
  // one, into `unnamed`.
  std::shared_ptr<StreamedFile> launchStream(const EntryData& data, std::optional<OutputFolder> folder,
                                             mode_t mode, UniqueFd unnamed);
  // Starts the first big files of the archive at once, so that they are
  // decoded beside all the small ones, wherever they stand.
  void startEarly();
  void abandonEarly() noexcept;
  // Reports a streamed file's progress as it is written, then keeps or
  // discards it as extractFile() does.
  void retireStreamed(const Planned& p, const Placing& placing, StreamedFile& file);
  // Stops a streamed file's worker and removes what it wrote.
  static void abandonStream(StreamedFile& file) noexcept;
  // Stops counting the bytes of batches written meanwhile.
  void settleWritten();
  void settle(PlacingBatch& batch);
  bool oldestIsDone() const;
  // Gives the batch being filled to the workers.
  // `waitingForIt`: the caller needs the batch written before it goes on,
  // so it is written on the calling thread, without a hand-over and a wake.
  void handOver(bool waitingForIt = false);
  // Reports the oldest file being placed, waiting for it.
  void retireOldest();
  void retireAll();
  // After a cancel: waits for the files being placed and removes them.
  void abandonPlacing() noexcept;
  // Lets the window go up to and including entry `index`.
  void releaseWindow(size_t index);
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
  zipformat::FileSource* m_headerSource = nullptr;
  uint64_t m_lastHeaderOffset = 0;  // of the last local header read ahead
  zipformat::CentralHeaderCursor m_cursor;
  zipformat::CentralDirectory m_directory;  // the end records' facts; no entries
  size_t m_selected = 0;
  uint64_t m_selectedBytes = 0;
  std::unordered_set<size_t> m_overlapping;  // directory indices
  // The selected entries from the oldest not yet reported (being placed, or
  // the current one) to the last started ahead.
  std::deque<Planned> m_window;
  size_t m_windowStart = 0;     // the selected index of m_window.front()
  size_t m_directoryIndex = 0;  // of the next central header the second walk reads
  std::string m_cursorError;
  std::optional<TargetFolder> m_target;
  EntryDecoder m_decoder;
  std::optional<DecodeAhead> m_ahead;
  // An entry decoded whole before it went the ordinary way: decodeWith
  // hands it on instead of decoding it again.
  std::optional<DecodedAhead> m_decodedWhole;
  size_t m_decodedWholeIndex = 0;
  std::deque<Placing> m_placing;
  uint64_t m_placingBytes = 0;  // decoded and not yet written
  std::shared_ptr<PlacingBatch> m_openBatch;  // being filled, not handed over yet
  std::deque<std::shared_ptr<PlacingBatch>> m_inFlight;  // handed over, not settled
  size_t m_streams = 0;  // streamed files not yet reported (but those started early)
  std::vector<EarlyCandidate> m_candidates;
  std::unordered_map<size_t, std::shared_ptr<StreamedFile>> m_early;  // by selected index
  size_t m_nextAhead = 0;     // the first entry not yet started ahead
  size_t m_currentIndex = 0;  // the entry being processed
  std::vector<std::string> m_passwords;  // known to work or given; best first
  int32_t m_succeeded = 0;
  // The archive as each streaming worker reads it (one handle each).
  std::vector<std::unique_ptr<ArchiveReader>> m_streamReaders;
  // Last, so that their threads stop before what they use goes.
  std::optional<zipformat::WorkerPool> m_placers;
  std::optional<zipformat::WorkerPool> m_streamers;
};

}  // namespace unziplib
