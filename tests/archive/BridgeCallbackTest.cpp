// The callback as a library sees it: a fake plays a script of callbacks and
// records each answer and what the component wrote back into the record.
#include <deque>
#include <stdexcept>

#include "ZipArchiverTestAccess.h"
#include "BridgeFixture.h"

namespace testzip {
namespace {

using archive::LibraryKind;
using archive::ProgressType;
using archive::TZipArchiver;

// One OnProgress event as recorded; defaulted == lets a whole sequence be compared at once.
struct Progress {
  ProgressType type;
  std::string name;
  int64_t size;
  bool operator==(const Progress&) const = default;
};

class CallbackTest : public BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    zip.OnProgress = [this](TZipArchiver&, ProgressType type, const std::string& name,
                            int64_t size) { progress.push_back({type, name, size}); };
  }
  // Plays `script` through the unzip library and returns the replies.
  const std::vector<fake::Reply>& play(std::vector<fake::Step> script,
                                       LibraryKind kind = LibraryKind::Unzip) {
    // The fake returns f.result from its exec, and the component takes it as SuccessCount.
    fake::State& f = loadFake(kind, kind == LibraryKind::Zip ? "zip160" : "unzip160");
    f.script = std::move(script);
    f.result = 1;
    if (kind == LibraryKind::Zip) {
      zip.FSpecArgs() = {"*.*"};
      execZip();
    } else {
      execUnzip();
    }
    // The replies live in the loaded fake module, so the reference holds only until TearDown
    // unloads the library.
    return f.replies;
  }

  std::vector<Progress> progress;
};

TEST_F(CallbackTest, ProgressReportsBecomeProgressEvents) {
  // Each step is action, code, value, text and an optional 64-bit value. The expected events show
  // actions 1, 2, 5, 6 and 3 becoming FileStarted, BytesDone, FileCountKnown, ByteCountKnown and
  // BatchEnded. Actions 0 and 42 raise no event. Trailing spaces and CR/LF are trimmed from names,
  // and slashes are turned.
  const auto& replies = play({
      {1, 0, 1234, "dir/a.txt  \r\n"},
      {2, 0, 65536, ""},
      {5, 0, 3, ""},
      {6, 0, -1, ""},  // sizes are unsigned on the wire
      // Sizes of 2 GiB and more: clamped in Value, whole in Value64.
      {1, 0, INT32_MAX, "big.bin", (5ull << 30) + 7},
      {6, 0, INT32_MAX, "", 1ull << 40},
      {3, 0, 0, ""},
      {0, 0, 0, "nothing"},
      {42, 0, 0, "unknown action"},
  });
  // A value of -1 read as unsigned gives 4294967295. When the 64-bit value is given it replaces
  // the clamped INT32_MAX.
  EXPECT_EQ(progress, (std::vector<Progress>{
                          {ProgressType::FileStarted, "dir\\a.txt", 1234},
                          {ProgressType::BytesDone, "", 65536},
                          {ProgressType::FileCountKnown, "", 3},
                          {ProgressType::ByteCountKnown, "", 4294967295},
                          {ProgressType::FileStarted, "big.bin", (5ll << 30) + 7},
                          {ProgressType::ByteCountKnown, "", 1ll << 40},
                          {ProgressType::BatchEnded, "", 0},
                      }));
  EXPECT_EQ(zip.ExpectedTotalSize, 1ll << 40);  // whole, not clamped like Value
  // Every step, even an unknown action, gets a reply of 0, which lets the library go on.
  ASSERT_EQ(replies.size(), 9u);
  for (const fake::Reply& r : replies) EXPECT_EQ(r.answer, 0);
  EXPECT_EQ(ui.messagesProcessed, 9);  // every callback lets the windows breathe
  EXPECT_EQ(zip.SuccessCount, 1);
}

TEST_F(CallbackTest, LibraryMessagesReachOnMessageOnlyWithSlashesTurnedAndCodesKept) {
  // Action 4 is a message; its code is the library's error code.
  play({
      {4, 0x1234, 0, "cannot open C:/x/y.txt \t\n"},
      {4, 0, 0, "just a note"},
  });
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].code, 0x1234);
  EXPECT_EQ(messages[0].text, "cannot open C:\\x\\y.txt");
  // 0x1234 keeps only its low byte in ErrorCode: 0x34.
  EXPECT_EQ(messages[0].id, 0x34);  // ErrorCode: the low byte
  EXPECT_EQ(messages[1].code, 0);
  EXPECT_EQ(messages[1].text, "just a note");
  // A message without a code leaves the last error alone.
  EXPECT_EQ(zip.ErrorCode, 0x34);
  // LibraryErrorCode keeps the full code. MessageText follows the latest message whether or not it
  // had a code.
  EXPECT_EQ(zip.LibraryErrorCode, 0x1234);
  EXPECT_EQ(zip.MessageText, "just a note");
  // Library messages go only to OnMessage; no box is shown.
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CallbackTest, TextWithoutTerminatorIsReadToTheEndOfItsFieldOnly) {
  // The text field holds 512 bytes, so an unterminated 600-byte text is read only to the field's
  // end.
  play({{4, 1, 0, std::string(600, 'm')}});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, std::string(512, 'm'));
}

TEST_F(CallbackTest, RenameChanceGivesTheHandlerTheRawNameAndAnswersWithAction8) {
  // Handler answers in order: a new name, no change, and a name too long for the field.
  std::deque<std::optional<std::string>> newNames{"new/name.txt", std::nullopt,
                                                  std::string(600, 'n')};
  std::vector<std::string> seen;
  zip.OnSetNewName = [&](TZipArchiver&, std::string& name, bool& changed) {
    seen.push_back(name);
    EXPECT_FALSE(changed);
    if (newNames.front()) {
      name = *newNames.front();
      changed = true;
    }
    newNames.pop_front();
  };
  const auto& replies = play({
      {7, 0, 0, "dir/old name.txt  "},
      {7, 0, 0, "keep/me.txt"},
      {7, 0, 0, "long.txt"},
  }, LibraryKind::Zip);
  // Unlike messages, the handler sees the name raw, with its slashes and trailing spaces kept.
  EXPECT_EQ(seen, (std::vector<std::string>{"dir/old name.txt  ", "keep/me.txt", "long.txt"}));
  ASSERT_EQ(replies.size(), 3u);
  // A changed name is answered with action 8 and the new text. An unchanged one keeps action 7 and
  // the proposed text.
  EXPECT_EQ(replies[0].action, 8);
  EXPECT_EQ(replies[0].text, "new/name.txt");
  EXPECT_EQ(replies[1].action, 7);
  EXPECT_EQ(replies[1].text, "keep/me.txt");
  EXPECT_EQ(replies[2].action, 8);
  // 600 characters are cut to 511, which leaves room for the terminator in the 512-byte field.
  EXPECT_EQ(replies[2].text, std::string(511, 'n'));

  // Without a handler the library's proposal stands.
  zip.OnSetNewName = nullptr;
  const auto& plain = play({{7, 0, 0, "a/b.txt"}}, LibraryKind::Zip);
  EXPECT_EQ(plain[0].action, 7);
  EXPECT_EQ(plain[0].text, "a/b.txt");
}

TEST_F(CallbackTest, PasswordRequestAnswers) {
  struct Case {
    const char* name;
    bool handler;
    std::string handlerPassword;
    uint32_t handlerRepeat;
    bool unattended;
    std::vector<std::optional<std::string>> dialogs;
    int32_t code;  // of the request: bit 0 = for new entries
    int32_t value; // repeat count of the request
    int32_t answerCode;
    int32_t answerValue;
    std::string answerText;
    std::vector<int> messageIds;
    size_t dialogsShown;
  };
  const std::string tooLong(300, 'L');
  // Handler repeat 20 is answered as 15. An empty handler password answers code 0 and leaves the
  // library's text. Unattended without a handler raises message 10151 when extracting and 10150
  // when adding (code bit 0). An add prompt asks twice, an extract prompt once.
  const Case cases[] = {
      {"handler answers with a repeat count of 20", true, "secret", 20, false, {}, 0, 2, 1, 15,
       "secret", {}, 0},
      {"handler answers nothing", true, "", 5, false, {}, 0, 2, 0, 0, "lib text", {}, 0},
      {"unattended without handler, extracting", false, "", 0, true, {}, 0, 2, 0, 0,
       "lib text", {10151}, 0},
      {"unattended without handler, adding", false, "", 0, true, {}, 1, 2, 0, 0, "lib text",
       {10150}, 0},
      {"extract prompt asks once", false, "", 0, false, {"typed"}, 0, 3, 1, 3, "typed", {}, 1},
      {"add prompt asks twice", false, "", 0, false, {"pw", "pw"}, 1, 3, 1, 3, "pw", {}, 2},
      {"cancelled prompt", false, "", 0, false, {std::nullopt}, 0, 3, 0, 0, "lib text", {}, 1},
      {"a long password is not cut to 80", true, tooLong, 1, false, {}, 0, 1, 1, 1,
       tooLong.substr(0, 255), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    ui.passwordPrompts.clear();
    // Each dialog answer is queued in order; std::nullopt plays a cancelled dialog.
    for (const auto& entry : c.dialogs) ui.answerPasswords({entry});
    zip.SetUnattended(c.unattended);
    std::string forFile;
    uint32_t repeatSeen = 0;
    // The handler is reset for every case, so a case without one really has none.
    zip.OnPasswordError = nullptr;
    if (c.handler) {
      zip.OnPasswordError = [&](TZipArchiver&, std::string& password, const std::string& file,
                                uint32_t& repeat) {
        EXPECT_TRUE(password.empty());
        forFile = file;
        repeatSeen = repeat;
        password = c.handlerPassword;
        repeat = c.handlerRepeat;
      };
    }
    // Action 8 is a password request; its text is the file name and its value is the repeat count.
    const auto& replies = play({{8, c.code, c.value, "lib text"}});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].code, c.answerCode);
    EXPECT_EQ(replies[0].value, c.answerValue);
    EXPECT_EQ(replies[0].text, c.answerText);
    if (c.handler) {
      EXPECT_EQ(forFile, "lib text");
      EXPECT_EQ(repeatSeen, static_cast<uint32_t>(c.value));
    }
    EXPECT_EQ(ui.passwordPrompts.size(), c.dialogsShown);
    EXPECT_EQ(messageIds(), c.messageIds);
    // The answer goes only into the reply; the component's Password stays empty.
    EXPECT_TRUE(zip.Password().empty());  // handed to the library only
  }
}

TEST_F(CallbackTest, CrcMismatchAnswers) {
  // Action 9 is a CRC mismatch: code carries the found CRC and value the expected one. Without a
  // handler the answer is 2.
  const auto& unhandled = play({{9, static_cast<int32_t>(0xDEADBEEF), 0x1234, "a.txt"}});
  EXPECT_EQ(unhandled[0].code, 2);

  std::deque<bool> decisions{false, true};
  std::vector<std::tuple<std::string, uint32_t, uint32_t>> seen;
  zip.OnCRC32Error = [&](TZipArchiver&, const std::string& file, uint32_t found,
                         uint32_t expected, bool& doExtract) {
    EXPECT_TRUE(doExtract);
    seen.emplace_back(file, found, expected);
    doExtract = decisions.front();
    decisions.pop_front();
  };
  const auto& handled = play({
      {9, static_cast<int32_t>(0xDEADBEEF), 0x1234, "d/a.txt"},
      {9, 1, 2, "b.txt"},
  });
  // doExtract arrives true. The handler's false is answered 0 and true is answered 1.
  EXPECT_EQ(handled[0].code, 0);
  EXPECT_EQ(handled[1].code, 1);
  ASSERT_EQ(seen.size(), 2u);
  // The handler gets the name with its slashes turned.
  EXPECT_EQ(seen[0], std::make_tuple(std::string("d\\a.txt"), 0xDEADBEEFu, 0x1234u));
}

TEST_F(CallbackTest, OverwriteQuestionAnswers) {
  // Without a handler the library's proposal stays as it was.
  const auto& unhandled = play({{10, 1, 0x0101, "a.txt"}});
  EXPECT_EQ(unhandled[0].value, 0x0101);

  std::vector<std::pair<bool, bool>> seen;  // IsOlder, DoOverwrite as proposed
  zip.OnExtractOverwrite = [&](TZipArchiver&, const std::string& file, bool isOlder,
                               bool& doOverwrite) {
    EXPECT_EQ(file, "d\\a.txt");
    seen.emplace_back(isOlder, doOverwrite);
    doOverwrite = !doOverwrite;
  };
  const auto& handled = play({
      {10, 3, 0x0100, "d/a.txt"},  // older; proposal "keep" (low byte 0)
      {10, 2, 0x0001, "d/a.txt"},  // not older; proposal "overwrite"
  });
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
  // The reply value is just the handler's DoOverwrite: the inverted false gives 1, the inverted
  // true gives 0.
  EXPECT_EQ(handled[0].value, 1);
  EXPECT_EQ(handled[1].value, 0);
}

TEST_F(CallbackTest, SkippedFileReachesItsHandler) {
  std::vector<std::tuple<std::string, int, int>> seen;
  zip.OnExtractSkipped = [&](TZipArchiver&, const std::string& file, uint8_t type, int error) {
    seen.emplace_back(file, type, error);
  };
  // Action 11: the low byte of value (0x06) is the skip type and code (0x7508) is the error. The
  // name is trimmed and its slashes turned.
  play({{11, 0x7508, 0x1206, "d/bad.txt "}});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_tuple(std::string("d\\bad.txt"), 6, 0x7508));
}

TEST_F(CallbackTest, CancelDuringMessagePumpingIsAnsweredAtTheNextCallback) {
  // A leftover request is cleared when the call starts, so the first callback still answers 0.
  zip.CancelRequested = true;  // left over from before: the call starts afresh
  // A cancel set while messages are pumped after the first callback is answered -1 at the second.
  // The fake stops there, so the third step is never played.
  ui.onProcessMessages = [&] {
    if (ui.messagesProcessed == 1) zip.CancelRequested = true;  // the user clicks Cancel
  };
  const auto& replies = play({{1, 0, 10, "a"}, {2, 0, 10, ""}, {2, 0, 10, ""}});
  ASSERT_EQ(replies.size(), 2u);  // the library stopped
  EXPECT_EQ(replies[0].answer, 0);
  EXPECT_EQ(replies[1].answer, -1);
  EXPECT_FALSE(zip.CancelRequested);  // cleared when the call ends
  EXPECT_EQ(zip.SuccessCount, 1);
}

// A handler that throws makes the bridge answer -1. The zip call reports id 10101 and the unzip
// call 10501, each with a single box, and SuccessCount becomes 0 whatever the library returned.
TEST_F(CallbackTest, HandlerThatThrowsStopsTheLibraryAndIsReportedAsAnAbort) {
  struct Case {
    LibraryKind kind;
    int id;
    const char* text;
  };
  const Case cases[] = {
      {LibraryKind::Zip, 10101, "Fatal Error in VMKZIP.DLL: abort exception"},
      {LibraryKind::Unzip, 10501, "Fatal Error in VMKUNZIP.DLL: abort exception"},
  };
  for (const Case& c : cases) {
    messages.clear();
    ui.boxes.clear();
    int calls = 0;
    // Throws on the second progress event; the first goes through normally.
    zip.OnProgress = [&](TZipArchiver&, ProgressType, const std::string&, int64_t) {
      if (++calls == 2) throw std::runtime_error("handler failed");
    };
    // Three steps, but only two replies: the library stops at the -1.
    const auto& replies = play({{1, 0, 1, "a"}, {1, 0, 1, "b"}, {1, 0, 1, "c"}}, c.kind);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].answer, -1);
    EXPECT_EQ(zip.SuccessCount, 0);  // the library said 1; the call failed
    EXPECT_EQ(messageIds(), std::vector<int>{c.id});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.text);
  }
}

// componentForCaller returns nullptr once a component is destroyed. A callback carrying such an id
// is answered -1 at once, and no handler of the live component runs.
TEST_F(CallbackTest, CallbackForAComponentThatIsGoneAsksToStop) {
  uint32_t goneId = 0;
  {
    TZipArchiver gone;
    goneId = archive::ZipArchiverTestAccess(gone).CallerId();
  }
  EXPECT_EQ(archive::componentForCaller(goneId), nullptr);
  EXPECT_EQ(archive::componentForCaller(archive::ZipArchiverTestAccess(zip).CallerId()), &zip);

  fake::State& f = loadFake(LibraryKind::Unzip, "unzip160");
  // Makes the fake call back with the destroyed component's id instead of the live one.
  f.callerOverride = goneId;
  f.script = {{1, 0, 1, "a"}, {1, 0, 1, "b"}};
  execUnzip();
  ASSERT_EQ(f.replies.size(), 1u);
  EXPECT_EQ(f.replies[0].answer, -1);
  EXPECT_TRUE(progress.empty());
}

}  // namespace
}  // namespace testzip
