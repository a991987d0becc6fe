#pragma once
// The program's help: a document of our own in HTML beside the program,
// opened at a topic in the desktop's browser.

#include <string>

namespace browser {

// The help file's name as the program asks for it.
inline constexpr const char* kHelpFileName = "velomark.hlp";

// Opens `helpFile` (Windows form) at the topic with this context number.
// The help is an HTML document; when a file of the same name with ".html"
// lies beside the one asked for, that one is opened. False when neither
// exists or no browser could be started.
bool OpenHelpTopic(const std::string& helpFile, int topic);

// The address OpenHelpTopic opens: a file URL with the topic's anchor.
std::string HelpTopicUrl(const std::string& hostFile, int topic);

}  // namespace browser
