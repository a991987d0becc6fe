#pragma once
// The component's message catalogue: numbered texts 10101 to 11047. The
// ids and texts are fixed; the windows and the log show them as they stand.

#include <optional>
#include <string>

namespace archive {

// The text for id, or nullopt when the catalogue has none.
std::optional<std::string> catalogueText(int id);
// The text for id, or the fallback that names the missing id.
std::string messageText(int id);

// The catalogue text formatted with its placeholders (%s, %d, %.1d). When id
// is missing the fallback is returned unformatted.
std::string formatMessage(int id, int value);
std::string formatMessage(int id, int value1, int value2);
std::string formatMessage(int id, const std::string& value);

// Ids used by name in the engine.
namespace msg {
inline constexpr int AbortZipLibrary = 10101;
inline constexpr int AbortUnzipLibrary = 10501;
inline constexpr int NoZipSpecified = 10102;
inline constexpr int OutOfMemory = 10103;
inline constexpr int PasswordMismatch = 10104;
inline constexpr int Copying = 10105;
inline constexpr int NoAddPassword = 10150;
inline constexpr int NoExtractPassword = 10151;
inline constexpr int PasswordOk = 10152;
inline constexpr int PasswordCancel = 10153;
inline constexpr int PasswordTitle = 10154;
inline constexpr int PasswordPrompt = 10155;
inline constexpr int PasswordConfirm = 10156;
inline constexpr int ListSeekError = 10201;
inline constexpr int ListUnknownError = 10202;
inline constexpr int ListStructureWarning = 10203;
inline constexpr int ListGarbageWarning = 10204;
inline constexpr int InputFileMissing = 11001;
inline constexpr int ZipNotOpened = 11002;
inline constexpr int InvalidDrive = 11003;
inline constexpr int DriveNotDefined = 11004;
inline constexpr int UserCanceled = 11007;
inline constexpr int SeekInputError = 11008;
inline constexpr int EndRecordReadError = 11011;
inline constexpr int CentralHeaderReadError = 11013;
inline constexpr int CentralSignatureWrong = 11015;
inline constexpr int CentralNameReadError = 11017;
inline constexpr int FileCommentReadError = 11022;
inline constexpr int UnattendedSpanning = 11025;
inline constexpr int InsertLastDisk = 11033;
inline constexpr int InsertVolumeOf = 11034;
inline constexpr int InDrive = 11035;
inline constexpr int NotAZipArchive = 11036;
inline constexpr int FirstDiskOfSet = 11037;
inline constexpr int NthDiskOfSet = 11038;
inline constexpr int FirstFileOfSet = 11045;
inline constexpr int InsertVolume = 11046;
}  // namespace msg

}  // namespace archive
