#pragma once
// Turns the file specifications of an add into the files and folders to
// put in the archive, with their stored names.
//
// A specification is a file, a folder (all its files) or a path whose last
// component holds wildcards; relative ones count from the current folder.
// With recursion the pattern applies in every subfolder. Files found by a
// pattern or in a folder are left out when hidden or system (unless asked
// for); a file named outright is what the user asked for and is kept. The
// archive-only rule and the exclusions apply to every file.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/HostFiles.h"
#include "ziplib/ZipRequest.h"

namespace ziplib {

struct SourceItem {
  std::string winPath;     // full Windows-form path
  std::string storedName;  // "/" separators; folders end in "/"
  platform::FileInfo info;
};

class SourceScanner {
 public:
  // Files that are one of `skipPaths` (the archive itself, its temporary
  // copy) are never picked up.
  SourceScanner(const ZipRequest& request, std::vector<std::string> skipPaths);

  // The items of one specification, in folder order; empty when it matched
  // nothing.
  std::vector<SourceItem> scan(const std::string& spec);

 private:
  void walk(const std::string& folder, const std::string& storedPrefix,
            const std::string& pattern, std::vector<SourceItem>& out, int depth);
  void addFile(const std::string& winPath, const std::string& stored, const platform::FileInfo& info,
               bool named, std::vector<SourceItem>& out);
  void addFolder(const std::string& winPath, const std::string& stored, const platform::FileInfo& info,
                 std::vector<SourceItem>& out);
  bool excluded(const std::string& winPath, const std::string& stored,
                const std::string& name) const;
  std::string finalName(const std::string& stored) const;

  const ZipRequest& m_request;
  std::vector<std::string> m_skipPaths;
  std::vector<platform::FileInfo> m_skipFiles;  // those that exist, by identity
};

}  // namespace ziplib
