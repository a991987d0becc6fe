/*
 * Turns an opened archive's directory and the messages gathered while reading it into one JSON
 * object, and writes that object as a single line. ordered_json keeps keys in insertion order, so
 * fields appear exactly as listed. Archive-level fields come first, then one object per entry,
 * then the messages.
 */
#include "cli/JsonOutput.h"

#include "cli/Conventions.h"
#include "zipformat/MethodNames.h"

namespace cli {

// `only`, when given, holds the directory indices to show, in that order. entry_count stays the
// archive's full count: {2, 5} on a ten-entry archive gives two entries and an entry_count of 10.
nlohmann::ordered_json listingToJson(const archive::TZipArchiver& zip,
                                     const std::vector<CollectedMessage>& messages,
                                     const std::vector<int>* only) {
  using nlohmann::ordered_json;
  ordered_json entries = ordered_json::array();
  const int count = zip.EntryCount();
  const int shown = only ? static_cast<int>(only->size()) : count;
  for (int i = 0; i < shown; ++i) {
    const archive::ZipDirEntry& e = zip.Entry(only ? (*only)[static_cast<size_t>(i)] : i);
    entries.push_back(ordered_json{
        {"name", e.FileName},
        {"comment", e.FileComment},
        {"packed", e.PackedSize64},
        {"unpacked", e.UnpackedSize64},
        {"crc", e.Crc},
        {"method", e.Method},
        {"method_name", zipformat::methodName(e.Method)},
        {"flags", e.GeneralFlags},
        {"dos_datetime", e.DosDateTime},
        {"encrypted", e.Encrypted},
        {"creator_host", e.CreatorHost},
        {"creator_version", e.CreatorVersion},
        {"external_attributes", e.ExternalAttributes},
        {"local_header_offset", e.LocalHeaderOffset64},
        {"start_volume", e.StartVolume},
    });
  }
  // Only message texts and the archive name pass through forScript; entry names and comments go in
  // as stored.
  ordered_json messageList = ordered_json::array();
  for (const CollectedMessage& m : messages)
    messageList.push_back(ordered_json{{"id", m.id}, {"code", m.code}, {"text", forScript(m.text)}});

  return ordered_json{
      {"archive", forScript(zip.ZipFileName())},
      {"entry_count", count},
      {"comment", zip.ArchiveComment()},
      {"sfx_offset", zip.SfxOffset()},
      {"central_offset", zip.CentralOffset()},
      {"end_record_offset", zip.EndRecordOffset()},
      {"multi_volume", zip.MultiVolume()},
      {"last_volume", zip.LastVolumeNumber()},
      {"entries", std::move(entries)},
      {"messages", std::move(messageList)},
  };
}

// -1 gives no indentation, so the output is one line. false leaves non-ASCII characters unescaped,
// and invalid UTF-8 is replaced instead of making dump throw.
std::string dumpJson(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace cli
