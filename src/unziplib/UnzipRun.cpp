#include "unziplib/UnzipRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/File.h"
#include "unziplib/EntryAttributes.h"
#include "unziplib/MethodDecoder.h"
#include "zipformat/AesCrypto.h"
#include "zipformat/MethodNames.h"
#include "zipformat/Wildcard.h"
#include "zipformat/ZipCrypto.h"
#include "zipformat/ZipFormat.h"

namespace unziplib {
namespace {

namespace unz = vmklib::unz;

// How many entries past the current one may be read for decoding ahead.
constexpr size_t kLookAhead = 256;
// How many files may wait for their turn to be reported while they are
// written (a file streamed meanwhile is worth many of the small ones), and
// how many of their bytes may wait in memory to be written.
constexpr size_t kMaxPlacing = 1024;
constexpr uint64_t kMaxPlacingBytes = 4u << 20;
// Files too big for one piece decoded and written on workers of their own
// at once: two big files side by side still leave the small ones theirs.
constexpr size_t kMaxStreams = 2;
// The first big files of an archive are started with the run, into files
// without a name: wherever they stand, they are decoded beside the small
// ones rather than after them.
constexpr size_t kEarlyStreams = 4;
// Files, or bytes, handed to a worker at once.
constexpr size_t kBatchFiles = 32;
constexpr uint64_t kBatchBytes = 1u << 20;
// Threads writing small files: creating a file costs the kernel more than
// decoding it costs us, so the work is shared out even on two processors.
constexpr unsigned kPlacingThreads = 2;

// A link's target is a path; anything longer is not one.
constexpr uint64_t kMaxLinkTarget = 4096;
// Local headers further apart than this are read each in a small window of
// its own: another read costs less than copying the data between them.
constexpr uint64_t kSpacedHeaders = 8 * 1024;
// However generous a handler's repeat counts, an entry is asked for at most
// this many passwords.
constexpr int kMaxPasswordAsks = 15;

std::string systemError(int error) { return error ? std::strerror(error) : "unknown error"; }

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

bool matchesAny(const std::vector<std::string>& specs, const std::string& name,
                std::vector<bool>& used) {
  bool any = false;
  for (size_t i = 0; i < specs.size(); ++i) {
    if (zipformat::matchWildcard(specs[i], name)) {
      used[i] = true;
      any = true;
    }
  }
  return any;
}

}  // namespace

UnzipRun::UnzipRun(const UnzipRequest& request, Reporter& reporter)
    : m_request(request), m_reporter(reporter) {
  if (!request.password.empty()) m_passwords.push_back(request.password);
}

void UnzipRun::run() {
  platform::File file = platform::File::open(m_request.archiveName, platform::OpenMode::Read);
  if (!file.isOpen()) {
    m_reporter.message(unz::kErrArchiveOpen, "Cannot open the archive " + m_request.archiveName);
    m_reporter.batchEnded();
    return;
  }
  zipformat::FileSource source(file);
  m_source = &source;
  // The local headers are read ahead of the data being decoded: each
  // stream through the archive in order keeps a window of its own, so that
  // small entries in a row cost no read of their own.
  zipformat::FileSource headers(file);
  m_headerSource = &headers;
  std::string error;
  std::vector<bool> used(m_request.specs.size(), false);
  if (!m_cursor.open(source, m_directory, error) || !survey(used, error)) {
    m_reporter.message(unz::kErrArchiveFormat, m_request.archiveName + ": " + error);
    m_reporter.batchEnded();
    return;
  }
  if (!m_request.test) {
    m_target.emplace();
    if (!m_target->isOpen()) {
      m_reporter.message(unz::kErrWrite,
                         "Cannot open the current folder: " + systemError(m_target->errorNumber()));
      m_reporter.batchEnded();
      return;
    }
  }
  for (size_t i = 0; i < used.size(); ++i) {
    if (!used[i])
      m_reporter.message(vmklib::kErrNothingFound, "Nothing found: " + m_request.specs[i]);
  }

  m_reporter.fileCount(m_selected);
  m_reporter.byteCount(m_selectedBytes);
  m_cursor.rewind();
  m_ahead.emplace(m_request.archiveName, m_request.test);
  m_decoder.setWorkers(&m_ahead->workers());
  if (!m_request.test) m_placers.emplace(kPlacingThreads);
  // Into a folder that holds something, a big file's name may be taken,
  // and what was decoded early would be decoded again.
  if (!m_request.test && !m_request.freshen && !m_candidates.empty() && m_target->holdsNothing())
    startEarly();
  try {
    for (size_t i = 0; i < m_selected; ++i) {
      const Planned* current = planned(i);
      if (!current) {
        retireAll();
        m_reporter.message(unz::kErrArchiveFormat, m_request.archiveName + ": " + m_cursorError);
        break;
      }
      decodeAheadOf(i);
      m_currentIndex = i;
      if (!placeQuietly(*current, i)) {
        retireAll();
        m_currentIndex = i;
        if (processEntry(*current)) ++m_succeeded;
        m_decodedWhole.reset();
        m_reporter.flushBytes();
        releaseWindow(i);
      }
      m_ahead->drop(i);
      settleWritten();
      // Too much decoded and not yet written: the oldest batch is waited
      // for, not the oldest file, which may be a big one streamed.
      while (m_placingBytes > kMaxPlacingBytes && !m_inFlight.empty()) {
        m_inFlight.front()->placed.wait();
        settleWritten();
      }
      while (!m_placing.empty() &&
             (m_placing.size() > kMaxPlacing || m_placingBytes > kMaxPlacingBytes || oldestIsDone()))
        retireOldest();
    }
    retireAll();
    abandonEarly();  // those never reached
  } catch (...) {
    abandonPlacing();
    abandonEarly();
    throw;
  }
  m_reporter.batchEnded();
}

void UnzipRun::releaseWindow(size_t index) {
  while (!m_window.empty() && m_windowStart <= index) {
    m_window.pop_front();
    ++m_windowStart;
  }
}

bool UnzipRun::placeQuietly(const Planned& p, size_t index) {
  const zipformat::CentralEntry& e = p.entry;
  // A big file started early is taken here or not at all: the ordinary
  // way decodes it again.
  std::shared_ptr<StreamedFile> early;
  if (const auto it = m_early.find(index); it != m_early.end()) {
    early = std::move(it->second);
    m_early.erase(it);
  }
  struct Unused {
    std::shared_ptr<StreamedFile>& file;
    ~Unused() {
      if (file) abandonStream(*file);
    }
  } unused{early};
  // Whatever would call back before the file is written goes the ordinary
  // way: a damaged or encrypted entry, a freshen (which reports the files it
  // does not find), a folder that cannot be opened, a name that may exist.
  if (m_request.test || m_request.freshen || !p.localError.empty() || p.overlaps || e.encrypted())
    return false;
  if (isSymbolicLink(e)) return false;
  if (e.method != zipformat::kMethodStored && e.method != zipformat::kMethodDeflated &&
      !methodDecodable(e.method))
    return false;
  if (e.isDirectory()) return makeFolderQuietly(p, index);
  const EntryData data{p.local.dataOffset, e.compressedSize, e.uncompressedSize, e.method, e.crc};
  const bool whole = fitsOnePiece(data);
  // Streamed: stored and deflated entries; the others decode in the
  // ordinary way, where a bzip2 entry spreads its blocks over the workers.
  const bool streamable = e.method == zipformat::kMethodStored || e.method == zipformat::kMethodDeflated;
  if (!whole && !early && (m_streams >= kMaxStreams || !streamable)) return false;
  const EntryPath path = parseEntryPath(p.name, m_request.dirNames);
  if (path.verdict != NameVerdict::Ok) return false;
  if (path.isFolder) return makeFolderQuietly(p, index);
  std::optional<OutputFolder> folder = m_target->openedFolder(path.folders);
  if (!folder) {
    // Its folder is opened (and made) now, ahead of the reports of the
    // files before it; a failure is met again, and told, the ordinary way.
    // A name on the way that one of those files takes is left to the
    // ordinary way too, once that file is there.
    int error = 0;
    if (m_target->openFolder(path.folders, true, folder, error, true) != TargetStatus::Ok) return false;
  }
  if (!m_target->knownFree(*folder, path.name)) return false;
  if (!whole && early) {
    queueFile(index, *folder, path.name).stream = std::move(early);
    return true;
  }
  if (!whole) return streamQuietly(p, index, *folder, path.name, data);

  std::optional<DecodedAhead> decoded = m_ahead->take(index);
  if (!decoded) decoded = m_decoder.decodeOnePiece(*m_source, data);
  if (decoded->result.status != DecodeStatus::Ok) {
    m_decodedWhole = std::move(decoded);
    m_decodedWholeIndex = index;
    return false;
  }
  const Permissions permissions = permissionsOf(e, m_request.keepSetId);
  const std::optional<mode_t> exactMode =
      permissions.exact ? m_target->modeToSet(permissions.bits) : std::nullopt;
  const struct timespec modified = modificationTimeOf(e);

  if (!m_openBatch) m_openBatch = std::make_shared<PlacingBatch>();
  Placing& placing = queueFile(index, *folder, path.name);
  placing.batch = m_openBatch;
  placing.slot = m_openBatch->work.size();
  const uint64_t bytes = decoded->bytes.size();
  m_openBatch->work.push_back(
      PlaceWork{*folder, path.name, std::move(decoded->bytes), permissions.bits, modified, exactMode});
  m_openBatch->bytes += bytes;
  m_placingBytes += bytes;
  if (m_openBatch->work.size() >= kBatchFiles || m_openBatch->bytes >= kBatchBytes) handOver();
  return true;
}

bool UnzipRun::makeFolderQuietly(const Planned& p, size_t index) {
  const EntryPath path = parseEntryPath(p.name, m_request.dirNames);
  if (path.verdict != NameVerdict::Ok) return false;
  // Without stored paths a folder entry has nothing to make.
  if (m_request.dirNames) {
    std::vector<std::string> folders = path.folders;
    if (!path.isFolder) folders.push_back(path.name);
    std::optional<OutputFolder> folder;
    int error = 0;
    if (m_target->openFolder(folders, true, folder, error, true) != TargetStatus::Ok) return false;
  }
  Placing placing;
  placing.index = index;
  m_placing.push_back(std::move(placing));
  return true;
}

bool UnzipRun::streamQuietly(const Planned& p, size_t index, const OutputFolder& folder,
                             const std::string& name, const EntryData& data) {
  std::shared_ptr<StreamedFile> file =
      launchStream(data, folder, permissionsOf(p.entry, m_request.keepSetId).bits, UniqueFd());
  if (!file) return false;
  ++m_streams;
  queueFile(index, folder, name).stream = std::move(file);
  return true;
}

UnzipRun::Placing& UnzipRun::queueFile(size_t index, const OutputFolder& folder, const std::string& name) {
  // Later entries of the same name must find this one.
  m_target->reserve(folder, name);
  Placing& placing = m_placing.emplace_back();
  placing.index = index;
  placing.folder = folder;
  placing.fileName = name;
  return placing;
}

std::shared_ptr<UnzipRun::StreamedFile> UnzipRun::launchStream(const EntryData& data,
                                                               std::optional<OutputFolder> folder,
                                                               mode_t mode, UniqueFd unnamed) {
  ArchiveReader* reader = nullptr;
  for (auto& r : m_streamReaders) {
    if (!r->busy) reader = r.get();
  }
  if (!reader) {
    platform::File archive = platform::File::open(m_request.archiveName, platform::OpenMode::Read);
    if (!archive.isOpen()) return nullptr;
    m_streamReaders.push_back(std::make_unique<ArchiveReader>(std::move(archive)));
    reader = m_streamReaders.back().get();
  }
  if (!m_streamers) m_streamers.emplace(kMaxStreams);
  auto file = std::make_shared<StreamedFile>();
  file->reader = reader;
  reader->busy = true;
  file->early = !folder;
  const int unnamedFd = unnamed.get();
  file->unnamed = std::move(unnamed);
  auto work = [shared = file, folder = std::move(folder), data, mode, unnamedFd,
               source = &reader->source]() mutable {
    // The work lives on beside its result, which the file holds: it lets
    // the file go as it ends.
    const std::shared_ptr<StreamedFile> file = std::move(shared);
    DecodeResult result{DecodeStatus::WriteFailed, 0, {}};
    int error = 0;
    PendingFile pending;
    try {
      if (folder) pending = TargetFolder::createPending(*folder, mode, error);
      if (!folder || pending.isOpen()) {
        // Nobody hears this one: the run reports the pieces in turn.
        Reporter unheard(nullptr, 0);
        EntryDecoder decoder;
        size_t unannounced = 0;
        const EntryDecoder::Sink sink = [&](const uint8_t* bytes, size_t count) {
          if (file->stop.load(std::memory_order_relaxed)) return false;
          if (!(folder ? pending.write(bytes, count) : writeFully(unnamedFd, bytes, count))) {
            error = errno;
            return false;
          }
          {
            std::lock_guard lock(file->mutex);
            file->steps.push_back(static_cast<uint32_t>(count));
          }
          // The run is woken once a megabyte or so, not at every piece.
          if (++unannounced >= 16) {
            unannounced = 0;
            file->progressed.notify_one();
          }
          return true;
        };
        result = decoder.decode(*source, data, nullptr, sink, unheard);
      }
    } catch (...) {
      result = DecodeResult{DecodeStatus::WriteFailed, 0, {}};
      error = ENOMEM;
    }
    {
      std::lock_guard lock(file->mutex);
      file->result = std::move(result);
      file->writeError = error;
      file->pending = std::move(pending);
      file->finished = true;
    }
    file->progressed.notify_one();
  };
  file->worker = m_streamers->run(std::move(work)).share();
  return file;
}

void UnzipRun::startEarly() {
  for (const EarlyCandidate& c : m_candidates) {
    if (m_overlapping.count(c.directory) != 0) continue;
    zipformat::LocalHeader local;
    std::string error;
    if (!zipformat::readLocalHeader(*m_source, c.entry, m_directory.centralOffset, local, error)) continue;
    const EntryData data{local.dataOffset, c.entry.compressedSize, c.entry.uncompressedSize, c.entry.method,
                         c.entry.crc};
    int failure = 0;
    UniqueFd unnamed = m_target->createUnnamed(permissionsOf(c.entry, m_request.keepSetId).bits, failure);
    if (!unnamed.valid()) break;  // the file system makes none: they stream in turn
    std::shared_ptr<StreamedFile> file = launchStream(data, std::nullopt, 0, std::move(unnamed));
    if (file) m_early.emplace(c.index, std::move(file));
  }
  m_candidates.clear();
  m_candidates.shrink_to_fit();
}

void UnzipRun::abandonEarly() noexcept {
  for (auto& [index, file] : m_early) abandonStream(*file);
  m_early.clear();
}

void UnzipRun::retireStreamed(const Planned& p, const Placing& placing, StreamedFile& file) {
  // A cancel while its progress is told stops the worker and removes the
  // file.
  struct Abandon {
    StreamedFile& file;
    bool armed = true;
    ~Abandon() {
      if (armed) abandonStream(file);
    }
  } abandon{file};
  m_reporter.fileStarted(p.name, p.entry.uncompressedSize);
  size_t told = 0;
  for (;;) {
    std::vector<uint32_t> fresh;
    bool finished = false;
    {
      std::unique_lock lock(file.mutex);
      file.progressed.wait(lock, [&] { return file.finished || file.steps.size() >= told + 16; });
      fresh.assign(file.steps.begin() + static_cast<std::ptrdiff_t>(told), file.steps.end());
      finished = file.finished;
    }
    told += fresh.size();
    for (uint32_t step : fresh) m_reporter.bytesDone(step);
    if (finished) break;
  }
  file.worker.get();
  file.worker = {};
  abandon.armed = false;
  if (file.reader) file.reader->busy = false;
  if (!file.early) --m_streams;

  const DecodeResult& result = file.result;
  bool keep = result.status == DecodeStatus::Ok;
  if (result.status == DecodeStatus::CrcMismatch) {
    keep = m_reporter.askKeepAfterCrcError(p.name, result.crc, p.entry.crc);
  }
  if (!keep) {
    file.pending.discard();
    file.unnamed.reset();
    failDecode(p, result, false, file.writeError);
    return;
  }
  const Permissions permissions = permissionsOf(p.entry, m_request.keepSetId);
  if (file.unnamed.valid()) {
    // Written before its folder was known: named there now, or copied
    // there when it cannot be named there (the folder lies on another file
    // system, or there is no /proc to name it through).
    int error = 0;
    file.pending = TargetFolder::adopt(*placing.folder, file.unnamed, error);
    if (!file.pending.isOpen()) {
      file.pending = TargetFolder::createPending(*placing.folder, permissions.bits, error);
      std::vector<uint8_t> buffer(kDecodePiece);
      for (off_t at = 0; file.pending.isOpen();) {
        const ssize_t n = ::pread(file.unnamed.get(), buffer.data(), buffer.size(), at);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || !file.pending.write(buffer.data(), static_cast<size_t>(n))) {
          error = errno;
          file.pending.discard();
          break;
        }
        at += n;
      }
    }
    file.unnamed.reset();
    if (!file.pending.isOpen()) {
      fail(p, unz::kErrWrite, unz::kSkipWriteFailed, "cannot be written: " + systemError(error));
      return;
    }
  }
  const int commitError =
      file.pending.commit(placing.fileName, modificationTimeOf(p.entry),
                          permissions.exact ? m_target->modeToSet(permissions.bits) : std::nullopt);
  if (commitError != 0) {
    fail(p, unz::kErrWrite, unz::kSkipWriteFailed, "cannot be written: " + systemError(commitError));
    return;
  }
  ++m_succeeded;
}

void UnzipRun::abandonStream(StreamedFile& file) noexcept {
  file.stop.store(true);
  try {
    if (file.worker.valid()) file.worker.get();
  } catch (...) {
    // Work that never ran wrote nothing.
  }
  file.worker = {};
  file.pending.discard();
  file.unnamed.reset();
  if (file.reader) file.reader->busy = false;
}

void UnzipRun::settle(PlacingBatch& batch) {
  if (batch.settled) return;
  batch.settled = true;
  m_placingBytes -= batch.bytes;
}

void UnzipRun::settleWritten() {
  while (!m_inFlight.empty() &&
         (m_inFlight.front()->settled ||
          m_inFlight.front()->placed.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
    settle(*m_inFlight.front());
    m_inFlight.pop_front();
  }
}

bool UnzipRun::oldestIsDone() const {
  const Placing& oldest = m_placing.front();
  if (!oldest.batch && !oldest.stream) return true;
  if (oldest.stream) {
    std::lock_guard lock(oldest.stream->mutex);
    return oldest.stream->finished;
  }
  return oldest.batch->placed.valid() &&
         oldest.batch->placed.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void UnzipRun::handOver(bool waitingForIt) {
  if (!m_openBatch) return;
  auto work = [work = std::move(m_openBatch->work)]() mutable {
    // The bytes go once written: the work itself lives on beside its
    // result until every file of the batch is reported.
    const std::vector<PlaceWork> batch = std::move(work);
    std::vector<PlacedFile> placed;
    placed.reserve(batch.size());
    for (const PlaceWork& w : batch) {
      placed.push_back(TargetFolder::placeNew(w.folder, w.fileName, w.mode, w.bytes.data(), w.bytes.size(),
                                              kDecodePiece, w.modified, w.exactMode));
    }
    return placed;
  };
  if (m_placers && !waitingForIt) {
    m_openBatch->placed = m_placers->run(std::move(work)).share();
    m_inFlight.push_back(m_openBatch);
  } else {
    std::promise<std::vector<PlacedFile>> now;
    now.set_value(work());
    m_openBatch->placed = now.get_future().share();
  }
  m_openBatch.reset();
}

void UnzipRun::retireOldest() {
  // A batch still open is waited for at once: an archive of one file per
  // folder takes the ordinary way at almost every entry, and a hand-over to
  // a worker per file cost more than the writing itself.
  if (m_placing.front().batch && m_placing.front().batch == m_openBatch) handOver(true);
  Placing placing = std::move(m_placing.front());
  m_placing.pop_front();
  const Planned& p = *planned(placing.index);
  if (!placing.stream && !placing.batch) {  // a folder, made already
    m_reporter.fileStarted(p.name, p.entry.uncompressedSize);
    ++m_succeeded;
    m_reporter.flushBytes();
    releaseWindow(placing.index);
    return;
  }
  if (placing.stream) {
    m_currentIndex = placing.index;
    retireStreamed(p, placing, *placing.stream);
    m_reporter.flushBytes();
    releaseWindow(placing.index);
    return;
  }
  const PlacedFile placed = placing.batch->placed.get()[placing.slot];
  settle(*placing.batch);
  if (placed.nameTaken) {
    // Someone else made the name meanwhile: it is judged as any name in
    // the way, the ordinary way (the entry is decoded again).
    m_currentIndex = placing.index;
    if (processEntry(p)) ++m_succeeded;
  } else {
    // Until it is reported whole, a cancel takes the file away again.
    struct Undo {
      const Placing& placing;
      bool armed;
      ~Undo() {
        if (armed) TargetFolder::unplace(*placing.folder, placing.fileName);
      }
    } undo{placing, placed.error == 0};
    m_reporter.fileStarted(p.name, p.entry.uncompressedSize);
    for (uint64_t at = 0; at < placed.written; at += kDecodePiece)
      m_reporter.bytesDone(std::min<uint64_t>(kDecodePiece, placed.written - at));
    if (placed.error != 0) {
      fail(p, unz::kErrWrite, unz::kSkipWriteFailed, "cannot be written: " + systemError(placed.error));
    } else {
      ++m_succeeded;
    }
    m_reporter.flushBytes();
    undo.armed = false;
  }
  releaseWindow(placing.index);
}

void UnzipRun::retireAll() {
  while (!m_placing.empty()) retireOldest();
}

void UnzipRun::abandonPlacing() noexcept {
  m_openBatch.reset();  // nothing of it was written
  for (Placing& placing : m_placing) {
    if (placing.stream) {
      abandonStream(*placing.stream);
      continue;
    }
    if (!placing.batch || !placing.batch->placed.valid()) continue;
    try {
      const PlacedFile placed = placing.batch->placed.get()[placing.slot];
      if (placed.error == 0 && !placed.nameTaken) TargetFolder::unplace(*placing.folder, placing.fileName);
    } catch (...) {
      // A file whose work never ran was never made.
    }
  }
  m_placing.clear();
  m_placingBytes = 0;
  m_inFlight.clear();
}

bool UnzipRun::selected(const std::string& name, std::vector<bool>* used) const {
  if (m_request.specs.empty()) return true;
  std::vector<bool> ignored;
  if (!used) ignored.assign(m_request.specs.size(), false);
  return matchesAny(m_request.specs, name, used ? *used : ignored);
}

// The first walk through the directory: it checks every central header,
// counts what is selected and finds the entries whose bytes are not their
// own. Nothing is kept per entry but the few that overlap, so that an
// archive of millions of entries costs no more memory than one of ten; the
// second walk (planned()) reads each entry again as its turn comes.
bool UnzipRun::survey(std::vector<bool>& used, std::string& error) {
  uint64_t lastBegin = 0;
  bool inOrder = true;
  uint64_t reach = 0;
  size_t reachOwner = SIZE_MAX;
  zipformat::CentralEntry e;
  for (size_t d = 0; d < m_cursor.count(); ++d) {
    if (!m_cursor.next(e, error)) return false;
    if (selected(entryNameOf(e), &used)) {
      ++m_selected;
      m_selectedBytes += e.uncompressedSize;
      if (m_candidates.size() < kEarlyStreams && !e.encrypted() && !e.isDirectory() && !isSymbolicLink(e) &&
          (e.method == zipformat::kMethodStored || e.method == zipformat::kMethodDeflated) &&
          !fitsOnePiece(EntryData{0, e.compressedSize, e.uncompressedSize, e.method, e.crc}))
        m_candidates.push_back({m_selected - 1, d, e});
    }
    uint64_t begin = 0, end = 0;
    if (!inOrder || !spanOf(e, begin, end)) continue;
    if (begin < lastBegin) {
      inOrder = false;  // settled by sorting below
      continue;
    }
    lastBegin = begin;
    if (reachOwner != SIZE_MAX && begin < reach) {
      m_overlapping.insert(d);
      m_overlapping.insert(reachOwner);
    }
    if (reachOwner == SIZE_MAX || end > reach) {
      reach = end;
      reachOwner = d;
    }
  }
  if (!inOrder) return overlapsBySorting(error);
  return true;
}

bool UnzipRun::readHeaderAhead(const zipformat::CentralEntry& e, zipformat::LocalHeader& local,
                               std::string& error) {
  // Headers far apart are read on their own: a full window would read the
  // data between them, which is read again when it is decoded.
  const uint64_t at = e.localHeaderOffset;
  const uint64_t gap = at > m_lastHeaderOffset ? at - m_lastHeaderOffset : m_lastHeaderOffset - at;
  m_headerSource->setWindowLength(gap > kSpacedHeaders ? zipformat::FileSource::kMinWindow
                                                       : zipformat::FileSource::kWindow);
  m_lastHeaderOffset = at;
  return zipformat::readLocalHeader(*m_headerSource, e, m_directory.centralOffset, local, error);
}

bool UnzipRun::spanOf(const zipformat::CentralEntry& e, uint64_t& begin, uint64_t& end) {
  zipformat::LocalHeader local;
  std::string error;
  if (!readHeaderAhead(e, local, error)) return false;
  const uint64_t dataEnd = local.dataOffset + e.compressedSize;
  begin = local.headerOffset;
  end = dataEnd +
        zipformat::dataDescriptorLength(*m_headerSource, e, local, dataEnd, m_directory.centralOffset);
  return true;
}

// Every entry's bytes, from its local header to the end of its data
// descriptor, must be its own. Entries that share bytes are how a few
// kilobytes of archive claim terabytes of files; all of them are refused.
// A directory out of the order of its entries' data (rare) is checked by
// sorting all of them.
bool UnzipRun::overlapsBySorting(std::string& error) {
  struct Span {
    uint64_t begin, end;
    size_t index;
  };
  std::vector<Span> spans;
  m_overlapping.clear();
  m_cursor.rewind();
  zipformat::CentralEntry e;
  for (size_t d = 0; d < m_cursor.count(); ++d) {
    if (!m_cursor.next(e, error)) return false;
    uint64_t begin = 0, end = 0;
    if (spanOf(e, begin, end)) spans.push_back({begin, end, d});
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  uint64_t reach = 0;
  size_t reachOwner = SIZE_MAX;
  for (const Span& s : spans) {
    if (reachOwner != SIZE_MAX && s.begin < reach) {
      m_overlapping.insert(s.index);
      m_overlapping.insert(reachOwner);
    }
    if (reachOwner == SIZE_MAX || s.end > reach) {
      reach = s.end;
      reachOwner = s.index;
    }
  }
  return true;
}

const UnzipRun::Planned* UnzipRun::planned(size_t index) {
  while (m_windowStart + m_window.size() <= index) {
    Planned p;
    for (;;) {
      if (m_directoryIndex >= m_cursor.count()) {
        m_cursorError = "the archive changed while it was read";
        return nullptr;
      }
      if (!m_cursor.next(p.entry, m_cursorError)) return nullptr;
      const size_t d = m_directoryIndex++;
      p.name = entryNameOf(p.entry);
      if (!selected(p.name, nullptr)) continue;
      std::string error;
      if (!readHeaderAhead(p.entry, p.local, error))
        p.localError = error;
      p.overlaps = m_overlapping.count(d) != 0;
      break;
    }
    m_window.push_back(std::move(p));
  }
  return &m_window[index - m_windowStart];
}

void UnzipRun::decodeAheadOf(size_t current) {
  m_nextAhead = std::max(m_nextAhead, current);
  // Entries too small to be worth a thread are passed over without taking
  // a place ahead: the look-ahead is bounded by count too, since each entry
  // it passes is held in the window until its turn.
  while (m_nextAhead < m_selected && m_nextAhead - current < kLookAhead && m_ahead->canStart()) {
    const Planned* p = planned(m_nextAhead);
    if (!p) return;
    const zipformat::CentralEntry& e = p->entry;
    if (p->localError.empty() && !p->overlaps && !e.encrypted())
      m_ahead->start(m_nextAhead, EntryData{p->local.dataOffset, e.compressedSize, e.uncompressedSize,
                                            e.method, e.crc});
    ++m_nextAhead;
  }
}

bool UnzipRun::processEntry(const Planned& p) {
  const zipformat::CentralEntry& e = p.entry;
  m_reporter.fileStarted(p.name, e.uncompressedSize);
  if (!p.localError.empty()) {
    fail(p, unz::kErrLocalHeader, unz::kSkipDamaged, p.localError);
    return false;
  }
  if (p.overlaps) {
    fail(p, unz::kErrOverlap, unz::kSkipOverlap, "its data overlaps another entry");
    return false;
  }
  uint16_t method = e.method;
  if (method == zipformat::kMethodAes) {
    const std::optional<zipformat::AesField> field = zipformat::findAesField(e.extra);
    if (!field) {
      fail(p, unz::kErrData, unz::kSkipDamaged, "AES-encrypted, but without a sound AES field");
      return false;
    }
    // Damage whatever the password: it is not asked for.
    if (e.compressedSize < zipformat::aesSaltSize(field->strength) + zipformat::kAesCheckSize +
                               zipformat::kAesCodeSize) {
      fail(p, unz::kErrData, unz::kSkipDamaged,
           "too short for its AES salt, password check and authentication code");
      return false;
    }
    method = field->method;
  }
  if (method != zipformat::kMethodStored && method != zipformat::kMethodDeflated &&
      !methodDecodable(method)) {
    fail(p, unz::kErrMethod, unz::kSkipMethod,
         "compression method " + std::to_string(method) + " (" + zipformat::methodName(method) +
             ") is not supported");
    return false;
  }
  if (m_request.test) return testEntry(p);

  const EntryPath path = parseEntryPath(p.name, m_request.dirNames);
  if (path.verdict != NameVerdict::Ok) {
    fail(p, unz::kErrUnsafeName, unz::kSkipUnsafeName, verdictText(path.verdict));
    return false;
  }
  if (path.isFolder || e.isDirectory()) return extractFolder(p, path);
  if (isSymbolicLink(e)) return extractLink(p, path);
  return extractFile(p, path);
}

bool UnzipRun::testEntry(const Planned& p) {
  bool passwordFailed = false;
  const DecodeResult result =
      decodeEntry(p, [] { return std::optional<EntryDecoder::Sink>(EntryDecoder::Sink{}); },
                  passwordFailed);
  if (result.status != DecodeStatus::Ok) {
    failDecode(p, result, passwordFailed, 0);
    return false;
  }
  if (m_request.verbose) m_reporter.message(unz::kInfoTested, p.name + " OK");
  return true;
}

bool UnzipRun::extractFolder(const Planned& p, const EntryPath& path) {
  // Without stored paths a folder entry has nothing to make.
  if (!m_request.dirNames) return true;
  std::vector<std::string> folders = path.folders;
  if (!path.isFolder) folders.push_back(path.name);
  std::optional<OutputFolder> folder;
  int error = 0;
  const TargetStatus status = m_target->openFolder(folders, true, folder, error);
  if (status != TargetStatus::Ok) return failFolder(p, status, error);
  return true;
}

bool UnzipRun::extractFile(const Planned& p, const EntryPath& path) {
  std::optional<OutputFolder> folder;
  int error = 0;
  // A freshen only replaces: it must not make folders for files it skips.
  const TargetStatus status = m_target->openFolder(path.folders, !m_request.freshen, folder, error);
  if (status == TargetStatus::Failed && m_request.freshen && error == ENOENT) {
    m_reporter.skipped(p.name, unz::kSkipNotPresent, 0);
    return false;
  }
  if (status != TargetStatus::Ok) return failFolder(p, status, error);

  const ExistingName existing = m_target->lookup(*folder, path.name);
  if (!mayWrite(p, existing)) return false;

  PendingFile pending;
  int writeError = 0;
  const Permissions permissions = permissionsOf(p.entry, m_request.keepSetId);
  const SinkFactory prepare = [&]() -> std::optional<EntryDecoder::Sink> {
    pending = m_target->createPending(*folder, permissions.bits, writeError);
    if (!pending.isOpen()) return std::nullopt;
    return EntryDecoder::Sink([&](const uint8_t* bytes, size_t count) {
      if (pending.write(bytes, count)) return true;
      writeError = errno;
      return false;
    });
  };
  bool passwordFailed = false;
  const DecodeResult result = decodeEntry(p, prepare, passwordFailed);
  bool keep = result.status == DecodeStatus::Ok;
  if (result.status == DecodeStatus::CrcMismatch && !p.entry.encrypted()) {
    keep = m_reporter.askKeepAfterCrcError(p.name, result.crc, p.entry.crc);
  }
  if (!keep) {
    pending.discard();
    failDecode(p, result, passwordFailed, writeError);
    return false;
  }
  const int commitError =
      pending.commit(existing.name, modificationTimeOf(p.entry),
                     permissions.exact ? m_target->modeToSet(permissions.bits) : std::nullopt);
  if (commitError != 0) {
    fail(p, unz::kErrWrite, unz::kSkipWriteFailed, "cannot be written: " + systemError(commitError));
    return false;
  }
  return true;
}

bool UnzipRun::extractLink(const Planned& p, const EntryPath& path) {
  const zipformat::CentralEntry& e = p.entry;
  if (e.uncompressedSize > kMaxLinkTarget) {
    fail(p, unz::kErrData, unz::kSkipDamaged, "a link target longer than any path");
    return false;
  }
  std::string target;
  const SinkFactory prepare = [&]() -> std::optional<EntryDecoder::Sink> {
    target.clear();
    return EntryDecoder::Sink([&](const uint8_t* bytes, size_t count) {
      target.append(reinterpret_cast<const char*>(bytes), count);
      return true;
    });
  };
  bool passwordFailed = false;
  const DecodeResult result = decodeEntry(p, prepare, passwordFailed);
  if (result.status != DecodeStatus::Ok) {
    failDecode(p, result, passwordFailed, 0);
    return false;
  }
  if (!linkTargetStaysInside(target, path.folders.size())) {
    fail(p, unz::kErrLinkOut, unz::kSkipLinkOut, "a link to \"" + target + "\" would lead outside the current folder");
    return false;
  }
  std::optional<OutputFolder> folder;
  int error = 0;
  TargetStatus status = m_target->openFolder(path.folders, !m_request.freshen, folder, error);
  if (status == TargetStatus::Failed && m_request.freshen && error == ENOENT) {
    m_reporter.skipped(p.name, unz::kSkipNotPresent, 0);
    return false;
  }
  if (status != TargetStatus::Ok) return failFolder(p, status, error);
  const ExistingName existing = m_target->lookup(*folder, path.name);
  if (!mayWrite(p, existing)) return false;
  status = m_target->placeLink(*folder, existing.name, target, error);
  if (status == TargetStatus::LeadsOut) {
    fail(p, unz::kErrLinkOut, unz::kSkipLinkOut, "a link to \"" + target + "\" would lead outside the current folder");
    return false;
  }
  if (status != TargetStatus::Ok) return failFolder(p, status, error);
  return true;
}

bool UnzipRun::mayWrite(const Planned& p, const ExistingName& existing) {
  using Kind = ExistingName::Kind;
  switch (existing.kind) {
    case Kind::None:
      if (m_request.freshen) {
        m_reporter.skipped(p.name, unz::kSkipNotPresent, 0);
        return false;
      }
      return true;
    case Kind::Folder:
      fail(p, unz::kErrInTheWay, unz::kSkipWriteFailed, "a folder of that name is in the way");
      return false;
    case Kind::Other:
      fail(p, unz::kErrInTheWay, unz::kSkipWriteFailed, "a special file of that name is in the way");
      return false;
    case Kind::Link:
      if (existing.leadsOut) {
        fail(p, unz::kErrLinkOut, unz::kSkipLinkOut,
             "an existing link of that name leads outside the current folder");
        return false;
      }
      break;
    case Kind::File: break;
  }
  const bool older = platform::dateTimeToDos(existing.modified) < p.entry.dosDateTime;
  bool write = false;
  if (m_request.update || m_request.freshen) {
    if (!older) {
      m_reporter.skipped(p.name, unz::kSkipExistingKept, 0);
      return false;
    }
    write = m_request.overwrite || m_reporter.askOverwrite(p.name, true, true);
  } else {
    write = m_request.overwrite || m_reporter.askOverwrite(p.name, older, false);
  }
  if (!write) m_reporter.skipped(p.name, unz::kSkipExistingKept, 0);
  return write;
}

std::optional<DecodeResult> UnzipRun::decodeWith(const Planned& p, const std::string* password,
                                                 const SinkFactory& prepare) {
  const zipformat::CentralEntry& e = p.entry;
  EntryData data{p.local.dataOffset, e.compressedSize, e.uncompressedSize, e.method, e.crc};
  if (!password && m_ahead) {
    std::optional<DecodedAhead> ahead;
    if (m_decodedWhole && m_decodedWholeIndex == m_currentIndex) {
      ahead = std::move(m_decodedWhole);
      m_decodedWhole.reset();
    } else {
      ahead = m_ahead->take(m_currentIndex);
    }
    if (ahead && (ahead->result.status == DecodeStatus::Ok ||
                  ahead->result.status == DecodeStatus::CrcMismatch)) {
      std::optional<EntryDecoder::Sink> sink = prepare();
      if (!sink) return DecodeResult{DecodeStatus::WriteFailed, 0, {}};
      return m_decoder.replay(*ahead, *sink, m_reporter);
    }
  }
  if (password && e.method == zipformat::kMethodAes) return decodeAes(p, *password, prepare);
  std::optional<zipformat::ZipCrypto> cipher;
  if (password) {
    std::array<uint8_t, zipformat::kCryptHeaderSize> header{};
    if (e.compressedSize < header.size()) return DecodeResult{DecodeStatus::BadData, 0, "no room for the encryption header"};
    if (!m_source->readAt(p.local.dataOffset, header.data(), header.size())) {
      return DecodeResult{DecodeStatus::Truncated, 0, {}};
    }
    cipher.emplace(*password);
    const bool descriptor = (p.local.flags & zipformat::kFlagDataDescriptor) != 0;
    const uint8_t expected = zipformat::cryptCheckByte(e.crc, p.local.dosDateTime, descriptor);
    // Nothing is decoded with a password whose check byte is wrong.
    if (cipher->decryptHeader(header) != expected) return std::nullopt;
    data.offset += header.size();
    data.compressedSize -= header.size();
  }
  std::optional<EntryDecoder::Sink> sink = prepare();
  if (!sink) return DecodeResult{DecodeStatus::WriteFailed, 0, {}};
  return m_decoder.decode(*m_source, data, cipher ? &*cipher : nullptr, *sink, m_reporter);
}

// The entry's authentication code is checked over all its encrypted bytes
// before anything is decoded: nothing of a changed entry reaches a file,
// and a change is told apart from damage the decoder would find.
std::optional<DecodeResult> UnzipRun::decodeAes(const Planned& p, const std::string& password,
                                                const SinkFactory& prepare) {
  const zipformat::CentralEntry& e = p.entry;
  const zipformat::AesField field = *zipformat::findAesField(e.extra);
  const size_t saltSize = zipformat::aesSaltSize(field.strength);
  const uint64_t overhead = saltSize + zipformat::kAesCheckSize + zipformat::kAesCodeSize;
  if (e.compressedSize < overhead) {
    return DecodeResult{DecodeStatus::BadData, 0,
                        "no room for the AES salt, password check and authentication code"};
  }
  std::vector<uint8_t> head(saltSize + zipformat::kAesCheckSize);
  if (!m_source->readAt(p.local.dataOffset, head.data(), head.size())) {
    return DecodeResult{DecodeStatus::Truncated, 0, {}};
  }
  zipformat::AesCipher cipher(password, field.strength, {head.data(), saltSize});
  if (!cipher.ok()) return DecodeResult{DecodeStatus::BadData, 0, "the AES cipher could not be set up"};
  const auto check = cipher.passwordCheck();
  // Nothing is decoded with a password whose check fails.
  if (!std::equal(check.begin(), check.end(), head.begin() + static_cast<std::ptrdiff_t>(saltSize))) {
    return std::nullopt;
  }
  EntryData data{p.local.dataOffset + head.size(), e.compressedSize - overhead, e.uncompressedSize,
                 field.method, e.crc};
  // AE-2 stores no CRC; its authentication code stands in for it.
  data.checkCrc = field.version != zipformat::kAesVersion2;

  std::vector<uint8_t> buffer(64 * 1024);
  for (uint64_t at = data.offset, left = data.compressedSize; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    if (!m_source->readAt(at, buffer.data(), n)) return DecodeResult{DecodeStatus::Truncated, 0, {}};
    cipher.authenticate({buffer.data(), n});
    at += n;
    left -= n;
  }
  std::array<uint8_t, zipformat::kAesCodeSize> stored{};
  if (!m_source->readAt(data.offset + data.compressedSize, stored.data(), stored.size())) {
    return DecodeResult{DecodeStatus::Truncated, 0, {}};
  }
  if (cipher.code() != stored) return DecodeResult{DecodeStatus::NotAuthentic, 0, {}};
  cipher.skipAuthentication();

  std::optional<EntryDecoder::Sink> sink = prepare();
  if (!sink) return DecodeResult{DecodeStatus::WriteFailed, 0, {}};
  return m_decoder.decode(*m_source, data, &cipher, *sink, m_reporter);
}

DecodeResult UnzipRun::decodeEntry(const Planned& p, const SinkFactory& prepare, bool& passwordFailed) {
  passwordFailed = false;
  if (!p.entry.encrypted()) {
    std::optional<DecodeResult> result = decodeWith(p, nullptr, prepare);
    return *result;
  }
  // A password that passes the one-byte check but decodes to damage or a
  // wrong CRC is taken for a wrong one (1 in 256 wrong passwords pass the
  // check); the next one is tried.
  auto wrongPassword = [](const DecodeResult& r) {
    return r.status == DecodeStatus::BadData || r.status == DecodeStatus::CrcMismatch;
  };
  auto promote = [this](const std::string& password) {
    m_passwords.erase(std::remove(m_passwords.begin(), m_passwords.end(), password), m_passwords.end());
    m_passwords.insert(m_passwords.begin(), password);
  };
  std::optional<DecodeResult> last;
  for (const std::string& password : std::vector<std::string>(m_passwords)) {
    std::optional<DecodeResult> result = decodeWith(p, &password, prepare);
    if (!result) continue;
    if (result->status == DecodeStatus::Ok) {
      promote(password);
      return *result;
    }
    if (!wrongPassword(*result)) return *result;
    last = result;
  }
  int repeat = m_request.passwordRequests;
  for (int asked = 0; repeat > 0 && asked < kMaxPasswordAsks; ++asked) {
    std::optional<PasswordAnswer> answer = m_reporter.askPassword(p.name, repeat);
    if (!answer) break;
    repeat = answer->repeatCount - 1;
    std::optional<DecodeResult> result = decodeWith(p, &answer->password, prepare);
    if (!result) continue;
    if (result->status == DecodeStatus::Ok) {
      promote(answer->password);
      return *result;
    }
    if (!wrongPassword(*result)) return *result;
    last = result;
  }
  passwordFailed = true;
  return last.value_or(DecodeResult{DecodeStatus::BadData, 0, {}});
}

void UnzipRun::fail(const Planned& p, int32_t code, uint8_t reason, const std::string& why) {
  m_reporter.message(code, p.name + ": " + why);
  m_reporter.skipped(p.name, reason, code);
}

void UnzipRun::failDecode(const Planned& p, const DecodeResult& result, bool passwordFailed,
                          int writeError) {
  if (passwordFailed) {
    fail(p, unz::kErrPassword, unz::kSkipPassword,
         m_passwords.empty() ? "encrypted, and no password was given"
                             : "encrypted, and no password given fits (or the data is damaged)");
    return;
  }
  switch (result.status) {
    case DecodeStatus::Ok: return;
    case DecodeStatus::CrcMismatch:
      fail(p, unz::kErrCrc, unz::kSkipDamaged,
           "CRC error (found " + hex(result.crc) + ", expected " + hex(p.entry.crc) + ")");
      return;
    case DecodeStatus::BadData:
      fail(p, unz::kErrData, unz::kSkipDamaged, result.detail);
      return;
    case DecodeStatus::Truncated:
      fail(p, unz::kErrData, unz::kSkipDamaged, "the archive ends inside its data");
      return;
    case DecodeStatus::NotAuthentic:
      fail(p, unz::kErrData, unz::kSkipDamaged,
           "its authentication code does not match: the entry was changed or is damaged");
      return;
    case DecodeStatus::WriteFailed:
      fail(p, unz::kErrWrite, unz::kSkipWriteFailed, "cannot be written: " + systemError(writeError));
      return;
  }
}

bool UnzipRun::failFolder(const Planned& p, TargetStatus status, int error) {
  switch (status) {
    case TargetStatus::Ok: return true;
    case TargetStatus::LeadsOut:
      fail(p, unz::kErrLinkOut, unz::kSkipLinkOut, "a link on its path leads outside the current folder");
      break;
    case TargetStatus::NotAFolder:
      fail(p, unz::kErrInTheWay, unz::kSkipWriteFailed, "a file stands where its folder should be");
      break;
    case TargetStatus::IsAFolder:
      fail(p, unz::kErrInTheWay, unz::kSkipWriteFailed, "a folder of that name is in the way");
      break;
    case TargetStatus::Unsettled:  // only where settled folders are asked for
    case TargetStatus::Failed:
      fail(p, unz::kErrWrite, unz::kSkipWriteFailed, "cannot be written: " + systemError(error));
      break;
  }
  return false;
}

}  // namespace unziplib
