#pragma once
// The listing as one JSON object, for scripts and checks.

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive/ZipArchiver.h"
#include "cli/CollectedMessage.h"

namespace cli {

// Key order is kept as written so that the output reads in a stable order.
// `only`: the indices of the entries to give, in order; every entry when
// null. "entry_count" is the archive's count either way.
nlohmann::ordered_json listingToJson(const archive::TZipArchiver& zip,
                                     const std::vector<CollectedMessage>& messages,
                                     const std::vector<int>* only = nullptr);

// Names and comments come from the archive and may hold bytes that are not
// UTF-8; they are written as U+FFFD instead of failing the whole output.
std::string dumpJson(const nlohmann::ordered_json& value);

}  // namespace cli
