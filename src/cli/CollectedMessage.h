#pragma once
// A message the component raised through OnMessage during one command.

#include <string>

namespace cli {

struct CollectedMessage {
  int id = 0;    // the component's ErrorCode when the message was raised
  int code = 0;  // ErrCode passed to OnMessage (0 for the component's own)
  std::string text;
};

}  // namespace cli
