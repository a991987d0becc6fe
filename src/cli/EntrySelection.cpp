/*
 * Chooses archive entries by wildcard specs and exclusions, and notes each spec that matched
 * nothing. When exclusions apply, the choice becomes a list of entry names for the component to
 * match. The list is refused if those names would also pick up left-out entries. Also builds the
 * component-style "Nothing found" message and turns stored backslash names into slash names.
 */
#include "cli/EntrySelection.h"

#include <algorithm>
#include <unordered_set>

#include "libabi/LibraryRecords.h"
#include "zipformat/Wildcard.h"

namespace cli {

namespace {

// With folderRule, leading separators of the spec are dropped and a folder entry also matches
// without its trailing separator: spec "\docs" matches entry "docs\".
bool specMatches(std::string_view spec, const std::string& name, bool folderRule) {
  if (!folderRule) return zipformat::matchWildcard(spec, name);
  while (!spec.empty() && (spec.front() == '\\' || spec.front() == '/')) spec.remove_prefix(1);
  if (zipformat::matchWildcard(spec, name)) return true;
  const bool folder = !name.empty() && (name.back() == '\\' || name.back() == '/');
  return folder &&
         zipformat::matchWildcard(spec, std::string_view(name).substr(0, name.size() - 1));
}

}  // namespace

EntrySelection selectEntries(const archive::TZipArchiver& zip,
                             const std::vector<std::string>& specs,
                             const std::vector<std::string>& excludes, bool folderRule) {
  EntrySelection selection;
  std::vector<bool> used(specs.size(), false);
  const int count = zip.EntryCount();
  for (int i = 0; i < count; ++i) {
    const std::string name = zip.Entry(i).FileName;
    // No specs means every entry is chosen. Every spec is tried, not just the first match, so each
    // spec that matches anything is marked used.
    bool chosen = specs.empty();
    for (size_t s = 0; s < specs.size(); ++s) {
      if (specMatches(specs[s], name, folderRule)) {
        used[s] = true;
        chosen = true;
      }
    }
    if (!chosen) continue;
    const bool excluded = std::any_of(excludes.begin(), excludes.end(), [&](const std::string& x) {
      return specMatches(x, name, folderRule);
    });
    // Exclusions only drop entries already chosen; they do not change which specs count as used.
    if (!excluded) selection.indices.push_back(i);
  }
  for (size_t s = 0; s < specs.size(); ++s)
    if (!used[s]) selection.unmatched.push_back(specs[s]);
  return selection;
}

std::optional<std::vector<std::string>> specsForLibrary(const archive::TZipArchiver& zip,
                                                        const EntrySelection& selection,
                                                        const std::vector<std::string>& specs,
                                                        const std::vector<std::string>& excludes,
                                                        std::string& clash) {
  // Without exclusions the specs select exactly the chosen entries, so they pass through
  // unchanged.
  if (excludes.empty()) return specs;
  std::vector<bool> chosen(static_cast<size_t>(zip.EntryCount()), false);
  for (int i : selection.indices) chosen[static_cast<size_t>(i)] = true;
  // A name without wildcards takes only the entries of the same name.
  std::unordered_set<std::string> leftOut;
  for (size_t i = 0; i < chosen.size(); ++i)
    if (!chosen[i])
      leftOut.insert(zipformat::entryNameKey(zip.Entry(static_cast<int>(i)).FileName));
  std::vector<std::string> names;
  names.reserve(selection.indices.size());
  for (int i : selection.indices) {
    const std::string name = zip.Entry(i).FileName;
    // A chosen name whose key equals that of a left-out entry would take that entry too, so names
    // cannot express the choice.
    bool takesMore = leftOut.count(zipformat::entryNameKey(name)) > 0;
    // A name holding wildcards acts as a pattern itself; it clashes if it matches any left-out
    // entry.
    if (!takesMore && zipformat::hasWildcards(name)) {
      for (size_t k = 0; k < chosen.size() && !takesMore; ++k)
        takesMore =
            !chosen[k] && zipformat::matchWildcard(name, zip.Entry(static_cast<int>(k)).FileName);
    }
    if (takesMore) {
      // clash receives the first chosen name that cannot stand alone, and the caller gets no list.
      clash = name;
      return std::nullopt;
    }
    names.push_back(name);
  }
  return names;
}

CollectedMessage nothingFound(const std::string& spec) {
  // The component keeps the low byte of a library's code as its ErrorCode.
  return {vmklib::kErrNothingFound & 0xFF, vmklib::kErrNothingFound, "Nothing found: " + spec};
}

std::string hostEntryName(const std::string& fileName) {
  std::string name = fileName;
  // Only backslashes change: "dir\a.txt" becomes "dir/a.txt".
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace cli
