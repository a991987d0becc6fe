// The two password prompts of the component. The dialog itself is the
// user-interface service's: a modal box with a label, an edit shown as '*'
// (at most 80 characters), OK and Cancel.
#include "archive/Messages.h"
#include "archive/ZipArchiver.h"
#include "platform/UserInterface.h"

namespace archive {
namespace {

constexpr int kPasswordMaxLength = 80;

// The entry when OK was pressed with something typed, empty otherwise.
std::string askPassword(int promptId) {
  auto entry = platform::ui().passwordDialog(messageText(msg::PasswordTitle),
                                             messageText(promptId), kPasswordMaxLength);
  return entry.value_or(std::string());
}

}  // namespace

std::string TZipArchiver::PromptAddPassword() {
  if (Unattended()) {
    ReportMessage(msg::NoAddPassword);
    return {};
  }
  std::string first = askPassword(msg::PasswordPrompt);
  if (first.empty()) return {};
  std::string second = askPassword(msg::PasswordConfirm);
  if (second.empty()) return {};
  if (first != second) {
    ReportMessage(msg::PasswordMismatch);
    return {};
  }
  return first;
}

std::string TZipArchiver::PromptExtractPassword() {
  if (Unattended()) {
    ReportMessage(msg::NoExtractPassword);
    return {};
  }
  return askPassword(msg::PasswordPrompt);
}

}  // namespace archive
