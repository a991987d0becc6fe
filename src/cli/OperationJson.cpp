/*
 * Builds the JSON object for an OperationReport; ordered_json keeps keys in the order they are
 * inserted, so the output reads in a stable order.
 */
#include "cli/OperationJson.h"

namespace cli {

nlohmann::ordered_json operationToJson(const OperationReport& report) {
  using nlohmann::ordered_json;
  // Texts are written as the report holds them; report() has already passed them through
  // forScript.
  ordered_json messages = ordered_json::array();
  for (const CollectedMessage& m : report.messages)
    messages.push_back(ordered_json{{"id", m.id}, {"code", m.code}, {"text", m.text}});
  // "result" is always present, null when the report carries no result.
  ordered_json out{
      {"operation", report.operation},
      {"archive", report.archive},
      {"success_count", report.successCount},
      {"entry_count", report.entryCount},
      {"error_code", report.errorCode},
      {"library_error_code", report.libraryErrorCode},
      {"result", report.result ? ordered_json(*report.result) : ordered_json(nullptr)},
      {"messages", std::move(messages)},
  };
  // "planned" is added only on a dry run, last in the object; an empty plan still gives an empty
  // array.
  if (report.planned) {
    ordered_json planned = ordered_json::array();
    for (const OperationReport::Planned& p : *report.planned)
      planned.push_back(ordered_json{{"name", p.name}, {"action", p.action}});
    out["planned"] = std::move(planned);
  }
  return out;
}

}  // namespace cli
