#pragma once
// The user-interface service of the verbs that change or unpack archives.
// Boxes are printed like ConsoleUi's, with the answer that lets nothing
// happen that nobody confirmed; the password dialog, though, asks the
// person at the terminal when standard input is one: the prompt goes to
// /dev/tty and the entry is read there without echo. Without a terminal the
// dialog is answered like Cancel.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "cli/ConsoleUi.h"

namespace cli {

// Asks `question` on the terminal (/dev/tty) and reads one line there with
// echo; nothing when there is no terminal or its input ended.
std::optional<std::string> askOnTerminal(const std::string& question);

class TerminalUi : public ConsoleUi {
 public:
  explicit TerminalUi(std::FILE* out = stderr) : ConsoleUi(out), m_out(out) {}

  // An entry longer than maxLength bytes is refused (nullopt, with a line on
  // the terminal) rather than cut: a cut password is not the one typed.
  std::optional<std::string> passwordDialog(const std::string& caption,
                                            const std::string& prompt,
                                            int maxLength) override;

  // The component lets the message loop run between blocks of a copy;
  // `onIdle` then gets its turn (a progress bar looking how far it is).
  void processMessages() override {
    if (onIdle) onIdle();
  }
  std::function<void()> onIdle;

 private:
  std::FILE* m_out;
};

}  // namespace cli
