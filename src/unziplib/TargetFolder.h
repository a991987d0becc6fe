#pragma once
// Writing below the current folder and nowhere else.
//
// Extraction is relative to the process's current folder, taken once when
// the TargetFolder is made. Every folder below it is reached component by
// component from an open descriptor without following links; a link met on
// the way is followed only when the folder it reaches still lies below the
// current folder. Files are written under a temporary name in their target
// folder and only renamed to their own name when complete, so a failed,
// cancelled or damaged entry leaves nothing behind, and an existing file is
// never touched before its replacement is whole.
//
// This is the one file of the library that speaks to the host directly: it
// needs descriptor-relative calls that the Windows-form file layer cannot
// offer without giving up the guarantee above.
//
// Archives put many files into the same folders, so the folders opened last
// stay open, and so do the folders on the way to the last one: the next
// walk starts where its path parts from that one, and a folder the run made
// is entered without a look at what it is (opening it without following a
// link still refuses anything else). The names of a folder, once read for
// a match ignoring case, are kept (with every name this run adds): a name
// the kept names do not hold is taken for free without asking the disk;
// the exclusive create of the file still finds out if someone else took it
// meanwhile. A file the run makes in a folder it made cannot meet anything
// in its way, so it too is written straight to its name (below).
//
// A small file decoded and checked whole in memory is written straight to
// its own name (placeNew): no bad data can reach it, and a failed write or
// a cancel removes it again. Files streamed in pieces, and every file that
// replaces another, go through a temporary name as above.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace unziplib {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      m_fd = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  int release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void reset();

 private:
  int m_fd = -1;
};

// Writes all of `bytes`; false on a short or failed write (errno says why).
bool writeFully(int fd, const uint8_t* bytes, size_t count);

enum class TargetStatus {
  Ok,
  LeadsOut,    // a link on the way, or the one to replace, leads outside
  NotAFolder,  // a file stands where a folder is needed
  IsAFolder,   // a folder stands where the file is to go
  Failed,      // the system refused; see the error number
  Unsettled,   // a name on the way is being placed (openFolder's settledOnly)
};

// What already stands under a name in a target folder.
struct ExistingName {
  enum class Kind { None, File, Folder, Link, Other } kind = Kind::None;
  std::string name;        // spelling on disk, which may differ in case
  std::time_t modified = 0;
  bool leadsOut = false;   // a link whose target is outside or missing
};

// The names of a folder by their upper-case form, read when first needed
// and kept in step with every name this run places there while the folder
// is in use.
struct NameIndex {
  bool read = false;
  std::unordered_map<std::string, std::string> namesByUpper;

  void added(const std::string& name);
};

// An open folder and its names.
struct FolderState {
  FolderState(UniqueFd folderFd, std::shared_ptr<NameIndex> folderNames, std::string folderIdentity)
      : fd(std::move(folderFd)), names(std::move(folderNames)), identity(std::move(folderIdentity)) {}
  UniqueFd fd;
  std::shared_ptr<NameIndex> names;
  std::string identity;  // device and inode, the key of its names
};

// A folder below the current folder, open for the calls below.
class OutputFolder {
 public:
  explicit OutputFolder(std::shared_ptr<FolderState> state) : m_state(std::move(state)) {}
  int fd() const { return m_state->fd.get(); }
  FolderState& state() const { return *m_state; }
  const std::shared_ptr<FolderState>& shared() const { return m_state; }

 private:
  std::shared_ptr<FolderState> m_state;
};

// What placeNew() did.
struct PlacedFile {
  int error = 0;         // 0, or the errno value of the step that failed
  size_t written = 0;    // bytes written in whole pieces before a failure
  bool nameTaken = false;  // the name existed after all (EEXIST on create)
};

// A file being written under a temporary name; removed unless committed.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool isOpen() const { return m_fd.valid(); }
  // False on a short or failed write (a full disk); errno is kept.
  bool write(const uint8_t* bytes, size_t count);
  // Sets the modification time (and, given `exactMode`, the permission
  // bits as they are, past the umask), closes and renames the file to
  // `finalName`, replacing what stands there. 0 on success, else an errno
  // value.
  int commit(const std::string& finalName, const struct timespec& modified,
             std::optional<mode_t> exactMode = std::nullopt);
  // Removes the temporary file (also done by the destructor).
  void discard();

 private:
  friend class TargetFolder;
  std::shared_ptr<FolderState> m_folder;
  int m_folderFd = -1;
  std::string m_tempName;
  UniqueFd m_fd;
  bool m_committed = false;
};

class TargetFolder {
 public:
  TargetFolder();
  // False when the current folder cannot be opened; errorNumber() says why.
  bool isOpen() const { return m_root.valid(); }
  int errorNumber() const { return m_error; }

  // Opens the folder the components name, creating missing ones when
  // `create` is set. The components are already checked (no "..").
  // `settledOnly`: the walk gives up (Unsettled) at a name kept as placed
  // that is not on the disk yet, a file being written ahead whose turn has
  // not come: what stands there is known only once it is written.
  TargetStatus openFolder(const std::vector<std::string>& folders, bool create,
                          std::optional<OutputFolder>& out, int& error, bool settledOnly = false);

  // The folder the components name when it is among those open already;
  // nothing is created or looked up on the disk.
  std::optional<OutputFolder> openedFolder(const std::vector<std::string>& folders);

  // What stands under `name` (matched ignoring case when it does not exist
  // as written).
  ExistingName lookup(const OutputFolder& folder, const std::string& name) const;
  // Whether the kept names of `folder` say that `name` is free in any case,
  // without asking the disk; false when its names were not read yet.
  bool knownFree(const OutputFolder& folder, const std::string& name) const;
  // Counts `name` among the folder's names before the file exists (it is
  // being placed); a name whose file never comes counts as a stale one.
  void reserve(const OutputFolder& folder, const std::string& name) const;

  // The permission bits to set on a created file past the umask, when the
  // umask would change `exactMode` or it cannot be known; nullopt when
  // creating the file with `exactMode` gives those bits already.
  std::optional<mode_t> modeToSet(mode_t exactMode) const;

  // Creates `name` in `folder` (it must not exist: nothing is replaced)
  // with the permission bits `mode` (the umask applies), writes `bytes` in
  // pieces of `piece` bytes, sets the modification time and, given
  // `exactMode`, the bits past the umask, and closes it. On a failure the
  // file is removed again. Touches nothing of the TargetFolder, so that
  // worker threads may place files while the run goes on.
  static PlacedFile placeNew(const OutputFolder& folder, const std::string& name, mode_t mode,
                             const uint8_t* bytes, size_t count, size_t piece,
                             const struct timespec& modified, std::optional<mode_t> exactMode);
  // Removes a file placeNew() made (a cancel came before it was reported).
  static void unplace(const OutputFolder& folder, const std::string& name);

  // A new, empty file with a temporary name in `folder`, created with the
  // permission bits `mode` (the process's umask applies). Touches nothing
  // of the TargetFolder: a worker may write a file while the run goes on
  // (its commit is made in turn on the calling thread).
  static PendingFile createPending(const OutputFolder& folder, mode_t mode, int& error);

  // Whether the current folder holds nothing (yet): then every name the
  // run places is a new one.
  bool holdsNothing() const;
  // A file without a name in the current folder, for bytes written before
  // their folder is known: nothing of it stays if it is never adopted.
  // Invalid when the file system cannot make one (error says why).
  UniqueFd createUnnamed(mode_t mode, int& error) const;
  // Gives `unnamed` a temporary name in `folder`, as createPending() would
  // have made it; on success `unnamed` is taken. EXDEV when the folder lies
  // on another file system.
  static PendingFile adopt(const OutputFolder& folder, UniqueFd& unnamed, int& error);

  // Places a symbolic link `name` -> `target` in `folder`. A link that
  // resolves outside the current folder is removed again (LeadsOut).
  TargetStatus placeLink(const OutputFolder& folder, const std::string& name,
                         const std::string& target, int& error) const;

 private:
  // Tries fresh temporary names in `folder` with `place` (a descriptor, or
  // -1 with errno set) until one is made or a failure is other than the
  // name being taken.
  static PendingFile underTemporaryName(const OutputFolder& folder, int& error,
                                        const std::function<int(const std::string&)>& place);
  // Whether an open descriptor's real place lies below the current folder.
  bool isInside(int fd) const;
  bool pathIsInside(const std::string& realPath) const;

  static constexpr size_t kRecentFolders = 16;
  static constexpr size_t kKeptNameIndexes = 64;

  UniqueFd m_root;
  std::string m_rootPath;  // real path of the current folder
  int m_error = 0;
  std::optional<mode_t> m_umask;  // nullopt when it cannot be read
  std::shared_ptr<NameIndex> namesOf(const std::string& identity);
  void forgetNamesOf(std::shared_ptr<FolderState> state);
  static std::string keyOf(const std::vector<std::string>& folders);
  // Opens the folder `name` below `parent`: one just `made`, or what
  // stands there (`known` when it was looked at already), following a link
  // only to a folder inside. Ok with `next` set, or why not.
  TargetStatus enter(const FolderState& parent, const std::string& name, bool made,
                     const struct stat* known, std::shared_ptr<FolderState>& next, int& error);

  // Folders opened last, by their components joined with "/".
  std::deque<std::pair<std::string, std::shared_ptr<FolderState>>> m_recent;
  // The folders from the current folder down to the one opened last, each
  // by its component: a walk to the next folder starts where its path
  // parts from this one, as a walk through a tree would.
  std::shared_ptr<FolderState> m_rootState;
  std::vector<std::pair<std::string, std::shared_ptr<FolderState>>> m_chain;
  // The names of every folder looked into, by device and inode.
  std::unordered_map<std::string, std::shared_ptr<NameIndex>> m_names;
};

}  // namespace unziplib
