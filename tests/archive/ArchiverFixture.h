#pragma once
// A component under test: a scripted user interface that records every box,
// a temporary folder, and the messages and notifications the component
// raised.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Scratch.h"
#include "ZipArchiverTestAccess.h"
#include "ZipBuilder.h"
#include "archive/ZipArchiver.h"
#include "platform/DriveTable.h"
#include "platform/ScriptedUi.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"

namespace testzip {

// The whole content of a host file; "" when it cannot be read.
inline std::string readFile(const std::string& hostPath) {
  std::ifstream f(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Message {
  int id;    // ErrorCode when the message was raised
  int code;  // ErrCode of OnMessage
  std::string text;
};

class ArchiverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DriveTable::instance().resetToRootOnly();
    scratch = std::make_unique<testsupport::ScratchDir>("vmk-archive-");
    hostDir = scratch->path();
    winDir = platform::hostToWindows(hostDir);
    zip.OnMessage = [this](archive::TZipArchiver& z, int code, const std::string& text) {
      messages.push_back({z.ErrorCode, code, text});
    };
    zip.OnDirUpdate = [this](archive::TZipArchiver&) { ++dirUpdates; };
  }
  void TearDown() override {
    scratch.reset();
    platform::DriveTable::instance().resetToRootOnly();
  }

  // Writes bytes into the temporary folder; returns the Windows-form name.
  std::string put(const std::string& name, const std::string& bytes) {
    writeFile(hostDir + "/" + name, bytes);
    return winDir + "\\" + name;
  }

  // The last message, for a failure report: a report must say what went
  // wrong, not crash on an empty list.
  std::string lastMessage() const {
    return messages.empty() ? std::string("(no message)") : messages.back().text;
  }

  std::vector<int> messageIds() const {
    std::vector<int> ids;
    for (const auto& m : messages) ids.push_back(m.id);
    return ids;
  }

  platform::ScriptedUi ui;
  platform::ScopedUi uiGuard{ui};
  archive::TZipArchiver zip;
  std::unique_ptr<testsupport::ScratchDir> scratch;
  std::string hostDir;
  std::string winDir;
  std::vector<Message> messages;
  int dirUpdates = 0;
};

}  // namespace testzip
