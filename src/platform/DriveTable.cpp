/*
 * Keeps the process-wide table from drive letters to host folders behind one mutex. reload starts
 * from C: on "/" and adds detected mounts on free letters. It then applies the map file line by
 * line through mapDrive, which replaces or inserts a letter and keeps m_drives sorted. A simulated
 * drive's label, capacity and unformatted flag also live in a Medium record kept per host folder
 * in m_media. insertMedium and mapDrive write that record, and showMedium copies it into the
 * drive, so a reinserted folder gets its old values back. The mutex is not recursive: public
 * methods that call other public ones do so before locking, and the private helpers expect it
 * held.
 */
#include "platform/DriveTable.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/HostFs.h"
#include "platform/WinPath.h"

namespace platform {
namespace {

Drive rootDrive() {
  Drive d;
  d.letter = 'C';
  d.hostRoot = "/";
  d.type = DriveType::Fixed;
  return d;
}

// ASCII letters only; every other byte is unchanged.
char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool validLetter(char c) { return c >= 'A' && c <= 'Z'; }

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_dir;
  return "/";
}

std::string defaultMapFile() {
  if (const char* path = std::getenv("VMK_DRIVE_MAP"); path && *path) return path;
  std::string config;
  // Only an absolute XDG_CONFIG_HOME is used; a relative one falls back to ~/.config.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    config = xdg;
  } else {
    config = homeFolder() + "/.config";
  }
  return config + "/vmk_atlas/drives.map";
}

// Whitespace-separated words; double quotes group a word with blanks
// ("/srv/my media" or LABEL="MY DISK"). '#' at the start of a word starts a
// comment.
std::vector<std::string> splitMapLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  // Trace: E: "/srv/my media" LABEL="MY DISK" #x gives the words E:, /srv/my media and LABEL=MY
  // DISK. A '#' inside a word, as in a#b, is kept. A bare "" still gives an empty word, because it
  // sets inWord.
  for (char c : line) {
    if (quoted) {
      if (c == '"') quoted = false;
      else word += c;
      continue;
    }
    if (c == '"') {
      quoted = true;
      inWord = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    if (c == '#' && !inWord) break;
    word += c;
    inWord = true;
  }
  if (inWord) words.push_back(word);
  return words;
}

// Bytes, with an optional K, M or G suffix (powers of 1024); -1 when bad.
int64_t parseCapacity(const std::string& text) {
  if (text.empty()) return -1;
  char* end = nullptr;
  // Trace: "1440K" parses as 1440 with suffix "K", giving 1474560. "12X" gives -1.
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // -1 is also the value meaning "ask the file system", so a bad CAPACITY leaves the entry
  // unsimulated.
  if (end == text.c_str() || value < 0) return -1;
  int64_t factor = 1;
  const std::string suffix = upperCase(end);
  if (suffix == "K" || suffix == "KB") factor = 1024;
  else if (suffix == "M" || suffix == "MB") factor = 1024 * 1024;
  else if (suffix == "G" || suffix == "GB") factor = int64_t{1024} * 1024 * 1024;
  else if (!suffix.empty()) return -1;
  return static_cast<int64_t>(value) * factor;
}

std::string normalizeFolder(const std::string& folder) {
  // An empty folder stays empty, which stands for a simulated drive without a medium.
  return folder.empty() ? std::string() : host::normalize(folder);
}

}  // namespace

// A function-local static is built once, on first use, and its constructor runs reload.
DriveTable& DriveTable::instance() {
  static DriveTable table;
  return table;
}

DriveTable::DriveTable() { reload(); }

void DriveTable::reload() {
  {
    std::lock_guard lock(m_mutex);
    // m_media is cleared too, so reload forgets remembered media.
    m_drives = {rootDrive()};
    m_media.clear();
    detectMounts();
  }
  // The map file is loaded after the lock is released, because mapDrive takes the lock itself. A
  // missing file is skipped without error.
  const std::string mapFile = defaultMapFile();
  struct stat st {};
  if (::stat(mapFile.c_str(), &st) == 0) loadMapFile(mapFile);
}

void DriveTable::resetToRootOnly() {
  std::lock_guard lock(m_mutex);
  m_drives = {rootDrive()};
  m_media.clear();
}

void DriveTable::detectMounts() {
  // Called with m_mutex held.
  uint32_t taken = 0;
  // A mask of the letters already used, so that detected mounts only get free letters; C: is bit
  // 2.
  for (const auto& d : m_drives) taken |= uint32_t{1} << (d.letter - 'A');
  for (auto& d : host::drivesFromMounts(host::readMounts(), taken)) m_drives.push_back(std::move(d));
  std::sort(m_drives.begin(), m_drives.end(),
            [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
}

bool DriveTable::loadMapFile(const std::string& hostPath) {
  std::ifstream in(hostPath);
  if (!in) return false;
  // The map file's own folder, for relative entries; for example, "/etc/x/drives.map" gives
  // "/etc/x/".
  const std::string mapFolder = host::normalize(hostPath.substr(0, hostPath.rfind('/') + 1));
  std::string line;
  while (std::getline(in, line)) {
    const auto words = splitMapLine(line);
    if (words.size() < 2) continue;
    const std::string& name = words[0];
    // Accepts "E", "E:" or a three-character name; a second character must be ':'.
    if (name.empty() || name.size() > 3 || (name.size() >= 2 && name[1] != ':')) continue;
    const char letter = upperLetter(name[0]);
    if (!validLetter(letter)) continue;

    // "~/" is the home folder; a relative folder is taken from the folder
    // of the map file, so a map can travel with its media folders.
    std::string folder = words[1];
    if (folder == "~" || startsWith(folder, "~/")) folder = homeFolder() + folder.substr(1);
    else if (folder.front() != '/') folder = mapFolder + "/" + folder;

    Drive drive;
    drive.letter = letter;
    drive.hostRoot = normalizeFolder(folder);
    drive.type = DriveType::Fixed;
    for (size_t k = 2; k < words.size(); ++k) {
      const std::string word = words[k];
      const std::string upper = upperCase(word);
      if (upper == "REMOVABLE") drive.type = DriveType::Removable;
      else if (upper == "FIXED") drive.type = DriveType::Fixed;
      else if (upper == "REMOTE") drive.type = DriveType::Remote;
      else if (upper == "CDROM") drive.type = DriveType::CdRom;
      else if (upper == "RAMDISK") drive.type = DriveType::RamDisk;
      else if (upper == "UNFORMATTED") drive.unformatted = true;
      else if (startsWith(upper, "LABEL=")) drive.label = word.substr(6);
      else if (startsWith(upper, "CAPACITY=")) drive.capacity = parseCapacity(word.substr(9));
      // Unknown words are ignored, so newer map files still load.
    }
    // Any entry with a capacity is simulated: its free space is computed
    // from the folder (the header promises this for removable entries; a
    // small "fixed" disk works the same way).
    drive.simulated = drive.capacity >= 0;
    // UNFORMATTED only counts for simulated entries.
    if (!drive.simulated) drive.unformatted = false;
    // mapDrive replaces an existing letter, so a later line wins over an earlier one and a map
    // entry wins over a detected mount.
    mapDrive(drive);
  }
  return true;
}

std::optional<Drive> DriveTable::find(char letter) const {
  letter = upperLetter(letter);
  std::lock_guard lock(m_mutex);
  for (const auto& d : m_drives)
    if (d.letter == letter) return d;
  return std::nullopt;
}

std::vector<Drive> DriveTable::drives() const {
  std::lock_guard lock(m_mutex);
  return m_drives;
}

uint32_t DriveTable::logicalDriveMask() const {
  std::lock_guard lock(m_mutex);
  uint32_t mask = 0;
  // For example, drives C: and E: give bits 2 and 4, which is 0x14.
  for (const auto& d : m_drives) mask |= uint32_t{1} << (d.letter - 'A');
  return mask;
}

std::optional<Drive> DriveTable::driveForHostPath(const std::string& hostPath) const {
  const std::string path = host::normalize(hostPath);
  std::lock_guard lock(m_mutex);
  const Drive* best = nullptr;
  for (const auto& d : m_drives) {
    // A drive with no medium (empty host folder) never matches.
    if (d.hostRoot.empty() || !host::isUnder(path, d.hostRoot)) continue;
    // Longest host folder wins; on a tie the lower letter.
    if (!best || d.hostRoot.size() > best->hostRoot.size()) best = &d;
  }
  if (!best) return std::nullopt;
  return *best;
}

void DriveTable::mapDrive(const Drive& drive) {
  Drive d = drive;
  d.letter = upperLetter(d.letter);
  if (!validLetter(d.letter)) return;
  d.hostRoot = normalizeFolder(d.hostRoot);
  std::lock_guard lock(m_mutex);
  // The values are recorded for the folder as well, so a later reinsertMedium of the same folder
  // restores them.
  if (d.simulated && !d.hostRoot.empty()) {
    Medium& medium = knownMedium(d.hostRoot);
    medium.label = d.label;
    medium.capacity = d.capacity;
    medium.unformatted = d.unformatted;
  }
  auto it = std::find_if(m_drives.begin(), m_drives.end(),
                         [&](const Drive& x) { return x.letter == d.letter; });
  // A replacement keeps the letter, so the order stays sorted without a new sort.
  if (it != m_drives.end()) {
    *it = d;
  } else {
    m_drives.push_back(d);
    std::sort(m_drives.begin(), m_drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
  }
}

void DriveTable::unmapDrive(char letter) {
  letter = upperLetter(letter);
  std::lock_guard lock(m_mutex);
  std::erase_if(m_drives, [&](const Drive& d) { return d.letter == letter; });
}

void DriveTable::mapSimulatedDrive(char letter, DriveType type) {
  Drive d;
  d.letter = letter;
  d.type = type;
  d.simulated = true;  // and no medium yet
  mapDrive(d);
}

DriveTable::Medium* DriveTable::mediumFor(const std::string& hostFolder) {
  for (auto& m : m_media)
    if (m.hostFolder == hostFolder) return &m;
  return nullptr;
}

DriveTable::Medium& DriveTable::knownMedium(const std::string& hostFolder) {
  if (Medium* medium = mediumFor(hostFolder)) return *medium;
  // A new medium starts with no label, capacity -1 and not unformatted.
  m_media.push_back(Medium{hostFolder, {}, -1, false});
  // This is a reference into the vector, which a later push_back would move. Each caller uses it
  // before any further insertion under the same lock.
  return m_media.back();
}

void DriveTable::showMedium(char letter, const Medium& medium) {
  for (auto& d : m_drives) {
    if (d.letter != letter) continue;
    // Showing a medium turns the letter into a simulated drive, even if it was mapped as a real
    // one.
    d.simulated = true;
    d.hostRoot = medium.hostFolder;
    d.label = medium.label;
    d.capacity = medium.capacity;
    d.unformatted = medium.unformatted;
  }
}

void DriveTable::insertMedium(char letter, const std::string& hostFolder,
                              const std::string& label, int64_t capacity, bool unformatted) {
  letter = upperLetter(letter);
  if (!validLetter(letter)) return;
  // find and mapSimulatedDrive lock for themselves, so they must run before this method takes the
  // mutex.
  if (!find(letter)) mapSimulatedDrive(letter);
  const std::string folder = normalizeFolder(hostFolder);
  std::lock_guard lock(m_mutex);
  Medium& medium = knownMedium(folder);
  medium.label = label;
  medium.capacity = capacity;
  medium.unformatted = unformatted;
  // The record is written first, so a later reinsertMedium of this folder brings back the same
  // label, capacity and flag.
  showMedium(letter, medium);
}

void DriveTable::reinsertMedium(char letter, const std::string& hostFolder) {
  letter = upperLetter(letter);
  if (!validLetter(letter)) return;
  if (!find(letter)) mapSimulatedDrive(letter);
  const std::string folder = normalizeFolder(hostFolder);
  std::lock_guard lock(m_mutex);
  // A medium never seen before comes in without a label and with the
  // capacity of the host file system.
  showMedium(letter, knownMedium(folder));
}

void DriveTable::removeMedium(char letter) {
  letter = upperLetter(letter);
  std::lock_guard lock(m_mutex);
  for (auto& d : m_drives) {
    // Only simulated drives lose their medium. The empty host folder hides the drive from
    // driveForHostPath, while the Medium record stays for reinsertion.
    if (d.letter != letter || !d.simulated) continue;
    d.hostRoot.clear();
    d.label.clear();
    d.capacity = -1;
    d.unformatted = false;
  }
}

bool DriveTable::setMediumLabel(char letter, const std::string& label) {
  letter = upperLetter(letter);
  std::lock_guard lock(m_mutex);
  for (auto& d : m_drives) {
    // A drive without a medium returns false and changes nothing.
    if (d.letter != letter || !d.simulated || d.hostRoot.empty()) continue;
    d.label = label;
    // The record is updated as well, so the new label survives taking the medium out and putting
    // it back.
    if (Medium* m = mediumFor(d.hostRoot)) m->label = label;
    return true;
  }
  return false;
}

bool DriveTable::setMediumUnformatted(char letter, bool unformatted) {
  letter = upperLetter(letter);
  std::lock_guard lock(m_mutex);
  for (auto& d : m_drives) {
    if (d.letter != letter || !d.simulated || d.hostRoot.empty()) continue;
    d.unformatted = unformatted;
    if (Medium* m = mediumFor(d.hostRoot)) m->unformatted = unformatted;
    return true;
  }
  return false;
}

}  // namespace platform
