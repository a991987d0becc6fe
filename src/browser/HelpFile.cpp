/*
 * Opens a numbered help topic with the desktop's handler. It turns the chosen file into a
 * local-file URL whose fragment names the topic, and returns whether the opener reported success.
 */
#include "browser/HelpFile.h"

#include <QUrl>

#include "platform/DesktopOpener.h"
#include "platform/File.h"
#include "platform/WinPath.h"

namespace browser {

std::string HelpTopicUrl(const std::string& hostFile, int topic) {
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(hostFile));
  // Topic 12 gives the fragment "#topic12".
  url.setFragment("topic" + QString::number(topic));
  return url.toString(QUrl::FullyEncoded).toStdString();
}

bool OpenHelpTopic(const std::string& helpFile, int topic) {
  // An .html sibling is preferred over the given file. The first candidate that exists decides the
  // result, with no fallback if opening it fails.
  for (const std::string& candidate : {platform::changeFileExt(helpFile, ".html"), helpFile}) {
    if (!platform::fileExists(candidate)) continue;
    const std::string host = platform::windowsToHost(candidate);
    return platform::openWithDesktop(HelpTopicUrl(host, topic)).has_value();
  }
  return false;
}

}  // namespace browser
