// The component's face: its properties, the message routines and the
// forwarding of every operation to the implementation.
#include "archive/ZipArchiver.h"

#include "archive/FormatThread.h"
#include "archive/LibraryBridge.h"
#include "archive/Messages.h"
#include "archive/ZipArchiverImpl.h"
#include "platform/Trash.h"
#include "platform/UserInterface.h"
#include "platform/Utf8.h"
#include "platform/WinPath.h"

namespace archive {

// The implementation keeps a reference to its face (m_zip), through which it calls back, for
// example ReportMessage and ZipRunning while prompting for volumes.
ZipArchiverImpl::ZipArchiverImpl(TZipArchiver& face, void* owner)
    : m_zip(face),
      m_owner(owner),
      m_callerRegistration(std::make_unique<CallerRegistration>(face)) {}

// This is defined here, where ZipArchiverImpl's members are complete, so the unique_ptr members
// can be destroyed.
ZipArchiverImpl::~ZipArchiverImpl() = default;

// The box has an empty caption and only an OK button.
void ZipArchiverImpl::showBox(const std::string& text) {
  platform::ui().messageBox(text, std::string(), platform::mb::Ok);
}

// The face owns the implementation through a unique_ptr, so the implementation's reference to the
// face cannot outlive it.
TZipArchiver::TZipArchiver(void* owner)
    : m_impl(std::make_unique<ZipArchiverImpl>(*this, owner)) {}

// Entries, lists and the icon are owned by the implementation; the libraries
// are the windows' to free.
TZipArchiver::~TZipArchiver() = default;

// ---- Properties -------------------------------------------------------------

bool TZipArchiver::Verbose() const { return m_impl->m_verbose; }
// These setters store into the implementation without checks; SetZipFileName, SetPassword,
// SetDLLDirectory and SetPasswordReqCount below are the ones that adjust or act.
void TZipArchiver::SetVerbose(bool v) { m_impl->m_verbose = v; }
bool TZipArchiver::Trace() const { return m_impl->m_trace; }
void TZipArchiver::SetTrace(bool v) { m_impl->m_trace = v; }
TEncryptMethod TZipArchiver::EncryptMethod() const { return m_impl->m_encryptMethod; }
void TZipArchiver::SetEncryptMethod(TEncryptMethod v) { m_impl->m_encryptMethod = v; }
bool TZipArchiver::AddStoreLinks() const { return m_impl->m_addStoreLinks; }
void TZipArchiver::SetAddStoreLinks(bool v) { m_impl->m_addStoreLinks = v; }
bool TZipArchiver::ExtrKeepSetId() const { return m_impl->m_extrKeepSetId; }
void TZipArchiver::SetExtrKeepSetId(bool v) { m_impl->m_extrKeepSetId = v; }
int TZipArchiver::AddCompLevel() const { return m_impl->m_addCompLevel; }
void TZipArchiver::SetAddCompLevel(int v) { m_impl->m_addCompLevel = v; }
AddOpts TZipArchiver::AddOptions() const { return m_impl->m_addOptions; }
void TZipArchiver::SetAddOptions(AddOpts v) { m_impl->m_addOptions = v; }
const std::string& TZipArchiver::ExtrBaseDir() const { return m_impl->m_extrBaseDir; }
void TZipArchiver::SetExtrBaseDir(const std::string& v) { m_impl->m_extrBaseDir = v; }
ExtrOpts TZipArchiver::ExtrOptions() const { return m_impl->m_extrOptions; }
void TZipArchiver::SetExtrOptions(ExtrOpts v) { m_impl->m_extrOptions = v; }
SFXOpts TZipArchiver::SFXOptions() const { return m_impl->m_sfxOptions; }
void TZipArchiver::SetSFXOptions(SFXOpts v) { m_impl->m_sfxOptions = v; }
const std::vector<std::string>& TZipArchiver::FSpecArgs() const { return m_impl->m_fSpecArgs; }
// The non-const overload returns the list itself, so callers can edit it in place instead of
// through SetFSpecArgs.
std::vector<std::string>& TZipArchiver::FSpecArgs() { return m_impl->m_fSpecArgs; }
void TZipArchiver::SetFSpecArgs(const std::vector<std::string>& v) { m_impl->m_fSpecArgs = v; }
// When this is true, ReportMessage and ReportException show no box, and DiskPrompt throws instead
// of asking for a disk.
bool TZipArchiver::Unattended() const { return m_impl->m_unattended; }
void TZipArchiver::SetUnattended(bool v) { m_impl->m_unattended = v; }
const std::string& TZipArchiver::ZipFileName() const { return m_impl->m_zipFileName; }
// There is no plain setter; SetPassword below cuts the value.
const std::string& TZipArchiver::Password() const { return m_impl->m_password; }
const std::string& TZipArchiver::SFXPath() const { return m_impl->m_sfxPath; }
void TZipArchiver::SetSFXPath(const std::string& v) { m_impl->m_sfxPath = v; }
const std::string& TZipArchiver::DLLDirectory() const { return m_impl->m_dllDirectory; }
OvrOpts TZipArchiver::SFXOverWriteMode() const { return m_impl->m_sfxOverWriteMode; }
void TZipArchiver::SetSFXOverWriteMode(OvrOpts v) { m_impl->m_sfxOverWriteMode = v; }
const std::string& TZipArchiver::SFXCaption() const { return m_impl->m_sfxCaption; }
void TZipArchiver::SetSFXCaption(const std::string& v) { m_impl->m_sfxCaption = v; }
const std::string& TZipArchiver::SFXDefaultDir() const { return m_impl->m_sfxDefaultDir; }
void TZipArchiver::SetSFXDefaultDir(const std::string& v) { m_impl->m_sfxDefaultDir = v; }
const std::string& TZipArchiver::SFXCommandLine() const { return m_impl->m_sfxCommandLine; }
void TZipArchiver::SetSFXCommandLine(const std::string& v) { m_impl->m_sfxCommandLine = v; }
const std::string& TZipArchiver::SFXMessage() const { return m_impl->m_sfxMessage; }
void TZipArchiver::SetSFXMessage(const std::string& v) { m_impl->m_sfxMessage = v; }
const std::string& TZipArchiver::TempDir() const { return m_impl->m_tempDir; }
void TZipArchiver::SetTempDir(const std::string& v) { m_impl->m_tempDir = v; }
// This enters DiskPrompt's estimate of the last volume's number.
int TZipArchiver::KeepFreeOnDisk1() const { return m_impl->m_keepFreeOnDisk1; }
void TZipArchiver::SetKeepFreeOnDisk1(int v) { m_impl->m_keepFreeOnDisk1 = v; }
// DiskPrompt caps the queried volume size with this value unless it is 0.
int TZipArchiver::MaxVolumeSize() const { return m_impl->m_maxVolumeSize; }
void TZipArchiver::SetMaxVolumeSize(int v) { m_impl->m_maxVolumeSize = v; }
int TZipArchiver::MinFreeVolumeSize() const { return m_impl->m_minFreeVolumeSize; }
void TZipArchiver::SetMinFreeVolumeSize(int v) { m_impl->m_minFreeVolumeSize = v; }
bool TZipArchiver::ConfirmErase() const { return m_impl->m_confirmErase; }
void TZipArchiver::SetConfirmErase(bool v) { m_impl->m_confirmErase = v; }
CodePageOpts TZipArchiver::CodePage() const { return m_impl->m_codePage; }
void TZipArchiver::SetCodePage(CodePageOpts v) { m_impl->m_codePage = v; }
DeleteOpts TZipArchiver::HowToDelete() const { return m_impl->m_howToDelete; }
void TZipArchiver::SetHowToDelete(DeleteOpts v) { m_impl->m_howToDelete = v; }
const TIcon& TZipArchiver::SFXIcon() const { return m_impl->m_sfxIcon; }
void TZipArchiver::SetSFXIcon(const TIcon& v) { m_impl->m_sfxIcon = v; }
AddStoreExts TZipArchiver::AddStoreSuffixes() const { return m_impl->m_addStoreSuffixes; }
void TZipArchiver::SetAddStoreSuffixes(AddStoreExts v) { m_impl->m_addStoreSuffixes = v; }
// SetPasswordReqCount below clamps the count.
unsigned TZipArchiver::PasswordReqCount() const { return m_impl->m_passwordReqCount; }
const std::vector<std::string>& TZipArchiver::FSpecArgsExcl() const {
  return m_impl->m_fSpecArgsExcl;
}
std::vector<std::string>& TZipArchiver::FSpecArgsExcl() { return m_impl->m_fSpecArgsExcl; }
void TZipArchiver::SetFSpecArgsExcl(const std::vector<std::string>& v) {
  m_impl->m_fSpecArgsExcl = v;
}

// Each assignment lists the archive again, even when the name is unchanged, so the entry table
// matches the new file.
void TZipArchiver::SetZipFileName(const std::string& v) {
  m_impl->m_zipFileName = v;
  List();
}

void TZipArchiver::SetPassword(const std::string& v) {
  // Longer input is cut rather than rejected.
  constexpr size_t kMax = 255;
  // Cut at a character boundary: a UTF-8 sequence is never split.
  m_impl->m_password = platform::utf8Prefix(v, kMax);
}

void TZipArchiver::SetDLLDirectory(const std::string& v) {
  // The comparison runs before the trailing backslash is trimmed, so "C:\dlls\" differs from a
  // stored "C:\dlls" but stores the same value again. Only one backslash is removed.
  if (v == m_impl->m_dllDirectory) return;
  std::string dir = v;
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  m_impl->m_dllDirectory = dir;
}

void TZipArchiver::SetPasswordReqCount(unsigned v) {
  // Values above 15 are clamped: 20 becomes 15.
  m_impl->m_passwordReqCount = v > 15 ? 15 : v;
}

// ---- The directory ------------------------------------------------------------

int TZipArchiver::EntryCount() const {
  // The count is 0 while no file name is set, even if the table still holds entries; Entries
  // returns the table either way.
  return m_impl->m_zipFileName.empty() ? 0 : static_cast<int>(m_impl->m_entries.size());
}

const EntryTable& TZipArchiver::Entries() const {
  return m_impl->m_entries;
}

ZipDirEntry TZipArchiver::Entry(int i) const {
  // at() throws std::out_of_range for a bad index; a negative index converts to a huge size_t and
  // fails the same way. The entry is returned by value.
  return m_impl->m_entries.at(static_cast<size_t>(i));
}

std::string TZipArchiver::ArchiveComment() const { return m_impl->ArchiveComment(); }
// nullopt and an empty string are distinct states; the setter stores either as given.
const std::optional<std::string>& TZipArchiver::NewArchiveComment() const {
  return m_impl->m_newArchiveComment;
}
void TZipArchiver::SetNewArchiveComment(const std::optional<std::string>& raw) {
  m_impl->m_newArchiveComment = raw;
}

// These offsets and the volume facts are read-only here; the implementation sets them.
uint64_t TZipArchiver::SfxOffset() const { return m_impl->m_sfxOffset; }
uint64_t TZipArchiver::CentralOffset() const { return m_impl->m_centralOffset; }
uint64_t TZipArchiver::EndRecordOffset() const { return m_impl->m_endRecordOffset; }
bool TZipArchiver::MultiVolume() const { return m_impl->m_multiVolume; }
int32_t TZipArchiver::LastVolumeNumber() const { return m_impl->m_lastVolumeNumber; }

// ---- Messages and files --------------------------------------------------------

void TZipArchiver::ReportMessage(int id, const std::string& extra) {
  // The text and error code are stored before the box and the OnMessage call, so a handler reading
  // MessageText or ErrorCode sees this message.
  std::string text = messageText(id) + extra;
  MessageText = text;
  ErrorCode = id;
  if (!m_impl->m_unattended) m_impl->showBox(text);
  if (OnMessage) OnMessage(*this, 0, text);
}

void TZipArchiver::ReportException(const EZipArchiver& error) {
  std::string text = error.what();
  // Unlike ReportMessage, the box appears only when the exception asks for display. OnMessage
  // fires in every case.
  if (error.DisplayMessage() && !m_impl->m_unattended) m_impl->showBox(text);
  ErrorCode = error.MessageId();
  MessageText = text;
  if (OnMessage) OnMessage(*this, 0, text);
}

int TZipArchiver::RemoveFile(const std::string& fileName, DeleteOpts how) {
  // A bare name is taken in the current folder; expanding does exactly that.
  std::string full = platform::expandFileName(fileName);
  // A missing file gives -1; otherwise the shell result is returned, with undo asked for only
  // under htdAllowUndo.
  if (!platform::fileExists(full)) return -1;
  return platform::shellDeleteFile(full, how == DeleteOpts::htdAllowUndo);
}

const std::string& TZipArchiver::FileProblem() const { return m_impl->m_fileProblem; }

// ---- Operations -------------------------------------------------------------------

void TZipArchiver::List() { m_impl->List(); }
void TZipArchiver::Add() { m_impl->Add(); }
void TZipArchiver::Delete() { m_impl->Delete(); }
void TZipArchiver::Extract() { m_impl->Extract(); }

// The implementation's return code is passed through unchanged, as for WriteSpan, ReadSpan,
// ZipToSfx and SfxToZip below.
int TZipArchiver::CopyArchiveFile(const std::string& source, const std::string& destination) {
  return m_impl->CopyArchiveFile(source, destination);
}

int TZipArchiver::WriteSpan(const std::string& InFileName, const std::string& OutFileName) {
  return m_impl->WriteSpan(InFileName, OutFileName);
}

int TZipArchiver::ReadSpan(const std::string& InFileName, std::string& OutFileName) {
  return m_impl->ReadSpan(InFileName, OutFileName);
}

int TZipArchiver::ZipToSfx() { return m_impl->ZipToSfx(); }
int TZipArchiver::SfxToZip() { return m_impl->SfxToZip(); }

}  // namespace archive
