// The terminal user interface of vmkzip: it answers every box at once, with
// the answer that lets nothing happen that nobody confirmed, and shows the
// box and the answer on its stream.

#include <cstdio>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "cli/ConsoleUi.h"

namespace {

namespace mb = platform::mb;
namespace id = platform::id;

struct AnswerCase {
  const char* name;
  uint32_t style;
  int answer;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ConsoleUiAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(ConsoleUiAnswers, AnswersWithoutConsent) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  cli::ConsoleUi ui(out);
  EXPECT_EQ(ui.messageBox("Overwrite x?", "Question", GetParam().style), GetParam().answer);
  std::fclose(out);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, ConsoleUiAnswers,
    testing::Values(AnswerCase{"a_notice_is_acknowledged", mb::Ok | mb::IconInformation, id::Ok},
                    AnswerCase{"ok_cancel_is_cancelled", mb::OkCancel, id::Cancel},
                    AnswerCase{"a_yes_no_question_is_answered_no", mb::YesNo | mb::IconQuestion,
                               id::No},
                    AnswerCase{"yes_no_cancel_is_cancelled", mb::YesNoCancel | mb::DefButton2,
                               id::Cancel},
                    AnswerCase{"retry_cancel_is_cancelled_not_retried", mb::RetryCancel,
                               id::Cancel},
                    AnswerCase{"abort_retry_ignore_aborts", mb::AbortRetryIgnore, id::Abort}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

std::string readAll(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

TEST(ConsoleUi, PrintsEveryLineOfTheBoxInHostFormAndTheAnswerGiven) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  cli::ConsoleUi ui(out);
  // The component's Windows-form names are shown as host paths.
  ui.messageBox("Please insert the last disk\nof C:\\save\\set.zip", "", mb::OkCancel);
  EXPECT_EQ(readAll(out),
            "+-- vmkzip\n"
            "| Please insert the last disk\n"
            "| of /save/set.zip\n"
            "+-- [Cancel]\n");
  std::fclose(out);
}

TEST(ConsoleUi, ThePasswordDialogIsCancelled) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  cli::ConsoleUi ui(out);
  EXPECT_EQ(ui.passwordDialog("Password", "Enter the password", 80), std::nullopt);
  EXPECT_NE(readAll(out).find("| Enter the password\n+-- [Cancel]\n"), std::string::npos);
  std::fclose(out);
}

}  // namespace
