#pragma once
// The program's help: an HTML document of our own beside the help file name
// the program knows ("velomark.hlp" -> "velomark.html" in the same folder),
// opened at a topic in the desktop's browser. Each topic is an anchor
// "topic-<number>" of the document.

#include <string>

namespace platform {

// The address that shows `topic` of the help document standing for
// `helpFile` (Windows form): "file:///.../velomark.html#topic-219".
// "" when the document does not exist.
std::string helpTopicUrl(const std::string& helpFile, int topic);

// Opens that address with the desktop's opener (DesktopOpener.h). False
// when there is no document or no opener could be started.
bool openHelpTopic(const std::string& helpFile, int topic);

}  // namespace platform
