#include "archive/ZipArchiver.h"

#include "archive/FormatThread.h"
#include "archive/LibraryBridge.h"
#include "archive/Messages.h"
#include "platform/Trash.h"
#include "platform/UserInterface.h"
#include "platform/Utf8.h"
#include "platform/WinPath.h"

namespace archive {

TZipArchiver::TZipArchiver(void* owner)
    : m_owner(owner), m_callerRegistration(std::make_unique<CallerRegistration>(*this)) {}

// Entries, lists and the icon are owned members; the libraries are the
// windows' to free.
TZipArchiver::~TZipArchiver() = default;

void TZipArchiver::SetZipFileName(const std::string& v) {
  m_zipFileName = v;
  List();
}

void TZipArchiver::SetPassword(const std::string& v) {
  constexpr size_t kMax = 255;
  // Cut at a character boundary: a UTF-8 sequence is never split.
  m_password = platform::utf8Prefix(v, kMax);
}

void TZipArchiver::SetDLLDirectory(const std::string& v) {
  if (v == m_dllDirectory) return;
  std::string dir = v;
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  m_dllDirectory = dir;
}

int TZipArchiver::EntryCount() const {
  return m_zipFileName.empty() ? 0 : static_cast<int>(m_entries.size());
}

void TZipArchiver::showBox(const std::string& text) {
  platform::ui().messageBox(text, std::string(), platform::mb::Ok);
}

void TZipArchiver::ReportMessage(int id, const std::string& extra) {
  std::string text = messageText(id) + extra;
  MessageText = text;
  ErrorCode = id;
  if (!m_unattended) showBox(text);
  if (OnMessage) OnMessage(*this, 0, text);
}

void TZipArchiver::ReportException(const EZipArchiver& error) {
  std::string text = error.what();
  if (error.DisplayMessage() && !m_unattended) showBox(text);
  ErrorCode = error.MessageId();
  MessageText = text;
  if (OnMessage) OnMessage(*this, 0, text);
}

int TZipArchiver::RemoveFile(const std::string& fileName, DeleteOpts how) {
  // A bare name is taken in the current folder; expanding does exactly that.
  std::string full = platform::expandFileName(fileName);
  if (!platform::fileExists(full)) return -1;
  return platform::shellDeleteFile(full, how == DeleteOpts::htdAllowUndo);
}

}  // namespace archive
