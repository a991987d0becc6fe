#include "platform/ScriptedUi.h"

namespace platform {

void ScriptedUi::answerBoxes(std::initializer_list<int> answers) {
  m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

void ScriptedUi::answerPasswords(std::initializer_list<std::optional<std::string>> entries) {
  m_passwords.insert(m_passwords.end(), entries.begin(), entries.end());
}

int ScriptedUi::messageBox(const std::string& text, const std::string& caption, uint32_t style) {
  // The caption is recorded as the user would see it: an empty one shows
  // the application title.
  Box box{text, caption.empty() ? applicationTitle() : caption, style, id::None};
  const size_t index = boxes.size();
  boxes.push_back(box);
  std::optional<int> answer;
  if (onBox) answer = onBox(box);
  if (!answer) {
    if (!m_answers.empty()) {
      answer = m_answers.front();
      m_answers.pop_front();
    } else {
      answer = m_defaultAnswer;
    }
  }
  // onBox may have shown boxes of its own; index still names this one.
  boxes[index].answer = *answer;
  return *answer;
}

void ScriptedUi::setBusyCursor(bool busy) {
  if (busy) {
    ++busyDepth;
    ++busyShown;
  } else if (busyDepth > 0) {
    --busyDepth;
  }
}

void ScriptedUi::processMessages() {
  ++messagesProcessed;
  if (onProcessMessages) onProcessMessages();
}

std::optional<std::string> ScriptedUi::passwordDialog(const std::string& caption,
                                                      const std::string& prompt, int maxLength) {
  passwordPrompts.push_back(PasswordPrompt{caption, prompt, maxLength});
  if (m_passwords.empty()) return std::nullopt;
  std::optional<std::string> entry = std::move(m_passwords.front());
  m_passwords.pop_front();
  // The edit field takes at most maxLength characters (not bytes).
  if (entry && maxLength > 0) {
    int characters = 0;
    for (size_t i = 0; i < entry->size(); ++i) {
      if ((static_cast<unsigned char>((*entry)[i]) & 0xC0) == 0x80) continue;
      if (++characters > maxLength) {
        entry->resize(i);
        break;
      }
    }
  }
  return entry;
}

}  // namespace platform
