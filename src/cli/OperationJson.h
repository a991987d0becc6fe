#pragma once
// The outcome of add, extract, test, delete and copy as one JSON object:
// {"operation", "archive", "success_count", "entry_count", "error_code",
//  "library_error_code", "result", "messages": [{"id", "code", "text"}]}.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CollectedMessage.h"

namespace cli {

struct OperationReport {
  std::string operation;  // "add", "extract", "test", "delete", "copy"
  std::string archive;    // Windows form, as the component was given it
  int successCount = 0;
  int entryCount = 0;
  int errorCode = 0;
  int libraryErrorCode = 0;
  std::optional<int> result;  // copy's result code; null for the other verbs
  std::vector<CollectedMessage> messages;
  // --dry-run: what the run would do, one {"name", "action"} each, in order.
  struct Planned {
    std::string name;
    std::string action;
  };
  std::optional<std::vector<Planned>> planned;
};

nlohmann::ordered_json operationToJson(const OperationReport& report);

}  // namespace cli
