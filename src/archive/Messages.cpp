/*
 * Maps each message id to its fixed text and builds the strings callers show or log. catalogueText
 * looks an id up in one static table, and messageText turns a miss into a fallback that names the
 * id. The three formatMessage overloads pass a found text through formatWith with one int, two
 * ints or one string. When the id is missing, the fallback is returned as it stands and gets no
 * arguments.
 */
#include "archive/Messages.h"

#include <cstdio>
#include <unordered_map>

namespace archive {
namespace {

// The catalogue, in the order and groups of MessageIds.h.
const std::unordered_map<int, const char*>& catalogue() {
  // A function-local static: the table is built on the first call and the same map is returned on
  // every later call. C++ makes that first initialisation happen once even when callers arrive
  // concurrently. Each entry points at a string literal, so the texts live for the whole program.
  static const std::unordered_map<int, const char*> table = {
      {msg::AbortZipLibrary, "Fatal Error in VMKZIP.DLL: abort exception"},
      {msg::NoZipSpecified, "Error - no zip file specified!"},
      {msg::OutOfMemory, "Requested memory not available"},
      {msg::PasswordMismatch, "Erreur - Mot de passe incorrect"},
      {msg::Copying, "Copying: "},
      {msg::NoAddPassword, "Erreur - pas de mot de passe donn\u00e9"},
      {msg::NoExtractPassword, "Erreur - pas de mot de passe donn\u00e9"},
      {msg::PasswordOk, "&Ok"},
      {msg::PasswordCancel, "&Annuler"},
      {msg::PasswordTitle, "Mot de Passe"},
      {msg::PasswordPrompt, "Entrer votre mot de passe "},
      {msg::PasswordConfirm, "Confirmer votre mot de passe "},
      {msg::ListSeekError, "Seek error reading Zip archive!"},
      {msg::ListUnknownError, "Unknown error in List() function\n"},
      {msg::ListStructureWarning, "Warning - Error in zip structure!"},
      {msg::ListGarbageWarning, "Warning - Garbage at the end of the zipfile!"},
      {msg::NoFilesToZip, "Error - no files to zip!"},
      {msg::UnattendedNoPassword, "Unattended action not possible without a password"},
      {msg::SpanFreshenUpdate, "AddFreshen or AddUpdate not possible on a spanned archive"},
      {msg::AutoSfxFailed, "Error %.1d occurred during Auto SFX creation."},
      {msg::NothingToDelete, "Error - no files selected for deletion"},
      {msg::AbortUnzipLibrary, "Fatal Error in VMKUNZIP.DLL: abort exception"},
      {msg::UnattendedExtract, "Warning - Unattended Extract: possible not all files extracted"},
      {msg::ZipLibraryLoaded, "VMKZIP.DLL Loaded"},
      {msg::ZipExecMissing, "ZipLibExec function not found in VMKZIP.DLL!"},
      {msg::ZipVersionMissing, "GetZipLibVersion function not found in VMKZIP.DLL!"},
      {msg::ZipLibraryNotFound, "VMKZIP.DLL not found!"},
      {msg::UnzipLibraryLoaded, "VMKUNZIP.DLL Loaded!"},
      {msg::UnzipExecMissing, "UnzipLibExec function not found in VMKUNZIP.DLL!"},
      {msg::UnzipVersionMissing, "GetUnzipLibVersion function not found in VMKUNZIP.DLL!"},
      {msg::UnzipLibraryNotFound, "VMKUNZIP.DLL not found!"},
      {msg::SfxStringsTooLong, "Error - On or more of the 4 property strings mentioned below exceeds 255 characters!"},
      {msg::SfxStubMissing, "Error - VMKSFX.BIN not found!"},
      {msg::SfxNotAZipFile, "Error: input file is not a zip file"},
      {msg::NoExeSpecified, "Error - no .EXE file specified"},
      {msg::NotAnExe, "Error: input file is not an .EXE file"},
      {msg::SfxTypeUnknown, "Error determining the type of SFX archive"},
      {msg::InputFileMissing, "Input file does not exist"},
      {msg::ZipNotOpened, "Zip file could not be opened"},
      {msg::InvalidDrive, "Not a valid drive: %s"},
      {msg::DriveNotDefined, "Drive %s is NOT defined"},
      {msg::VolumeLabelNotSet, "Volume label could not be set"},
      {msg::NoMemoryForBox, "Not enough memory to display MsgBox"},
      {msg::UserCanceled, "User canceled operation"},
      {msg::SeekInputError, "Seek error in input file"},
      {msg::OutputNotCreated, "Creation of output file failed"},
      {msg::WriteError, "Write error in output file"},
      {msg::EndRecordReadError, "Error while reading the End Of Central Directory"},
      {msg::LocalHeaderReadError, "Error while reading a local header"},
      {msg::CentralHeaderReadError, "Error while reading a central header"},
      {msg::LocalSignatureWrong, "A local header signature is wrong"},
      {msg::CentralSignatureWrong, "A central header signature is wrong"},
      {msg::LocalNameReadError, "Error while reading a local file name"},
      {msg::CentralNameReadError, "Error while reading a central file name"},
      {msg::LocalExtraReadError, "Error while reading a local extra field"},
      {msg::CentralExtraReadError, "Error while reading a central extra field"},
      {msg::DescriptorError, "Error while reading/writing a data descriptor area"},
      {msg::ZippedDataReadError, "Error while reading zipped data"},
      {msg::FileCommentReadError, "Error while reading a file comment"},
      {msg::ArchiveCommentReadError, "Error while reading the archive comment"},
      {msg::UnknownSpanError, "UnKnown error in function ReadSpan() or WriteSpan()\n"},
      {msg::UnattendedSpanning, "Unattended disk spanning not implemented"},
      {msg::LocalHeaderNotFound, "A local header not found in internal structure"},
      {msg::TempFileNotCreated, "Temporary file could not be created"},
      {msg::LocalHeaderWriteError, "Error while writing a local header"},
      {msg::CentralHeaderWriteError, "Error while writing a central header"},
      {msg::EndRecordWriteError, "Error while writing the End Of Central Directory"},
      {msg::MarkerReadError, "Error while reading a Extended Local signature"},
      {msg::NotEnoughSpace, "This disk has not enough free space available"},
      {msg::InsertLastDisk, "Please insert last disk"},
      {msg::InsertVolumeOf, "Please insert disk volume %.1d of %.1d"},
      {msg::InDrive, "\nin drive: %s"},
      {msg::NotAZipArchive, "This archive is not a valid Zip archive"},
      {msg::FirstDiskOfSet, "This is the first disk in a backup set,\nplease insert the last disk of this set"},
      {msg::NthDiskOfSet, "This is the %dth disk in a backup set,\nplease insert the last disk of this set"},
      {msg::FileExists, "There is already a file %s\nDo you want to overwrite this file"},
      {msg::PreviousDisk, "ATTENTION: This is previous disk no %d!!!\nAre you sure you want to overwrite the contents"},
      {msg::SfxCannotSpan, "Error - Self extracting archives(.exe) can not be spanned"},
      {msg::CentralNameCopyError, "Error while copying a filename of a CEH structure"},
      {msg::EndRecordSkipError, "Seek error while skipping a EOC structure"},
      {msg::CommentCopyError, "Error while copying the zip archive comment"},
      {msg::FirstFileOfSet, "This is the first file in a backup set,\nplease choose the last file of this set"},
      {msg::InsertVolume, "Please insert disk volume %.1d"},
      {msg::CentralDirectoryName, "Central directory"},
  };
  return table;
}

// The catalogue's texts are ours and hold at most the placeholders their
// callers pass, so formatting them with printf is safe; values never become
// formats.
template <typename... Args>
std::string formatWith(const std::string& format, Args... args) {
  // The first pass only measures. With a null buffer and size 0, snprintf writes nothing and
  // returns the length the result would have, without the terminator. For "Please insert disk
  // volume %.1d of %.1d" with 2 and 5, that is the length of "Please insert disk volume 2 of 5",
  // 32.
  int n = std::snprintf(nullptr, 0, format.c_str(), args...);
  // A negative result means snprintf could not format. The text then goes back unformatted rather
  // than as an empty string.
  if (n < 0) return format;
  // One byte more than measured, so the second snprintf has room for its terminating NUL and does
  // not cut off the last character.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), args...);
  // Drops that NUL again so the string's size is exactly n.
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

// A hit is copied from the literal into a new std::string. A miss is reported as nullopt rather
// than an empty text, so callers can tell the two apart.
std::optional<std::string> catalogueText(int id) {
  auto it = catalogue().find(id);
  if (it == catalogue().end()) return std::nullopt;
  return std::string(it->second);
}

// Never fails. An unknown id such as 99999 yields the fixed notice followed by "99999", so the
// caller still has something to show and the missing id can be traced.
std::string messageText(int id) {
  if (auto text = catalogueText(id)) return *text;
  return "The message table is probably not linked to the executable\nMissing String ID is: " +
         std::to_string(id);
}

// Formats only a text the catalogue has; for an unknown id it returns messageText's fallback
// untouched. E.g. msg::AutoSfxFailed with 3 gives "Error 3 occurred during Auto SFX creation."
std::string formatMessage(int id, int value) {
  auto text = catalogueText(id);
  return text ? formatWith(*text, value) : messageText(id);
}

// The text's two placeholders take the values in order: msg::InsertVolumeOf with 2 and 5 gives
// "Please insert disk volume 2 of 5".
std::string formatMessage(int id, int value1, int value2) {
  auto text = catalogueText(id);
  return text ? formatWith(*text, value1, value2) : messageText(id);
}

// The string reaches snprintf as its c_str(), which stays valid for the whole call. For example,
// msg::InvalidDrive with "Q:" yields "Not a valid drive: Q:".
std::string formatMessage(int id, const std::string& value) {
  auto text = catalogueText(id);
  return text ? formatWith(*text, value.c_str()) : messageText(id);
}

}  // namespace archive
