/*
 * Implements ClassRegistry by loading a REGEDIT4 text file into a flat vector of Key records named
 * by their path below the root. Every change edits that vector, then calls save, which rewrites
 * the whole file through a temporary file and a rename. When saving fails, the method puts back
 * the vector it had before, so memory and file stay the same. Lines before the first class key,
 * and keys of other roots with all their lines, are gathered into one key with an empty path,
 * which save writes at the top. The constructor reads nothing, so open must run before any change,
 * or the first save writes only what was added since.
 */
#include "platform/ClassRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/HostFs.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"

namespace platform {
namespace {

constexpr std::string_view kRoot = "HKEY_CLASSES_ROOT";
constexpr std::string_view kHeader = "REGEDIT4";

// An empty variable counts as unset, so it also gets the fallback.
std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// Key names compare without case; the separators may come doubled or
// trailing from callers that glue names together.
std::string canonicalKey(std::string_view key) {
  // Forward slashes become backslashes, and repeated, leading and trailing separators are dropped:
  // "/Foo//Bar\" becomes "Foo\Bar".
  std::string out;
  for (char c : key) {
    if (c == '/') c = '\\';
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

bool sameKey(std::string_view a, std::string_view b) { return sameTextIgnoringCase(a, b); }

// The separator check right after the prefix stops "Foo" from counting as the parent of "FooBar".
// Canonical paths never start with a backslash, so nothing counts as below an empty parent.
bool isBelow(std::string_view key, std::string_view parent) {
  return key.size() > parent.size() && key[parent.size()] == '\\' &&
         sameKey(key.substr(0, parent.size()), parent);
}

// Puts a backslash before each backslash and quote; parseDefaultValue undoes this, so a value
// survives a save and reload unchanged.
std::string escapeValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The value of a line @="...", nullopt when the line is not one.
std::optional<std::string> parseDefaultValue(std::string_view line) {
  // Four characters is the shortest valid form, @="", which gives an empty value.
  if (line.size() < 4 || line.substr(0, 3) != "@=\"" || line.back() != '"') return std::nullopt;
  std::string out;
  const std::string_view body = line.substr(3, line.size() - 4);
  for (size_t i = 0; i < body.size(); ++i) {
    // An escaping backslash is skipped and the character after it is kept as it is, so the body
    // a\"b gives a"b.
    if (body[i] == '\\' && i + 1 < body.size()) ++i;
    else if (body[i] == '"') return std::nullopt;  // an unescaped quote inside
    out += body[i];
  }
  return out;
}

}  // namespace

std::string classRegistryFile() {
  // The explicit file variable takes precedence over the XDG and HOME defaults.
  if (const char* file = std::getenv("VMK_CLASS_REGISTRY"); file && *file) return file;
  return envOr("XDG_CONFIG_HOME", envOr("HOME", "/") + "/.config") + "/vmk-atlas/classes.reg";
}

ClassRegistry::ClassRegistry(std::string file) : m_file(std::move(file)) {}

bool ClassRegistry::open() {
  m_keys.clear();
  struct stat st {};
  // Any stat failure other than a missing file falls through; st stays zeroed, S_ISREG then fails,
  // and the result is access denied.
  if (::stat(m_file.c_str(), &st) != 0 && errno == ENOENT) return true;
  std::ifstream in(m_file, std::ios::binary);
  if (!in || !S_ISREG(st.st_mode)) {
    m_lastError = kErrorAccessDenied;
    return false;
  }
  std::string line;
  Key* current = nullptr;
  std::vector<std::string> preamble;  // lines before the first key, kept too
  while (std::getline(in, line)) {
    // Removes the carriage return of the CRLF line endings that save writes.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string name = line.substr(1, line.size() - 2);
      // The root is matched without case. A bare [HKEY_CLASSES_ROOT] heading gives an empty name
      // and is handled like a key of another root.
      if (sameKey(std::string_view(name).substr(0, std::min(name.size(), kRoot.size())), kRoot)) {
        name = canonicalKey(std::string_view(name).substr(kRoot.size()));
        if (!name.empty()) {
          // A heading that repeats an earlier key joins that key instead of adding a second
          // record.
          current = find(name);
          if (!current) current = &m_keys.emplace_back(Key{name, std::nullopt, {}});
          continue;
        }
      }
      current = nullptr;  // a key of another root: its lines are kept below
    }
    if (!current) {
      if (line != kHeader && !line.empty()) preamble.push_back(line);
      continue;
    }
    // A later @= line replaces an earlier one. Blank lines inside a key are dropped.
    if (auto value = parseDefaultValue(line)) current->value = std::move(*value);
    else if (!line.empty()) current->otherLines.push_back(line);
  }
  // The empty path makes this record sort first in save, and find can never return it.
  if (!preamble.empty()) m_keys.insert(m_keys.begin(), Key{"", std::nullopt, std::move(preamble)});
  return true;
}

ClassRegistry::Key* ClassRegistry::find(std::string_view key) {
  const std::string name = canonicalKey(key);
  if (name.empty()) return nullptr;
  for (auto& k : m_keys)
    if (sameKey(k.path, name)) return &k;
  return nullptr;
}

const ClassRegistry::Key* ClassRegistry::find(std::string_view key) const {
  return const_cast<ClassRegistry*>(this)->find(key);
}

bool ClassRegistry::keyExists(std::string_view key) const { return find(key) != nullptr; }

bool ClassRegistry::createKey(std::string_view key) {
  const std::string name = canonicalKey(key);
  if (name.empty()) {
    m_lastError = kErrorInvalidParameter;
    return false;
  }
  const size_t before = m_keys.size();
  // Adds each missing prefix, parents first: "A\B\C" gives "A", then "A\B", then "A\B\C".
  for (size_t end = 0; end != std::string::npos;) {
    end = name.find('\\', end + 1);
    const std::string part = name.substr(0, end);
    if (!find(part)) m_keys.push_back(Key{part, std::nullopt, {}});
  }
  if (m_keys.size() == before || save()) return true;
  // Only appended records are dropped, which brings back the vector exactly as it was.
  m_keys.resize(before);
  return false;
}

std::optional<std::string> ClassRegistry::readDefault(std::string_view key) const {
  const Key* k = find(key);
  if (!k) return std::nullopt;
  return k->value.value_or(std::string());
}

bool ClassRegistry::writeDefault(std::string_view key, const std::string& value) {
  Key* k = find(key);
  if (!k) {
    if (!createKey(key)) return false;
    // createKey may have reallocated m_keys, so the key is looked up again.
    k = find(key);
  }
  const std::optional<std::string> old = k->value;
  k->value = value;
  if (save()) return true;
  find(key)->value = old;
  return false;
}

bool ClassRegistry::deleteTree(std::string_view key) {
  const std::string name = canonicalKey(key);
  const std::vector<Key> old = m_keys;
  std::erase_if(m_keys, [&](const Key& k) {
    // The preamble record is never erased. An empty name matches no other record, so nothing is
    // removed.
    return !k.path.empty() && (sameKey(k.path, name) || isBelow(k.path, name));
  });
  if (m_keys.size() == old.size() || save()) return true;
  m_keys = old;
  return false;
}

std::vector<std::string> ClassRegistry::subKeys(std::string_view key) const {
  const std::string name = canonicalKey(key);
  std::vector<std::string> out;
  for (const auto& k : m_keys) {
    if (!isBelow(k.path, name)) continue;
    // Only children one level down are listed; deeper descendants are skipped.
    const std::string rest = k.path.substr(name.size() + 1);
    if (rest.find('\\') == std::string::npos) out.push_back(rest);
  }
  return out;
}

bool ClassRegistry::save() {
  // Parents first, so that the file reads like an export.
  std::vector<const Key*> order;
  for (const auto& k : m_keys) order.push_back(&k);
  // A parent's path is a prefix of its children's paths, so a parent sorts before them, as in
  // "foo" before "foo\bar". The stable sort keeps file order among equal names.
  std::stable_sort(order.begin(), order.end(), [](const Key* a, const Key* b) {
    return lowerCase(a->path) < lowerCase(b->path);
  });
  std::ostringstream out;
  out << kHeader << "\r\n";
  for (const Key* k : order) {
    if (k->path.empty()) {
      for (const auto& line : k->otherLines) out << line << "\r\n";
      continue;
    }
    out << "\r\n[" << kRoot << '\\' << k->path << "]\r\n";
    if (k->value) out << "@=\"" << escapeValue(*k->value) << "\"\r\n";
    for (const auto& line : k->otherLines) out << line << "\r\n";
  }

  struct stat st {};
  if (::stat(m_file.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    m_lastError = kErrorAccessDenied;
    return false;
  }
  const size_t slash = m_file.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string folder = m_file.substr(0, slash);
    // Creates each ancestor folder in turn, for example "/home", then "/home/u"; folders that
    // already exist are accepted.
    for (size_t pos = 1; pos != std::string::npos;) {
      pos = folder.find('/', pos + 1);
      const std::string part = folder.substr(0, pos);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
        m_lastError = host::errorFromErrno(errno);
        return false;
      }
    }
  }
  // A new file beside the old one replaces it whole, so a failure half way
  // never leaves a cut registry behind.
  const std::string temp = m_file + ".new";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    const std::string text = out.str();
    if (!file || !file.write(text.data(), static_cast<std::streamsize>(text.size())) ||
        !file.flush()) {
      // A failed stream may leave errno at zero, so EIO is reported in that case.
      m_lastError = host::errorFromErrno(errno ? errno : EIO);
      std::remove(temp.c_str());
      return false;
    }
  }
  if (::rename(temp.c_str(), m_file.c_str()) != 0) {
    m_lastError = host::errorFromErrno(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
