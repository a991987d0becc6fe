#pragma once
// Which entries of the component's directory a command line names: those
// matching any SPEC (every entry when none is given) and no exclusion,
// matched as the libraries match them (zipformat::matchWildcard). For the
// verbs that pick entries before or instead of the library: list and test
// with SPECs, extract with --exclude, --stdout or --dry-run, delete with
// --dry-run.

#include <optional>
#include <string>
#include <vector>

#include "archive/ZipArchiver.h"
#include "cli/CollectedMessage.h"

namespace cli {

struct EntrySelection {
  std::vector<int> indices;            // in directory order
  std::vector<std::string> unmatched;  // SPECs that matched no entry
};

// `folderRule`: as delete matches, a leading separator of a SPEC is
// ignored and a folder entry also matches without its trailing separator.
EntrySelection selectEntries(const archive::TZipArchiver& zip,
                             const std::vector<std::string>& specs,
                             const std::vector<std::string>& excludes, bool folderRule = false);

// The SPECs that make the library take exactly the selected entries: the
// SPECs given when nothing is excluded, else the names of the selected
// entries. Nothing when one of those names holds a wildcard that would also
// take an entry left out; `clash` then names it.
std::optional<std::vector<std::string>> specsForLibrary(const archive::TZipArchiver& zip,
                                                        const EntrySelection& selection,
                                                        const std::vector<std::string>& specs,
                                                        const std::vector<std::string>& excludes,
                                                        std::string& clash);

// The libraries' message for a SPEC that matched nothing, with their code.
CollectedMessage nothingFound(const std::string& spec);

// The stored name of an entry in host form: "/" between its folders.
std::string hostEntryName(const std::string& fileName);

}  // namespace cli
