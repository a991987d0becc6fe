#include "cli/SfxCommand.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "archive/PeIcon.h"
#include "archive/SfxHeader.h"
#include "archive/ZipArchiver.h"
#include "cli/CollectedMessage.h"
#include "cli/ConsoleUi.h"
#include "cli/Conventions.h"
#include "cli/ProgressBar.h"
#include "cli/TerminalUi.h"
#include "cli/ExitCodes.h"
#include "cli/JsonOutput.h"
#include "cli/SfxOptions.h"
#include "cli/TableOutput.h"
#include "cli/VerbCommandLine.h"
#include "platform/File.h"
#include "platform/WinPath.h"

namespace cli {
namespace {

// The settings as the program (or the component, after unsfx) holds them.
struct SfxReport {
  archive::SFXOpts options;
  archive::OvrOpts overwrite = archive::OvrOpts::OvrConfirm;
  std::string caption;
  std::string defaultDir;
  std::string commandLine;
  std::string message;
  size_t iconBytes = 0;
};

const char* overwriteName(archive::OvrOpts mode) {
  switch (mode) {
    case archive::OvrOpts::OvrAlways:
      return "always";
    case archive::OvrOpts::OvrNever:
      return "never";
    default:
      return "confirm";
  }
}

std::vector<std::string> optionNames(archive::SFXOpts options) {
  using archive::SFXOptsEnum;
  static const std::pair<SFXOptsEnum, const char*> kNames[] = {
      {SFXOptsEnum::SFXAskCmdLine, "ask-command"},
      {SFXOptsEnum::SFXAskFiles, "ask-files"},
      {SFXOptsEnum::SFXAutoRun, "auto-run"},
      {SFXOptsEnum::SFXHideOverWriteBox, "hide-overwrite-box"},
      {SFXOptsEnum::SFXCheckSize, "check-size"},
      {SFXOptsEnum::SFXNoSuccessMsg, "no-success-msg"}};
  std::vector<std::string> names;
  for (const auto& [option, name] : kNames)
    if (options.contains(option)) names.emplace_back(name);
  return names;
}

// Reads the block and the icon back from the program just written, so the
// report shows what the program carries, not what was asked for.
std::optional<SfxReport> readBack(const archive::TZipArchiver& zip) {
  const uint64_t offset = zip.SfxOffset();
  platform::File file = platform::File::open(zip.ZipFileName());
  if (!file.isOpen() || offset == 0) return std::nullopt;
  std::vector<uint8_t> front(static_cast<size_t>(offset));
  if (file.readFully(front.data(), front.size()) != front.size()) return std::nullopt;
  const size_t w = static_cast<size_t>(std::min<uint64_t>(offset, archive::kSfxHeaderMax));
  auto found = archive::findSfxHeader(std::span<const uint8_t>(front).subspan(offset - w));
  if (!found) return std::nullopt;
  SfxReport r;
  r.options = archive::sfxOptionsFromBits(found->settings.optionBits);
  r.overwrite = archive::sfxOverwriteFromBits(found->settings.optionBits);
  r.caption = found->settings.caption;
  r.defaultDir = found->settings.defaultDir;
  r.commandLine = found->settings.commandLine;
  r.message = found->settings.message;
  if (auto icon = archive::extractFirstIcon(front)) r.iconBytes = icon->size();
  return r;
}

SfxReport fromComponent(const archive::TZipArchiver& zip) {
  return SfxReport{zip.SFXOptions(),    zip.SFXOverWriteMode(), zip.SFXCaption(),
                   zip.SFXDefaultDir(), zip.SFXCommandLine(),   zip.SFXMessage(),
                   zip.SFXIcon().size()};
}

void print(bool json, int result, const std::string& file, const std::optional<SfxReport>& report,
           const std::vector<CollectedMessage>& messages) {
  const std::string host = file.empty() ? std::string() : platform::windowsToHost(file);
  if (json) {
    nlohmann::ordered_json out{{"result", result}, {"file", host}};
    if (report) {
      out["properties"] = nlohmann::ordered_json{
          {"caption", report->caption},
          {"default_dir", report->defaultDir},
          {"command", report->commandLine},
          {"message", report->message},
          {"overwrite", overwriteName(report->overwrite)},
          {"options", optionNames(report->options)},
          {"option_bits", archive::sfxOptionBits(report->options, report->overwrite)},
          {"icon_bytes", report->iconBytes}};
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const CollectedMessage& m : messages)
      list.push_back(nlohmann::ordered_json{{"id", m.id}, {"code", m.code}, {"text", m.text}});
    out["messages"] = std::move(list);
    std::string text = dumpJson(out) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  std::printf("result: %d\n", result);
  if (!host.empty()) std::printf("file: %s\n", printable(host, false).c_str());
  if (!report) return;
  std::string names;
  for (const std::string& n : optionNames(report->options)) names += (names.empty() ? "" : ",") + n;
  std::printf("caption: %s\n", printable(report->caption, false).c_str());
  std::printf("default-dir: %s\n", printable(report->defaultDir, false).c_str());
  std::printf("command: %s\n", printable(report->commandLine, false).c_str());
  std::printf("message: %s\n", printable(report->message, false).c_str());
  std::printf("overwrite: %s\n", overwriteName(report->overwrite));
  std::printf("options: %s\n", names.c_str());
  std::printf("icon: %zu bytes\n", report->iconBytes);
}

// One unattended component whose messages are collected (and echoed to
// stderr for a human reader).
struct Session {
  explicit Session(bool json) : bar(stderr, !json && !quiet()) {
    zip.SetUnattended(true);
    // A command-line conversion replaces its input like a move does; the
    // Trash is the desktop's business.
    zip.SetHowToDelete(archive::DeleteOpts::htdFinal);
    zip.OnMessage = [this, json](archive::TZipArchiver& sender, int code, const std::string& text) {
      messages.push_back({sender.ErrorCode, code, text});
      bar.clear();
      // The component's messages do not name the file; a person is told.
      const std::string about = shownInput.empty() ? std::string() : shownInput + ": ";
      if (!json)
        std::fprintf(stderr, "vmkzip: %s\n", printable(forPerson(about + text), false).c_str());
    };
  }
  std::string shownInput;  // the file converted, as given
  // The conversions copy without reporting bytes: the bar follows how far
  // the input file has been read.
  void followReading(const std::string& winPath) {
    if (!bar.enabled()) return;
    reading.emplace(bar, platform::windowsToHost(winPath),
                    platform::windowsToHost(winPath));
    terminalUi.onIdle = [this] { reading->poll(); };
  }
  ~Session() { bar.clear(); }
  TerminalUi terminalUi;
  platform::ScopedUi scopedUi{terminalUi};
  ProgressBar bar;
  std::optional<ReadProgress> reading;
  archive::TZipArchiver zip;
  std::vector<CollectedMessage> messages;
};

// A failure the component left without a message gets one line that names
// the file and the reason; the result code alone tells a user nothing.
void explain(Session& s, bool json, const std::string& text) {
  s.messages.push_back({0, 0, text});
  s.bar.clear();
  if (!json) std::fprintf(stderr, "vmkzip: %s\n", printable(forPerson(text), false).c_str());
}

std::string hostName(const std::string& winPath) {
  const std::string host = platform::windowsToHost(winPath);
  return host.empty() ? winPath : host;
}

std::string sfxFailure(int result, const archive::TZipArchiver& zip, const std::string& iconFile) {
  const std::string program = hostName(platform::changeFileExt(zip.ZipFileName(), ".exe"));
  const std::string stub = hostName(zip.SFXPath());
  switch (result) {
    case -1:
      return program + ": cannot create the program";
    case -2:
      return program + ": a read or write failed while the program was written; it was deleted";
    case -3:
      return stub + " or " + hostName(zip.ZipFileName()) + ": cannot be opened or read";
    case -10:
      return stub + ": not a self-extractor stub (no 32-bit Windows program with a 32x32 "
                    "16-colour icon to replace)";
    case -11:
      return stub + ": the icon could not be replaced in the program made from it";
    case -12:
      return iconFile + ": not a 32x32 16-colour icon (766 bytes); nothing was converted";
    default:
      return program + ": the program written has not the expected length; it was deleted";
  }
}

std::string unsfxFailure(int result, const std::string& programName) {
  const std::string program = hostName(programName);
  const std::string archive = hostName(platform::changeFileExt(programName, ".zip"));
  switch (result) {
    case -1:
      return archive + ": cannot create the archive";
    case -2:
      return program + ": a read or write failed while the archive was written; it was deleted";
    case -10:
      return program + ": not enough memory to convert the program";
    case -3:
      return program + ": cannot be read as a self-extracting archive";
    default:
      return archive + ": the archive written has not the expected length; it was deleted";
  }
}

// The system's reason, when the component has one: what was in the way,
// or which step of putting the new file in place failed.
std::string withFileProblem(const std::string& text, const archive::TZipArchiver& zip) {
  return zip.FileProblem().empty() ? text : text + ": " + zip.FileProblem();
}

std::string windowsName(const std::string& given) {
  return platform::expandFileName(platform::toWindowsPath(given));
}

// A conversion never overwrites a file: an existing file of the output's
// name (which the component would delete for good, as the command line
// asks it to delete the input) is refused with a message, and nothing is
// converted. The input itself is never taken for one.
bool outputNameFree(Session& s, const std::string& input, const char* inputExt,
                    const char* outputExt, bool json) {
  if (platform::upperCase(platform::extractFileExt(input)) != inputExt) return true;
  const std::string output = platform::changeFileExt(input, outputExt);
  if (platform::sameTextIgnoringCase(output, input)) return true;
  if (!platform::fileExists(output) && !platform::directoryExists(output)) {
    // Something else in the way (a device, a pipe) is refused by the
    // conversion itself, with the reason.
    return true;
  }
  const std::string text = platform::windowsToHost(output) +
                           ": already exists; it is left as it is and nothing is converted "
                           "(move it away first)";
  explain(s, json, text);
  return false;
}

bool readIcon(const std::string& given, archive::TIcon& icon) {
  platform::File file = platform::File::open(windowsName(given));
  if (!file.isOpen()) return false;
  const int64_t size = file.size();
  // Far more than any icon; the component itself decides what fits.
  if (size < 0 || size > (1 << 20)) return false;
  icon.resize(static_cast<size_t>(size));
  return file.readFully(icon.data(), icon.size()) == icon.size();
}

int sfx(const SfxOptions& o) {
  Session s(o.json);
  s.shownInput = o.archive;
  archive::TIcon icon;
  // Scripts get their object for these failures too.
  if (o.icon && !readIcon(*o.icon, icon)) {
    explain(s, o.json, *o.icon + ": cannot read the icon file");
    if (o.json) print(true, -3, std::string(), std::nullopt, s.messages);
    return kExitError;
  }
  if (o.stub) {
    // A stub the caller names is used or nothing is: falling back to the
    // one beside the program would build something the caller did not ask for.
    if (!platform::fileExists(windowsName(*o.stub))) {
      explain(s, o.json, *o.stub + ": no such stub file");
      if (o.json) print(true, -3, std::string(), std::nullopt, s.messages);
      return kExitError;
    }
    s.zip.SetSFXPath(windowsName(*o.stub));
  }
  s.zip.SetZipFileName(windowsName(o.archive));
  if (o.caption) s.zip.SetSFXCaption(*o.caption);
  if (o.defaultDir) s.zip.SetSFXDefaultDir(*o.defaultDir);
  if (o.commandLine) s.zip.SetSFXCommandLine(*o.commandLine);
  if (o.message) s.zip.SetSFXMessage(*o.message);
  if (o.overwrite) s.zip.SetSFXOverWriteMode(*o.overwrite);
  archive::SFXOpts options = s.zip.SFXOptions();
  for (unsigned bit = 0; bit < 8; ++bit)
    if (o.addedOptions.contains(static_cast<archive::SFXOptsEnum>(bit)))
      options += static_cast<archive::SFXOptsEnum>(bit);
  s.zip.SetSFXOptions(options);
  s.zip.SetSFXIcon(icon);

  if (!outputNameFree(s, windowsName(o.archive), ".ZIP", ".exe", o.json)) {
    print(o.json, -1, std::string(), std::nullopt, s.messages);
    return kExitError;
  }
  s.followReading(s.zip.ZipFileName().empty() ? windowsName(o.archive) : s.zip.ZipFileName());
  const int result = s.zip.ZipToSfx();
  s.bar.clear();
  if (result != 0 && s.messages.empty())
    explain(s, o.json, withFileProblem(sfxFailure(result, s.zip, o.icon.value_or("")), s.zip));
  std::optional<SfxReport> report;
  if (result == 0) report = readBack(s.zip);
  print(o.json, result, result == 0 ? s.zip.ZipFileName() : std::string(), report, s.messages);
  if (std::fflush(stdout) != 0) return kExitError;
  return result == 0 ? kExitOk : kExitError;
}

int unsfx(const UnsfxOptions& o) {
  Session s(o.json);
  s.shownInput = o.program;
  if (!outputNameFree(s, windowsName(o.program), ".EXE", ".zip", o.json)) {
    print(o.json, -1, std::string(), std::nullopt, s.messages);
    return kExitError;
  }
  s.zip.SetZipFileName(windowsName(o.program));
  s.followReading(windowsName(o.program));
  const int result = s.zip.SfxToZip();
  s.bar.clear();
  if (result != 0 && s.messages.empty())
    explain(s, o.json, withFileProblem(unsfxFailure(result, windowsName(o.program)), s.zip));
  std::optional<SfxReport> report;
  if (result == 0) report = fromComponent(s.zip);
  print(o.json, result, result == 0 ? s.zip.ZipFileName() : std::string(), report, s.messages);
  if (std::fflush(stdout) != 0) return kExitError;
  return result == 0 ? kExitOk : kExitError;
}

}  // namespace

int runSfx(std::span<const std::string> args) {
  return runParsed(parseSfxOptions(args), "sfx", kSfxUsage, sfx);
}

int runUnsfx(std::span<const std::string> args) {
  return runParsed(parseUnsfxOptions(args), "unsfx", kUnsfxUsage, unsfx);
}

}  // namespace cli
