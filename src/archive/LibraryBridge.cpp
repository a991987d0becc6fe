// The component's side of the border with VMKZIP.DLL and VMKUNZIP.DLL:
// loading, version queries, the parameter blocks, the callback and the
// library call itself.
#include "archive/LibraryBridge.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "archive/Messages.h"
#include "archive/ZipArchiverImpl.h"
#include "libabi/ParamBlocks.h"
#include "platform/File.h"
#include "platform/Module.h"
#include "platform/UserInterface.h"
#include "platform/Utf8.h"
#include "platform/WinPath.h"

namespace archive {
namespace {

using namespace vmklib;

// ---- Process-wide library state ------------------------------------------

struct LibraryNames {
  const char* file;
  const char* execName;
  const char* versionName;
  int loadedId;
  int execMissingId;
  int versionMissingId;
  int notFoundId;
  int abortId;
};

constexpr LibraryNames kZipNames{"VMKZIP.DLL",
                                 "ZipLibExec",
                                 "GetZipLibVersion",
                                 msg::ZipLibraryLoaded,
                                 msg::ZipExecMissing,
                                 msg::ZipVersionMissing,
                                 msg::ZipLibraryNotFound,
                                 msg::AbortZipLibrary};
constexpr LibraryNames kUnzipNames{"VMKUNZIP.DLL",
                                   "UnzipLibExec",
                                   "GetUnzipLibVersion",
                                   msg::UnzipLibraryLoaded,
                                   msg::UnzipExecMissing,
                                   msg::UnzipVersionMissing,
                                   msg::UnzipLibraryNotFound,
                                   msg::AbortUnzipLibrary};

struct LibraryState {
  platform::ModuleHandle handle = 0;
  ExecFn exec = nullptr;
  VersionFn version = nullptr;
};

// One per library for the whole process; every component shares them. The
// program touches them on the GUI thread only.
LibraryState& state(LibraryKind kind) {
  static LibraryState zip;
  static LibraryState unzip;
  return kind == LibraryKind::Zip ? zip : unzip;
}

const LibraryNames& names(LibraryKind kind) {
  return kind == LibraryKind::Zip ? kZipNames : kUnzipNames;
}

// A handle of 32 or below is an error code of the original loader, not a
// module.
constexpr platform::ModuleHandle kLowestErrorHandle = 32;

void loadLibrary(TZipArchiver& component, LibraryKind kind) {
  LibraryState& lib = state(kind);
  if (lib.handle != 0) return;
  const LibraryNames& n = names(kind);
  // No error boxes need switching off around the load: the module loader
  // here never shows any, it answers 0.
  try {
    std::string target = n.file;
    const std::string& folder = component.DLLDirectory();
    if (!folder.empty()) {
      // Settings written by hand may hold a host folder; take that too.
      std::string candidate = platform::toWindowsPath(folder) + "\\" + n.file;
      if (platform::fileExists(candidate)) target = candidate;
    }
    platform::ModuleHandle handle = platform::loadLibrary(target);
    if (handle <= kLowestErrorHandle) {
      lib = LibraryState{};
      component.ReportMessage(n.notFoundId);
      return;
    }
    lib.handle = handle;
    if (component.Trace()) component.ReportMessage(n.loadedId);
    lib.exec = reinterpret_cast<ExecFn>(platform::getProcAddress(handle, n.execName));
    lib.version = reinterpret_cast<VersionFn>(platform::getProcAddress(handle, n.versionName));
    if (lib.exec == nullptr) component.ReportMessage(n.execMissingId);
    if (lib.version == nullptr) component.ReportMessage(n.versionMissingId);
  } catch (...) {
    // Loading never fails an operation by itself; what went wrong has been
    // reported or shows as a handle of 0.
  }
}

void unloadLibrary(LibraryKind kind) {
  LibraryState& lib = state(kind);
  if (lib.handle != 0) platform::freeLibrary(lib.handle);
  lib = LibraryState{};
}

int32_t libraryVersion(TZipArchiver& component, LibraryKind kind) {
  bool ownLoad = false;
  if (state(kind).handle == 0) {
    loadLibrary(component, kind);
    ownLoad = true;
  }
  const LibraryState& lib = state(kind);
  if (lib.handle == 0) return 0;
  int32_t version = lib.version != nullptr ? lib.version() : 0;
  if (ownLoad) unloadLibrary(kind);
  return version;
}

// ---- Caller registry -------------------------------------------------------

struct CallerEntry {
  TZipArchiver* component = nullptr;
  // An event handler threw inside a callback; the library call reports it.
  bool handlerFailed = false;
};

struct CallerRegistry {
  std::mutex mutex;
  std::map<uint32_t, CallerEntry> entries;
  uint32_t next = 1;  // 0 would read as "no caller"
};

CallerRegistry& registry() {
  static CallerRegistry r;
  return r;
}

void markHandlerFailed(uint32_t id) {
  CallerRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.entries.find(id);
  if (it != r.entries.end()) it->second.handlerFailed = true;
}

bool takeHandlerFailure(uint32_t id) {
  CallerRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.entries.find(id);
  if (it == r.entries.end()) return false;
  return std::exchange(it->second.handlerFailed, false);
}

bool handlerFailed(uint32_t id) {
  CallerRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.entries.find(id);
  return it != r.entries.end() && it->second.handlerFailed;
}

// ---- Texts ----------------------------------------------------------------

// The text field up to its first zero byte, never beyond its 512 bytes.
std::string rawText(const uint8_t* record) {
  const char* text = reinterpret_cast<const char*>(record + cb::Text);
  size_t length = 0;
  while (length < cb::TextSize && text[length] != '\0') ++length;
  return std::string(text, length);
}

// What the events receive: trailing blanks and control characters removed,
// the libraries' "/" shown as the program's "\".
std::string preparedText(const uint8_t* record) {
  std::string text = rawText(record);
  while (!text.empty()) {
    unsigned char last = static_cast<unsigned char>(text.back());
    if (last > 0x20 && last != 0x7F) break;
    text.pop_back();
  }
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

void writeText(uint8_t* record, const std::string& text, size_t maxBytes) {
  std::string fitted = platform::utf8Prefix(text, std::min(maxBytes, cb::TextSize - 1));
  std::memset(record + cb::Text, 0, cb::TextSize);
  std::memcpy(record + cb::Text, fitted.data(), fitted.size());
}

// New names: the whole field but its terminating zero.
constexpr size_t kNameMaxBytes = cb::TextSize - 1;
// Passwords are never shortened below what the component accepts as its
// Password (255): a password cut to 80 characters would encrypt new entries
// with a different key than the one the user gave.
constexpr size_t kPasswordAnswerMaxBytes = 255;
constexpr uint32_t kMaxRepeatCount = 15;
// The answer to a renaming chance: the action code that says "take the new
// name in Text".
constexpr int32_t kAnswerNameChanged = 8;

// ---- The callback's actions ------------------------------------------------

void passwordRequest(TZipArchiver& component, uint8_t* record, const std::string& text) {
  std::string newPassword;
  uint32_t repeatCount = static_cast<uint32_t>(get32(record, cb::Value));
  if (component.OnPasswordError) {
    component.OnPasswordError(component, newPassword, text, repeatCount);
  } else if ((get32(record, cb::Code) & 1) != 0) {
    newPassword = component.PromptAddPassword();
  } else {
    newPassword = component.PromptExtractPassword();
  }
  if (!newPassword.empty()) {
    writeText(record, newPassword, kPasswordAnswerMaxBytes);
    put32(record, cb::Code, 1);
  } else {
    repeatCount = 0;
    put32(record, cb::Code, 0);
  }
  put32(record, cb::Value, static_cast<int32_t>(std::min(repeatCount, kMaxRepeatCount)));
}

void dispatch(TZipArchiver& component, uint8_t* record) {
  // The renaming chance comes for every file an add looks at, before any is
  // read: it needs the name as written, and only when somebody listens.
  if (get32(record, cb::ActionCode) == kActionNewName) {
    if (component.OnSetNewName) {
      // The handler sees the name exactly as the library wrote it.
      std::string name = rawText(record);
      bool isChanged = false;
      component.OnSetNewName(component, name, isChanged);
      if (isChanged) {
        writeText(record, name, kNameMaxBytes);
        put32(record, cb::ActionCode, kAnswerNameChanged);
      }
    }
    return;
  }
  const std::string text = preparedText(record);
  const int32_t code = get32(record, cb::Code);
  const int32_t value = get32(record, cb::Value);
  // Sizes and counts are unsigned 32-bit quantities in Value; the libraries
  // also send the whole 64-bit one (older ones leave it zero).
  const int64_t amount = static_cast<int64_t>(
      std::min<uint64_t>(std::max<uint64_t>(static_cast<uint32_t>(value), get64(record, cb::Value64)),
                         INT64_MAX));
  auto progress = [&](ProgressType type, const std::string& name, int64_t size) {
    if (component.OnProgress) component.OnProgress(component, type, name, size);
  };

  switch (get32(record, cb::ActionCode)) {
    case kActionFileStarted:
      progress(ProgressType::FileStarted, text, amount);
      break;
    case kActionBytesDone:
      progress(ProgressType::BytesDone, std::string(), amount);
      break;
    case kActionBatchEnded:
      progress(ProgressType::BatchEnded, std::string(), 0);
      break;
    case kActionMessage:
      component.MessageText = text;
      if (code != 0) {
        component.ErrorCode = code & 0xFF;
        component.LibraryErrorCode = code;
      }
      // Library messages never get a box of the component's.
      if (component.OnMessage) component.OnMessage(component, code, text);
      break;
    case kActionFileCount:
      progress(ProgressType::FileCountKnown, std::string(), amount);
      break;
    case kActionByteCount:
      component.ExpectedTotalSize = amount;
      progress(ProgressType::ByteCountKnown, std::string(), amount);
      break;
    case kActionPassword:
      passwordRequest(component, record, text);
      break;
    case kActionCrcError: {
      bool doExtract = true;
      if (component.OnCRC32Error) {
        component.OnCRC32Error(component, text, static_cast<uint32_t>(code),
                               static_cast<uint32_t>(value), doExtract);
        put32(record, cb::Code, doExtract ? 1 : 0);
      } else {
        put32(record, cb::Code, 2);
      }
      break;
    }
    case kActionOverwrite:
      if (component.OnExtractOverwrite) {
        bool doOverwrite = (value & 0xFF) != 0;
        component.OnExtractOverwrite(component, text, (code & 1) != 0, doOverwrite);
        put32(record, cb::Value, doOverwrite ? 1 : 0);
      }
      break;
    case kActionSkipped:
      if (component.OnExtractSkipped)
        component.OnExtractSkipped(component, text, static_cast<uint8_t>(value & 0xFF), code);
      break;
    default:
      break;  // 0 and unknown actions: nothing to report
  }
}

// ---- Blocks -----------------------------------------------------------------

// Stands in for an empty password when an old unzip library runs
// unattended: such a library would otherwise stop and ask for one.
std::string placeholderPassword() {
  constexpr size_t kLength = 80;
  return std::string(kLength, '~');
}

std::string versionText(int32_t version) {
  std::string digits = std::to_string(version);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

std::string tooManySpecsText(const char* library, int32_t version, size_t count) {
  return std::string("Too many file specifications for ") + library + " " +
         versionText(version) + ": " + std::to_string(count) + " given, at most " +
         std::to_string(kSpecSlots) + " possible. Nothing was done.";
}

}  // namespace

// ---- Public helpers ------------------------------------------------------------

uint32_t ZipArchiverImpl::CallerId() const { return m_callerRegistration->id(); }

CallerRegistration::CallerRegistration(TZipArchiver& component) {
  CallerRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  m_id = r.next++;
  r.entries[m_id] = CallerEntry{&component, false};
}

CallerRegistration::~CallerRegistration() {
  CallerRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  r.entries.erase(m_id);
}

TZipArchiver* componentForCaller(uint32_t id) {
  CallerRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.entries.find(id);
  return it == r.entries.end() ? nullptr : it->second.component;
}

int32_t libraryCallback(uint8_t* record) {
  constexpr int32_t kStop = -1;
  constexpr int32_t kGoOn = 0;
  if (record == nullptr) return kStop;
  const uint32_t caller = static_cast<uint32_t>(get32(record, cb::Caller));
  TZipArchiver* component = componentForCaller(caller);
  // The component that started the call is gone: nobody is left to report
  // to, so the library had better stop.
  if (component == nullptr || handlerFailed(caller)) return kStop;
  try {
    dispatch(*component, record);
  } catch (...) {
    // An exception must not unwind through the library's frames.
    markHandlerFailed(caller);
    return kStop;
  }
  // Taken before the messages are processed: a cancel clicked meanwhile is
  // answered at the next callback.
  const int32_t answer = component->CancelRequested ? kStop : kGoOn;
  try {
    platform::ui().processMessages();
  } catch (...) {
    markHandlerFailed(caller);
    return kStop;
  }
  return answer;
}

std::string storeSuffixList(uint16_t bits) {
  static constexpr std::array<const char*, 12> kSuffixes{
      "gif", "png", "z", "zip", "zoo", "arc", "lzh", "arj", "taz", "tgz", "lha", "exe"};
  std::string list;
  for (size_t i = 0; i < kSuffixes.size(); ++i) {
    if ((bits & (1u << i)) == 0) continue;
    if (!list.empty()) list += ':';
    list += '.';
    list += kSuffixes[i];
  }
  return list;
}

ScopedLibraryLoad::ScopedLibraryLoad(TZipArchiver& component, LibraryKind kind) : m_kind(kind) {
  if (state(kind).handle == 0) {
    loadLibrary(component, kind);
    m_ownLoad = state(kind).handle != 0;
  }
}

ScopedLibraryLoad::~ScopedLibraryLoad() {
  if (m_ownLoad) unloadLibrary(m_kind);
}

bool ScopedLibraryLoad::loaded() const { return state(m_kind).handle != 0; }

LibraryCall::LibraryCall(TZipArchiver& component, uint32_t caller, LibraryKind kind)
    : m_component(component), m_caller(caller), m_kind(kind) {
  m_component.CancelRequested = false;
}

LibraryCall::~LibraryCall() { m_component.CancelRequested = false; }

int32_t LibraryCall::exec(BlockBuilder& block) {
  m_component.SuccessCount = 0;
  const LibraryState& lib = state(m_kind);
  // Without its version entry the layout cannot be chosen; without its exec
  // entry there is nothing to call. The load has reported either.
  if (lib.exec == nullptr || lib.version == nullptr) return 0;
  const uint32_t caller = m_caller;
  takeHandlerFailure(caller);
  bool failed = false;
  try {
    int32_t result = lib.exec(block.data());
    failed = takeHandlerFailure(caller);
    if (!failed) m_component.SuccessCount = result;
  } catch (...) {
    takeHandlerFailure(caller);
    failed = true;
  }
  if (failed) {
    m_component.SuccessCount = 0;
    m_component.ReportMessage(names(m_kind).abortId);
  }
  return m_component.SuccessCount;
}

// ---- Members of TZipArchiver and of its implementation ---------------------

void TZipArchiver::LoadZipLibrary() { loadLibrary(*this, LibraryKind::Zip); }
void TZipArchiver::LoadUnzipLibrary() { loadLibrary(*this, LibraryKind::Unzip); }
void TZipArchiver::UnloadZipLibrary() { unloadLibrary(LibraryKind::Zip); }
void TZipArchiver::UnloadUnzipLibrary() { unloadLibrary(LibraryKind::Unzip); }
bool TZipArchiver::ZipLibraryLoaded() { return state(LibraryKind::Zip).handle != 0; }
bool TZipArchiver::UnzipLibraryLoaded() { return state(LibraryKind::Unzip).handle != 0; }
int32_t TZipArchiver::ZipLibraryVersion() { return libraryVersion(*this, LibraryKind::Zip); }
int32_t TZipArchiver::UnzipLibraryVersion() { return libraryVersion(*this, LibraryKind::Unzip); }

void ZipArchiverImpl::reportUncataloguedError(const std::string& text) {
  m_zip.MessageText = text;
  m_zip.ErrorCode = 0;
  if (!m_unattended) showBox(text);
  if (m_zip.OnMessage) m_zip.OnMessage(m_zip, 0, text);
}

std::optional<BlockBuilder> ZipArchiverImpl::BuildZipParams(int32_t version, bool addMode,
                                                            const std::string& archiveName) {
  const bool newer = version >= vmklib::zip::NewLayoutVersion;
  if (!newer && m_fSpecArgs.size() > kSpecSlots) {
    reportUncataloguedError(tooManySpecsText("VMKZIP.DLL", version, m_fSpecArgs.size()));
    return std::nullopt;
  }
  const AddOpts o = m_addOptions;
  auto has = [&](AddOptsEnum v) { return o.contains(v); };
  const bool add = addMode;
  const bool update = add && has(AddOptsEnum::AddUpdate);

  vmklib::ZipBlockFields f;
  f.version = version;
  f.ownerWindow = !m_unattended;
  f.caller = CallerId();
  f.callback = &libraryCallback;
  f.trace = m_trace;
  f.password = m_password;
  f.suffixes = storeSuffixList(m_addStoreSuffixes.bits());
  f.encrypt = add && has(AddOptsEnum::AddEncrypt);
  f.encryptAes = m_encryptMethod == TEncryptMethod::Aes256;
  f.hiddenFiles = has(AddOptsEnum::AddHiddenFiles);
  f.noDirEntries = !has(AddOptsEnum::AddSeparateDirs);
  f.verbose = m_verbose || m_trace;
  f.level = m_addCompLevel;
  f.stripPaths = add && !has(AddOptsEnum::AddDirNames);
  f.recurse = add && has(AddOptsEnum::AddRecurseDirs);
  f.addMode = add;
  f.forceDos = has(AddOptsEnum::AddForceDOS);
  f.move = add && has(AddOptsEnum::AddMove);
  f.deleteMode = !add;
  f.update = update;
  f.freshen = add && has(AddOptsEnum::AddFreshen) && !update;
  f.latestTime = has(AddOptsEnum::AddZipTime);
  f.archiveName = archiveName;
  f.specs = m_fSpecArgs;
  f.tempPath = m_tempDir;
  f.comment = add && m_newArchiveComment ? *m_newArchiveComment : m_rawComment;
  f.archiveOnly = has(AddOptsEnum::AddArchiveOnly);
  f.resetArchive = has(AddOptsEnum::AddResetArchive);
  f.excludes = m_fSpecArgsExcl;
  f.storeLinks = add && m_addStoreLinks;
  return vmklib::encodeZipBlock(f);
}

std::optional<BlockBuilder> ZipArchiverImpl::BuildUnzipParams(int32_t version,
                                                              const std::string& archiveName) {
  const bool newer = version >= vmklib::unzip::NewLayoutVersion;
  if (!newer && m_fSpecArgs.size() > kSpecSlots) {
    reportUncataloguedError(tooManySpecsText("VMKUNZIP.DLL", version, m_fSpecArgs.size()));
    return std::nullopt;
  }
  const ExtrOpts o = m_extrOptions;
  const bool update = o.contains(ExtrOptsEnum::ExtrUpdate);
  const bool placeholder = version < kExtraFieldsVersion && m_unattended &&
                           m_addOptions.contains(AddOptsEnum::AddEncrypt) && m_password.empty();

  vmklib::UnzipBlockFields f;
  f.version = version;
  f.ownerWindow = !m_unattended;
  f.caller = CallerId();
  f.callback = &libraryCallback;
  f.trace = m_trace;
  f.password = placeholder ? placeholderPassword() : m_password;
  f.test = o.contains(ExtrOptsEnum::ExtrTest);
  f.verbose = m_verbose || m_trace;
  f.update = update;
  f.freshen = o.contains(ExtrOptsEnum::ExtrFreshen) && !update;
  f.dirNames = o.contains(ExtrOptsEnum::ExtrDirNames);
  f.overwrite = o.contains(ExtrOptsEnum::ExtrOverWrite);
  f.archiveName = archiveName;
  f.specs = m_fSpecArgs;
  f.passwordRequests = static_cast<int32_t>(m_passwordReqCount);
  f.keepSetId = m_extrKeepSetId;
  return vmklib::encodeUnzipBlock(f);
}

}  // namespace archive
