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
//
// Symbolic links are followed, linked folders too, unless the request
// stores links: each link is then one item of its own, whose data is its
// target. A link that cannot be followed (it leads nowhere, round in a
// loop, or back into a folder being walked) is left out and handed to the
// caller by name, never dropped without a word.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/HostFiles.h"
#include "ziplib/ZipRequest.h"

namespace ziplib {

struct SourceItem {
  std::string winPath;     // full Windows-form path
  std::string storedName;  // "/" separators; folders end in "/"
  platform::FileInfo info;  // of the link itself for a link item
  std::string linkTarget;   // a link stored as a link: its target, never empty

  bool isLink() const { return !linkTarget.empty(); }
};

// A link left out because it cannot be followed; `error` is the system's
// error number (ELOOP also for a link back into a folder being walked).
using UnfollowableLink = std::function<void(const std::string& winPath, int error)>;

class SourceScanner {
 public:
  // Files that are one of `skipPaths` (the archive itself, its temporary
  // copy) are never picked up.
  SourceScanner(const ZipRequest& request, std::vector<std::string> skipPaths,
                UnfollowableLink onUnfollowable = {});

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
  // A link found or named: stored as a link, or reported when it cannot be
  // followed. False when the caller should go on with what it leads to.
  bool handledAsLink(const std::string& winPath, const std::string& stored,
                     const platform::FileInfo& info, bool named, std::vector<SourceItem>& out);
  bool takes(const std::string& winPath, const std::string& stored, const platform::FileInfo& info,
             bool named) const;
  bool excluded(const std::string& winPath, const std::string& stored,
                const std::string& name) const;
  std::string finalName(const std::string& stored) const;

  const ZipRequest& m_request;
  std::vector<std::string> m_skipPaths;
  std::vector<platform::FileInfo> m_skipFiles;  // those that exist, by identity
  UnfollowableLink m_onUnfollowable;
  // The folders of the walk from its start down to the one being read, by
  // identity: a linked folder among them would be walked without end.
  std::vector<std::pair<uint64_t, uint64_t>> m_walkPath;
};

}  // namespace ziplib
