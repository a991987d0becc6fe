#include "platform/HelpViewer.h"

#include <cctype>
#include <sys/stat.h>

#include "platform/DesktopOpener.h"
#include "platform/WinPath.h"

namespace platform {
namespace {

// A host path as the path of a file: URL (RFC 8089), every byte outside the
// unreserved set and "/" percent-encoded.
std::string fileUrl(const std::string& hostPath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : hostPath) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace

std::string helpTopicUrl(const std::string& helpFile, int topic) {
  const std::string host = windowsToHost(changeFileExt(helpFile, ".html"));
  struct stat st {};
  if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return fileUrl(host) + "#topic-" + std::to_string(topic);
}

bool openHelpTopic(const std::string& helpFile, int topic) {
  const std::string url = helpTopicUrl(helpFile, topic);
  return !url.empty() && openWithDesktop(url).has_value();
}

}  // namespace platform
