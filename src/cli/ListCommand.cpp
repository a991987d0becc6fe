#include "cli/ListCommand.h"

#include <cstdio>
#include <vector>

#include "archive/ZipArchiver.h"
#include "cli/CollectedMessage.h"
#include "cli/ConsoleUi.h"
#include "cli/Conventions.h"
#include "cli/EntrySelection.h"
#include "cli/ExitCodes.h"
#include "cli/JsonOutput.h"
#include "cli/ListOptions.h"
#include "cli/TableOutput.h"
#include "cli/VerbCommandLine.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/WinPath.h"

namespace cli {

namespace {

// The platform turns every character of a code page it cannot convert from
// into '?', which would list names as rows of question marks without a word.
// A real code page defines at least some of its upper 128 characters.
bool oemCodePageUsable() {
  std::string upper;
  for (int c = 0x80; c <= 0xFF; ++c) upper += static_cast<char>(c);
  std::string converted = platform::oemToAnsi(upper);
  return converted.find_first_not_of('?') != std::string::npos;
}

int listArchive(const ListOptions& options) {
  if (options.oemCodePage) {
    platform::setOemCodePage(*options.oemCodePage);
    if (!oemCodePageUsable())
      return usageError("list", "code page " + std::to_string(*options.oemCodePage) +
                                    " cannot be converted from on this system");
  }

  const std::string winPath = platform::expandFileName(platform::toWindowsPath(options.archive));
  // The component treats a missing file as an archive still to be made and
  // says nothing, which would read as an empty listing here.
  if (!platform::fileExists(winPath)) {
    const char* why = platform::directoryExists(winPath) ? "is a folder, not a file"
                                                         : "no such file";
    const std::string text = options.archive + ": " + why;
    if (options.json) {
      // Scripts get their object whatever the outcome; "archive" is the
      // component's name, empty as after any reading that failed.
      nlohmann::ordered_json out{{"archive", ""},
                                 {"entry_count", 0},
                                 {"entries", nlohmann::ordered_json::array()},
                                 {"messages", nlohmann::ordered_json::array(
                                                  {{{"id", 0}, {"code", 0}, {"text", forScript(text)}}})}};
      std::string json = dumpJson(out) + "\n";
      std::fwrite(json.data(), 1, json.size(), stdout);
      std::fflush(stdout);
    } else {
      std::fprintf(stderr, "vmkzip: %s\n", printable(forPerson(text), false).c_str());
    }
    return kExitError;
  }

  ConsoleUi consoleUi;
  platform::ScopedUi scopedUi(consoleUi);

  archive::TZipArchiver zip;
  zip.SetUnattended(true);
  zip.SetCodePage(options.codePage);
  std::vector<CollectedMessage> messages;
  zip.OnMessage = [&](archive::TZipArchiver& sender, int errCode, const std::string& text) {
    messages.push_back({sender.ErrorCode, errCode, text});
    // The JSON object carries the messages; a table reader sees them here.
    if (!options.json)
      std::fprintf(stderr, "vmkzip: %s: %s\n", printable(forPerson(options.archive), false).c_str(),
                   printable(forPerson(text), false).c_str());
  };

  zip.SetZipFileName(winPath);
  // An error leaves ZipFileName empty; warnings do not.
  bool listed = !zip.ZipFileName().empty();
  EntrySelection selection;
  const bool choosing = !options.specs.empty() || !options.excludes.empty();
  if (listed && choosing) {
    selection = selectEntries(zip, options.specs, options.excludes);
    for (const std::string& spec : selection.unmatched) {
      messages.push_back(nothingFound(spec));
      if (!options.json)
        std::fprintf(stderr, "vmkzip: %s\n", printable(messages.back().text, false).c_str());
      listed = false;
    }
  }
  const std::vector<int>* only = choosing ? &selection.indices : nullptr;

  if (options.json) {
    std::string text = dumpJson(listingToJson(zip, messages, only));
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else if (listed || (choosing && !zip.ZipFileName().empty())) {
    printListing(stdout, zip, only);
  }
  if (std::fflush(stdout) != 0) {
    std::perror("vmkzip: writing the listing");
    return kExitError;
  }
  return listed ? kExitOk : kExitError;
}

}  // namespace

int runList(std::span<const std::string> args) {
  return runParsed(parseListOptions(args), "list", kListUsage, listArchive);
}

}  // namespace cli
