#pragma once
// The user-interface service on Qt Widgets: message boxes with the style's
// buttons and icon, the busy cursor, processing pending events and the
// password dialog.

#include <string>

#include "platform/UserInterface.h"

namespace platform {

class QtUi : public UserInterface {
 public:
  int messageBox(const std::string& text, const std::string& caption, uint32_t style) override;
  void setBusyCursor(bool busy) override;
  void processMessages() override;
  // Runs a nested event loop, so that a quit request (QCoreApplication::exit,
  // which closing the last window leads to) ends the wait with its code.
  std::optional<int> processMessagesUntil(const std::function<bool()>& done) override;
  std::optional<std::string> passwordDialog(const std::string& caption, const std::string& prompt,
                                            int maxLength) override;
  // The password dialog's button captions ("&Ok" and "&Annuler" unless set).
  void setPasswordButtonCaptions(std::string okCaption, std::string cancelCaption);

 private:
  std::string m_okCaption = "&Ok";
  std::string m_cancelCaption = "&Annuler";
};

}  // namespace platform
