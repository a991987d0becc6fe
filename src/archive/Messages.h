#pragma once
// The component's message catalogue: a text for every id of MessageIds.h.
// The ids and texts are fixed; the windows and the log show them as they
// stand.

#include <optional>
#include <string>

#include "archive/MessageIds.h"

namespace archive {

// The text for id, or nullopt when the catalogue has none.
std::optional<std::string> catalogueText(int id);
// The text for id, or the fallback that names the missing id.
std::string messageText(int id);

// The catalogue text formatted with its placeholders (%s, %d, %.1d). When id
// is missing the fallback is returned unformatted.
std::string formatMessage(int id, int value);
std::string formatMessage(int id, int value1, int value2);
std::string formatMessage(int id, const std::string& value);


}  // namespace archive
