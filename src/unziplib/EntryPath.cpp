#include "unziplib/EntryPath.h"

namespace unziplib {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool startsWithDrive(std::string_view s) {
  return s.size() >= 2 && s[1] == ':' &&
         ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// Splits on both separators; empty and "." components vanish, as they name
// no folder of their own.
std::vector<std::string> components(std::string_view s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || isSeparator(s[i])) {
      std::string_view part = s.substr(start, i - start);
      if (!part.empty() && part != ".") parts.emplace_back(part);
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

EntryPath parseEntryPath(std::string_view storedName, bool keepFolders) {
  EntryPath out;
  for (char c : storedName) {
    if (static_cast<unsigned char>(c) < 0x20) {
      out.verdict = NameVerdict::ControlChar;
      return out;
    }
  }
  if (!storedName.empty() && isSeparator(storedName.front())) {
    out.verdict = NameVerdict::Absolute;
    return out;
  }
  if (startsWithDrive(storedName)) {
    out.verdict = NameVerdict::DriveLetter;
    return out;
  }
  std::vector<std::string> parts = components(storedName);
  for (const auto& part : parts) {
    if (part == "..") {
      // Refused even when the name would come back inside ("a/../b"): such
      // names only come from tools that mean harm or are broken.
      out.verdict = NameVerdict::ParentFolder;
      return out;
    }
  }
  out.isFolder = !storedName.empty() && isSeparator(storedName.back());
  if (parts.empty()) {
    // "./" (some tools store one) names the current folder: nothing to make.
    out.verdict = out.isFolder && !storedName.empty() ? NameVerdict::Ok : NameVerdict::Empty;
    return out;
  }
  if (!out.isFolder) {
    out.name = parts.back();
    parts.pop_back();
  }
  if (keepFolders) out.folders = std::move(parts);
  out.verdict = NameVerdict::Ok;
  return out;
}

const char* verdictText(NameVerdict verdict) {
  switch (verdict) {
    case NameVerdict::Ok: return "name accepted";
    case NameVerdict::Empty: return "the name is empty";
    case NameVerdict::Absolute: return "absolute names are not extracted";
    case NameVerdict::DriveLetter: return "names with a drive letter are not extracted";
    case NameVerdict::ParentFolder: return "names with \"..\" are not extracted";
    case NameVerdict::ControlChar: return "names with control characters are not extracted";
  }
  return "the name is refused";
}

bool linkTargetStaysInside(std::string_view target, size_t linkFolderDepth) {
  if (target.empty() || isSeparator(target.front()) || startsWithDrive(target)) return false;
  for (char c : target) {
    if (c == '\0') return false;
  }
  // Walk the target from the link's folder; it may climb back up only as
  // far as the current folder itself.
  size_t depth = linkFolderDepth;
  for (const auto& part : components(target)) {
    if (part == "..") {
      if (depth == 0) return false;
      --depth;
    } else {
      ++depth;
    }
  }
  return true;
}

}  // namespace unziplib
