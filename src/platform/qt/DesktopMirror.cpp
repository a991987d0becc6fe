#include "platform/qt/DesktopMirror.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include "platform/ClassRegistry.h"
#include "platform/CommandLine.h"
#include "platform/WinPath.h"

namespace platform {
namespace {

constexpr std::string_view kPrefix = "vmk-atlas";
constexpr const char* kIconName = "vmk-atlas";
constexpr const char* kZipProgId = "zip_auto_file";
constexpr const char* kZipMime = "application/zip";
constexpr const char* kDefaultsSection = "[Default Applications]";

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}
std::string home() { return envOr("HOME", "/"); }
std::string dataHome() { return envOr("XDG_DATA_HOME", home() + "/.local/share"); }
std::string configHome() { return envOr("XDG_CONFIG_HOME", home() + "/.config"); }

// A class of the registry whose verbs file managers offer on some MIME types.
struct VerbClass {
  std::string progId;
  std::string group;  // the service menu's name part
  std::string mimeTypes;
};

struct Verb {
  std::string name;  // as in the registry, "Files To &Zip"
  std::string exec;
  const VerbClass* cls;
};

// "Files To &Zip" -> "files-to-zip"
std::string slug(std::string_view verb) {
  std::string out;
  for (char c : verb) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (c == ' ' && !out.empty() && out.back() != '-')
      out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// The menu text: the accelerator's "&" goes, "&&" stays one "&".
std::string menuText(std::string_view verb) {
  std::string out;
  for (size_t i = 0; i < verb.size(); ++i) {
    if (verb[i] == '&' && i + 1 < verb.size()) ++i;
    out += verb[i];
  }
  return out;
}

// One argument as the desktop-entry Exec rules want it: quoted when it holds
// a reserved character, "%" doubled.
std::string execWord(std::string_view text) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string body;
  for (char c : text) {
    if (c == '%') body += "%%";
    else body += c;
  }
  if (text.find_first_of(kReserved) == std::string_view::npos && !text.empty()) return body;
  std::string quoted = "\"";
  for (char c : body) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The Exec line of a registry command that starts `program` (Windows form),
// "" when it starts another program. "%1" becomes %f; the text around it in
// the same argument is quoted on its own and stays glued to it ("-#"%f), so
// the program still gets marker and path as one argument.
std::string execLine(const std::string& command, const std::string& program,
                     const std::string& hostProgram) {
  std::string_view rest = command;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const bool quoted = !rest.empty() && rest.front() == '"';
  if (quoted) rest.remove_prefix(1);
  if (rest.size() < program.size() || !sameTextIgnoringCase(rest.substr(0, program.size()), program))
    return {};
  rest.remove_prefix(program.size());
  if (quoted) {
    if (rest.empty() || rest.front() != '"') return {};
    rest.remove_prefix(1);
  }
  if (!rest.empty() && rest.front() != ' ') return {};  // a longer name
  std::string exec = execWord(hostProgram);
  bool hasFile = false;
  for (const auto& arg : splitArguments(rest)) {
    exec += ' ';
    const size_t at = arg.find("%1");
    if (at == std::string::npos || hasFile) {
      exec += execWord(arg);
      continue;
    }
    hasFile = true;
    if (at > 0) exec += execWord(arg.substr(0, at));
    exec += "%f";
    if (at + 2 < arg.size()) exec += execWord(arg.substr(at + 2));
  }
  return exec;
}

// Desktop-entry string values escape the backslash (and line ends).
std::string entryValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

bool writeText(const std::string& hostPath, const std::string& text, bool executable = false) {
  QDir().mkpath(QString::fromStdString(hostPath.substr(0, hostPath.rfind('/'))));
  QSaveFile file(QString::fromStdString(hostPath));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.data(), static_cast<qint64>(text.size()));
  if (!file.commit()) return false;
  if (executable)
    QFile::setPermissions(QString::fromStdString(hostPath),
                          QFile::permissions(QString::fromStdString(hostPath)) | QFile::ExeOwner |
                              QFile::ExeGroup | QFile::ExeOther);
  return true;
}

bool removeFile(const std::string& hostPath) {
  return !QFile::exists(QString::fromStdString(hostPath)) ||
         QFile::remove(QString::fromStdString(hostPath));
}

// Our files in a folder: vmk-atlas*.desktop.
std::vector<std::string> ourEntries(const std::string& folder) {
  std::vector<std::string> out;
  const QStringList names = QDir(QString::fromStdString(folder))
                                .entryList({QString::fromStdString(std::string(kPrefix) + "*.desktop")},
                                           QDir::Files | QDir::Hidden);
  for (const auto& name : names) out.push_back(name.toStdString());
  return out;
}

// The user's mimeapps.list with application/zip in its defaults set to our
// entry (`take`) or freed of it, every other line as it was. Our id is
// removed from the value's list and the key dropped when nothing is left.
bool updateMimeApps(bool take) {
  const std::string path = configHome() + "/mimeapps.list";
  std::vector<std::string> lines;
  {
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::ReadOnly)) {
      std::istringstream in(file.readAll().toStdString());
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    } else if (file.exists()) {
      return false;  // unreadable: never replaced by a file of ours alone
    } else if (!take) {
      return true;  // nothing to free
    }
  }
  const std::string key = std::string(kZipMime) + "=";
  bool inSection = false, changed = false, done = false;
  size_t sectionEnd = std::string::npos;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '[') {
      inSection = line == kDefaultsSection;
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    if (!line.empty()) sectionEnd = i + 1;
    if (line.substr(0, key.size()) != key || done) continue;
    done = true;
    std::vector<std::string> ids;
    std::stringstream values{std::string(line.substr(key.size()))};
    for (std::string id; std::getline(values, id, ';');)
      if (!id.empty() && id != kDesktopEntryId) ids.push_back(id);
    if (take) ids.insert(ids.begin(), kDesktopEntryId);
    std::string value;
    for (const auto& id : ids) value += id + ";";
    const std::string replaced = value.empty() ? std::string() : key + value;
    if (replaced != line) {
      if (replaced.empty()) {
        lines.erase(lines.begin() + static_cast<long>(i));
        --i;
      } else {
        lines[i] = replaced;
      }
      changed = true;
    }
  }
  if (take && !done) {
    const std::string entry = key + kDesktopEntryId + ";";
    if (sectionEnd == std::string::npos) {
      if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
      lines.emplace_back(kDefaultsSection);
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + static_cast<long>(sectionEnd), entry);
    }
    changed = true;
  }
  if (!changed) return true;
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return writeText(path, text);
}

bool installIcon(const std::string& hostProgram, const std::string& iconPath) {
  const std::string folder = hostProgram.substr(0, hostProgram.rfind('/') + 1);
  QImage image(QString::fromStdString(folder + "default.ico"));
  if (image.isNull()) return false;
  QDir().mkpath(QString::fromStdString(iconPath.substr(0, iconPath.rfind('/'))));
  QSaveFile file(QString::fromStdString(iconPath));
  return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

}  // namespace

bool mirrorShellVerbs(const ClassRegistry& registry, const std::string& programPath) {
  // Without a program no verb is ours, and whatever we mirrored before goes.
  const std::string hostProgram = programPath.empty() ? std::string() : windowsToHost(programPath);
  std::string zipProgId = registry.readDefault(".zip").value_or("");
  const bool associated = zipProgId == kZipProgId;
  if (zipProgId.empty()) zipProgId = kZipProgId;
  const std::vector<VerbClass> classes = {
      {"Folder", "folder", "inode/directory;"},
      {"exefile", "exe", "application/x-ms-dos-executable;application/x-msdownload;"},
      {zipProgId, "zip", std::string(kZipMime) + ";"},
  };

  std::vector<Verb> verbs;
  for (const auto& cls : classes) {
    if (hostProgram.empty()) break;
    const std::string shell = cls.progId + "\\shell";
    for (const auto& name : registry.subKeys(shell)) {
      const auto command = registry.readDefault(shell + "\\" + name + "\\command");
      if (!command) continue;
      std::string exec = execLine(*command, programPath, hostProgram);
      if (!exec.empty()) verbs.push_back(Verb{name, std::move(exec), &cls});
    }
  }
  bool ok = true;

  const std::string iconPath = dataHome() + "/icons/hicolor/32x32/apps/" + kIconName + ".png";
  const bool icon = !verbs.empty() && installIcon(hostProgram, iconPath);
  if (!icon) ok = removeFile(iconPath) && ok;
  const std::string iconLine = icon ? std::string("Icon=") + kIconName + "\n" : std::string();

  // The verbs' own entries, and the one that opens an archive in the window
  // when the association is ours.
  const std::string applications = dataHome() + "/applications/";
  std::map<std::string, std::string> entries;
  for (const auto& verb : verbs) {
    entries[std::string(kPrefix) + "-" + slug(verb.name) + ".desktop"] =
        "[Desktop Entry]\nType=Application\nName=" + menuText(verb.name) +
        "\nComment=VMK_ATLAS: " + menuText(verb.name) + "\nExec=" + entryValue(verb.exec) + "\n" +
        iconLine + "MimeType=" + verb.cls->mimeTypes + "\nNoDisplay=true\nTerminal=false\n";
  }
  const bool zipVerbs = std::any_of(verbs.begin(), verbs.end(), [&](const Verb& v) {
    return v.cls->group == "zip";
  });
  const bool ownZip = associated && zipVerbs;
  if (ownZip)
    entries[kDesktopEntryId] = "[Desktop Entry]\nType=Application\nName=VMK_ATLAS\n"
                               "Comment=Zip archive browser\nExec=" +
                               entryValue(execWord(hostProgram) + " %f") + "\n" + iconLine +
                               "MimeType=" + kZipMime + ";\nNoDisplay=true\nTerminal=false\n";

  // One service menu per class, with that class's verbs as its actions.
  const std::string serviceMenus = dataHome() + "/kio/servicemenus/";
  std::map<std::string, std::string> menus;
  for (const auto& cls : classes) {
    std::string actions, sections;
    for (const auto& verb : verbs) {
      if (verb.cls != &cls) continue;
      actions += slug(verb.name) + ";";
      sections += "\n[Desktop Action " + slug(verb.name) + "]\nName=" + menuText(verb.name) +
                  "\n" + iconLine + "Exec=" + entryValue(verb.exec) + "\n";
    }
    if (actions.empty()) continue;
    menus[std::string(kPrefix) + "-" + cls.group + ".desktop"] =
        "[Desktop Entry]\nType=Service\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\nMimeType=" +
        cls.mimeTypes + "\nActions=" + actions + "\n" + sections;
  }

  for (const auto& [folder, files, executable] :
       {std::tuple{applications, &entries, false}, std::tuple{serviceMenus, &menus, true}}) {
    for (const auto& name : ourEntries(folder))
      if (!files->count(name)) ok = removeFile(folder + name) && ok;
    // KDE runs service menus from the user's folder only when they are
    // marked executable.
    for (const auto& [name, text] : *files) ok = writeText(folder + name, text, executable) && ok;
  }
  return updateMimeApps(ownZip) && ok;
}

}  // namespace platform
