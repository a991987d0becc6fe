#include "archive/Messages.h"

#include <cstdio>
#include <unordered_map>

namespace archive {
namespace {

// The catalogue. Ids are grouped by their hundreds: 101xx general and
// password, 102xx List, 103xx Add, 104xx Delete, 105xx Extract, 106xx/107xx
// the two libraries, 108xx/109xx self-extractor conversions, 110xx
// multi-volume archives and file copying.
const std::unordered_map<int, const char*>& catalogue() {
  static const std::unordered_map<int, const char*> table = {
      {10101, "Fatal Error in VMKZIP.DLL: abort exception"},
      {10102, "Error - no zip file specified!"},
      {10103, "Requested memory not available"},
      {10104, "Erreur - Mot de passe incorrect"},
      {10105, "Copying: "},
      {10150, "Erreur - pas de mot de passe donn\u00e9"},
      {10151, "Erreur - pas de mot de passe donn\u00e9"},
      {10152, "&Ok"},
      {10153, "&Annuler"},
      {10154, "Mot de Passe"},
      {10155, "Entrer votre mot de passe "},
      {10156, "Confirmer votre mot de passe "},
      {10201, "Seek error reading Zip archive!"},
      {10202, "Unknown error in List() function\n"},
      {10203, "Warning - Error in zip structure!"},
      {10204, "Warning - Garbage at the end of the zipfile!"},
      {10301, "Error - no files to zip!"},
      {10302, "Unattended action not possible without a password"},
      {10303, "AddFreshen or AddUpdate not possible on a spanned archive"},
      {10304, "Error %.1d occurred during Auto SFX creation."},
      {10401, "Error - no files selected for deletion"},
      {10501, "Fatal Error in VMKUNZIP.DLL: abort exception"},
      {10502, "Warning - Unattended Extract: possible not all files extracted"},
      {10601, "VMKZIP.DLL Loaded"},
      {10602, "ZipLibExec function not found in VMKZIP.DLL!"},
      {10603, "GetZipLibVersion function not found in VMKZIP.DLL!"},
      {10604, "VMKZIP.DLL not found!"},
      {10701, "VMKUNZIP.DLL Loaded!"},
      {10702, "UnzipLibExec function not found in VMKUNZIP.DLL!"},
      {10703, "GetUnzipLibVersion function not found in VMKUNZIP.DLL!"},
      {10704, "VMKUNZIP.DLL not found!"},
      {10801, "Error - On or more of the 4 property strings mentioned below exceeds 255 characters!"},
      {10802, "Error - VMKSFX.BIN not found!"},
      {10803, "Error: input file is not a zip file"},
      {10901, "Error - no .EXE file specified"},
      {10902, "Error: input file is not an .EXE file"},
      {10903, "Error determining the type of SFX archive"},
      {11001, "Input file does not exist"},
      {11002, "Zip file could not be opened"},
      {11003, "Not a valid drive: %s"},
      {11004, "Drive %s is NOT defined"},
      {11005, "Volume label could not be set"},
      {11006, "Not enough memory to display MsgBox"},
      {11007, "User canceled operation"},
      {11008, "Seek error in input file"},
      {11009, "Creation of output file failed"},
      {11010, "Write error in output file"},
      {11011, "Error while reading the End Of Central Directory"},
      {11012, "Error while reading a local header"},
      {11013, "Error while reading a central header"},
      {11014, "A local header signature is wrong"},
      {11015, "A central header signature is wrong"},
      {11016, "Error while reading a local file name"},
      {11017, "Error while reading a central file name"},
      {11018, "Error while reading a local extra field"},
      {11019, "Error while reading a central extra field"},
      {11020, "Error while reading/writing a data descriptor area"},
      {11021, "Error while reading zipped data"},
      {11022, "Error while reading a file comment"},
      {11023, "Error while reading the archive comment"},
      {11024, "UnKnown error in function ReadSpan() or WriteSpan()\n"},
      {11025, "Unattended disk spanning not implemented"},
      {11026, "A local header not found in internal structure"},
      {11027, "Temporary file could not be created"},
      {11028, "Error while writing a local header"},
      {11029, "Error while writing a central header"},
      {11030, "Error while writing the End Of Central Directory"},
      {11031, "Error while reading a Extended Local signature"},
      {11032, "This disk has not enough free space available"},
      {11033, "Please insert last disk"},
      {11034, "Please insert disk volume %.1d of %.1d"},
      {11035, "\nin drive: %s"},
      {11036, "This archive is not a valid Zip archive"},
      {11037, "This is the first disk in a backup set,\nplease insert the last disk of this set"},
      {11038, "This is the %dth disk in a backup set,\nplease insert the last disk of this set"},
      {11039, "There is already a file %s\nDo you want to overwrite this file"},
      {11040, "ATTENTION: This is previous disk no %d!!!\nAre you sure you want to overwrite the contents"},
      {11041, "Error - Self extracting archives(.exe) can not be spanned"},
      {11042, "Error while copying a filename of a CEH structure"},
      {11043, "Seek error while skipping a EOC structure"},
      {11044, "Error while copying the zip archive comment"},
      {11045, "This is the first file in a backup set,\nplease choose the last file of this set"},
      {11046, "Please insert disk volume %.1d"},
      {11047, "Central directory"},
  };
  return table;
}

// The catalogue's texts are ours and hold at most the placeholders their
// callers pass, so formatting them with printf is safe; values never become
// formats.
template <typename... Args>
std::string formatWith(const std::string& format, Args... args) {
  int n = std::snprintf(nullptr, 0, format.c_str(), args...);
  if (n < 0) return format;
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), args...);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

std::optional<std::string> catalogueText(int id) {
  auto it = catalogue().find(id);
  if (it == catalogue().end()) return std::nullopt;
  return std::string(it->second);
}

std::string messageText(int id) {
  if (auto text = catalogueText(id)) return *text;
  return "The message table is probably not linked to the executable\nMissing String ID is: " +
         std::to_string(id);
}

std::string formatMessage(int id, int value) {
  auto text = catalogueText(id);
  return text ? formatWith(*text, value) : messageText(id);
}

std::string formatMessage(int id, int value1, int value2) {
  auto text = catalogueText(id);
  return text ? formatWith(*text, value1, value2) : messageText(id);
}

std::string formatMessage(int id, const std::string& value) {
  auto text = catalogueText(id);
  return text ? formatWith(*text, value.c_str()) : messageText(id);
}

}  // namespace archive
