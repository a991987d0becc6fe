/*
 * Implements the console user-interface service, which never reads input. A message box is
 * answered at once with the most cautious answer its button set allows. It is printed as a framed
 * block ending with that answer. A password prompt is printed and declined.
 */
#include "cli/ConsoleUi.h"

#include <string_view>

#include "cli/Conventions.h"

namespace cli {

namespace {

// Names the answer shown in the box's closing line; an id outside the seven known ones prints
// "none".
std::string_view answerName(int answer) {
  switch (answer) {
    case platform::id::Ok: return "OK";
    case platform::id::Cancel: return "Cancel";
    case platform::id::Abort: return "Abort";
    case platform::id::Retry: return "Retry";
    case platform::id::Ignore: return "Ignore";
    case platform::id::Yes: return "Yes";
    case platform::id::No: return "No";
    default: return "none";
  }
}

// Draws the box as a few framed lines so it stands out among other output;
// every line of a multi-line text stays inside the frame.
void printBox(std::FILE* out, std::string_view caption, std::string_view text,
              std::string_view answer) {
  std::fprintf(out, "+-- %.*s\n", static_cast<int>(caption.size()), caption.data());
  size_t start = 0;
  // Using <= makes a text ending in '\n' print a last empty line, and an empty text still prints
  // one empty framed line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    std::fprintf(out, "| %.*s\n", static_cast<int>(line.size()), line.data());
    // After the last line, start becomes size()+1, which ends the loop.
    start = end + 1;
  }
  std::fprintf(out, "+-- [%.*s]\n", static_cast<int>(answer.size()), answer.data());
  std::fflush(out);
}

}  // namespace

int ConsoleUi::unattendedAnswer(uint32_t style) {
  // Only the button bits choose the answer: YesNo gives No, AbortRetryIgnore gives Abort, and an
  // unknown button set falls back to Cancel.
  switch (style & platform::mb::ButtonsMask) {
    case platform::mb::Ok: return platform::id::Ok;
    case platform::mb::OkCancel: return platform::id::Cancel;
    case platform::mb::AbortRetryIgnore: return platform::id::Abort;
    case platform::mb::YesNoCancel: return platform::id::Cancel;
    case platform::mb::YesNo: return platform::id::No;
    case platform::mb::RetryCancel: return platform::id::Cancel;
    default: return platform::id::Cancel;
  }
}

int ConsoleUi::messageBox(const std::string& text, const std::string& caption,
                          uint32_t style) {
  int answer = unattendedAnswer(style);
  // The component names files in Windows form; the terminal shows host paths.
  printBox(m_out, caption.empty() ? applicationTitle() : caption, forPerson(text),
           answerName(answer));
  return answer;
}

std::optional<std::string> ConsoleUi::passwordDialog(const std::string& caption,
                                                     const std::string& prompt, int) {
  // The prompt is shown without path conversion and the dialog is declined, so no password reaches
  // the caller.
  printBox(m_out, caption.empty() ? applicationTitle() : caption, prompt, "Cancel");
  return std::nullopt;
}

}  // namespace cli
