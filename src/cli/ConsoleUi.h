#pragma once
// The user-interface service of the command-line tool. It never waits for a
// person: every box is printed to stderr with the answer it was given, and
// that answer is the one that lets nothing happen that nobody confirmed
// (OK for a plain notice, otherwise Cancel, No or Abort). The password
// dialog is answered like Cancel.

#include <cstdio>
#include <optional>
#include <string>

#include "platform/UserInterface.h"

namespace cli {

class ConsoleUi : public platform::UserInterface {
 public:
  explicit ConsoleUi(std::FILE* out = stderr) : m_out(out) {}

  int messageBox(const std::string& text, const std::string& caption,
                 uint32_t style) override;
  void setBusyCursor(bool) override {}
  void processMessages() override {}
  std::optional<std::string> passwordDialog(const std::string& caption,
                                            const std::string& prompt,
                                            int maxLength) override;
  std::string applicationTitle() const override { return "vmkzip"; }

  // The answer an unattended run gives to a box of this style.
  static int unattendedAnswer(uint32_t style);

 private:
  std::FILE* m_out;
};

}  // namespace cli
