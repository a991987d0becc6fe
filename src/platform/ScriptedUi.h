#pragma once
// A user-interface service for tests: records every box, cursor change,
// message-loop turn and password dialog, and answers from a script. No test
// ever blocks on a real dialog.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/UserInterface.h"

namespace platform {

class ScriptedUi : public UserInterface {
 public:
  struct Box {
    std::string text;
    std::string caption;  // as shown: an empty caption is recorded as the
                          // application title
    uint32_t style = 0;
    int answer = 0;
  };
  struct PasswordPrompt {
    std::string caption;
    std::string prompt;
    int maxLength = 0;
  };

  // Answers for the next boxes, in order. When the script is empty a box is
  // answered with defaultAnswer (OK unless changed).
  void answerBoxes(std::initializer_list<int> answers);
  void setDefaultAnswer(int answer) { m_defaultAnswer = answer; }
  // Called for each box after it is recorded and before it is answered, so a
  // test can act like the user (swap a disk) while the box is up. When it
  // returns an answer, that answer is used instead of the script.
  std::function<std::optional<int>(const Box&)> onBox;

  // Entries for the next password dialogs; nullopt stands for Cancel. With
  // the script empty the dialog is cancelled.
  void answerPasswords(std::initializer_list<std::optional<std::string>> entries);

  int messageBox(const std::string& text, const std::string& caption,
                 uint32_t style) override;
  void setBusyCursor(bool busy) override;
  void processMessages() override;
  std::optional<std::string> passwordDialog(const std::string& caption,
                                            const std::string& prompt,
                                            int maxLength) override;
  // Called on every processMessages (a window's click during work).
  std::function<void()> onProcessMessages;

  std::vector<Box> boxes;
  std::vector<PasswordPrompt> passwordPrompts;
  int busyDepth = 0;          // current nesting of the hourglass
  int busyShown = 0;          // times the hourglass was turned on
  int messagesProcessed = 0;

 private:
  std::deque<int> m_answers;
  std::deque<std::optional<std::string>> m_passwords;
  int m_defaultAnswer = id::Ok;
};

}  // namespace platform
