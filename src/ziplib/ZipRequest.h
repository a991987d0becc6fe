#pragma once
// The parameter block of one ZipLibExec call, read into plain values. Both
// record layouts are accepted: the older one (version < 151) carries its
// marker at offset 128, where the newer one holds an offset that can never
// be 7.

#include <cstdint>
#include <string>
#include <vector>

#include "libabi/LibraryRecords.h"

namespace ziplib {

struct ZipRequest {
  int32_t caller = 0;
  vmklib::CallbackFn callback = nullptr;
  bool trace = false;
  bool verbose = false;
  std::string password;
  std::vector<std::string> storeSuffixes;  // ".gif", ".png", ...
  bool encrypt = false;
  bool encryptAes = false;  // AES-256 instead of the traditional cipher
  bool hiddenFiles = false;
  bool noDirEntries = true;
  int level = 6;
  bool stripPaths = false;
  bool recurse = false;
  bool addMode = false;
  bool forceDos = false;
  bool move = false;
  bool deleteMode = false;
  bool update = false;
  bool freshen = false;
  bool latestTime = false;
  std::vector<std::string> specs;
  std::string archiveName;
  std::string tempPath;
  std::string comment;
  bool hasComment = false;
  bool archiveOnly = false;
  bool resetArchive = false;
  std::vector<std::string> excludes;
  bool storeLinks = false;  // symbolic links become link entries
};

// Throws ZipLibraryError when the block cannot be read (no archive name, a
// count out of range).
ZipRequest readZipRequest(const uint8_t* block);

}  // namespace ziplib
