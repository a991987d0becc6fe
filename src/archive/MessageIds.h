#pragma once
// Every id of the component's message catalogue, named once. The ids are
// fixed: stored logs, the backup window's message list (sorted by id) and
// callers that pick messages out by id rely on them. Every use in the code
// goes through these names; the texts live in Messages.cpp.

namespace archive::msg {

// 101xx General and password
inline constexpr int AbortZipLibrary = 10101;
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

// 102xx List
inline constexpr int ListSeekError = 10201;
inline constexpr int ListUnknownError = 10202;
inline constexpr int ListStructureWarning = 10203;
inline constexpr int ListGarbageWarning = 10204;

// 103xx Add
inline constexpr int NoFilesToZip = 10301;
inline constexpr int UnattendedNoPassword = 10302;
inline constexpr int SpanFreshenUpdate = 10303;
inline constexpr int AutoSfxFailed = 10304;

// 104xx Delete
inline constexpr int NothingToDelete = 10401;

// 105xx Extract
inline constexpr int AbortUnzipLibrary = 10501;
inline constexpr int UnattendedExtract = 10502;

// 106xx VMKZIP.DLL
inline constexpr int ZipLibraryLoaded = 10601;
inline constexpr int ZipExecMissing = 10602;
inline constexpr int ZipVersionMissing = 10603;
inline constexpr int ZipLibraryNotFound = 10604;

// 107xx VMKUNZIP.DLL
inline constexpr int UnzipLibraryLoaded = 10701;
inline constexpr int UnzipExecMissing = 10702;
inline constexpr int UnzipVersionMissing = 10703;
inline constexpr int UnzipLibraryNotFound = 10704;

// 108xx Making a self-extractor
inline constexpr int SfxStringsTooLong = 10801;
inline constexpr int SfxStubMissing = 10802;
inline constexpr int SfxNotAZipFile = 10803;

// 109xx Undoing a self-extractor
inline constexpr int NoExeSpecified = 10901;
inline constexpr int NotAnExe = 10902;
inline constexpr int SfxTypeUnknown = 10903;

// 110xx Multi-volume archives and file copying
inline constexpr int InputFileMissing = 11001;
inline constexpr int ZipNotOpened = 11002;
inline constexpr int InvalidDrive = 11003;
inline constexpr int DriveNotDefined = 11004;
inline constexpr int VolumeLabelNotSet = 11005;
inline constexpr int NoMemoryForBox = 11006;
inline constexpr int UserCanceled = 11007;
inline constexpr int SeekInputError = 11008;
inline constexpr int OutputNotCreated = 11009;
inline constexpr int WriteError = 11010;
inline constexpr int EndRecordReadError = 11011;
inline constexpr int LocalHeaderReadError = 11012;
inline constexpr int CentralHeaderReadError = 11013;
inline constexpr int LocalSignatureWrong = 11014;
inline constexpr int CentralSignatureWrong = 11015;
inline constexpr int LocalNameReadError = 11016;
inline constexpr int CentralNameReadError = 11017;
inline constexpr int LocalExtraReadError = 11018;
inline constexpr int CentralExtraReadError = 11019;
inline constexpr int DescriptorError = 11020;
inline constexpr int ZippedDataReadError = 11021;
inline constexpr int FileCommentReadError = 11022;
inline constexpr int ArchiveCommentReadError = 11023;
inline constexpr int UnknownSpanError = 11024;
inline constexpr int UnattendedSpanning = 11025;
inline constexpr int LocalHeaderNotFound = 11026;
inline constexpr int TempFileNotCreated = 11027;
inline constexpr int LocalHeaderWriteError = 11028;
inline constexpr int CentralHeaderWriteError = 11029;
inline constexpr int EndRecordWriteError = 11030;
inline constexpr int MarkerReadError = 11031;
inline constexpr int NotEnoughSpace = 11032;
inline constexpr int InsertLastDisk = 11033;
inline constexpr int InsertVolumeOf = 11034;
inline constexpr int InDrive = 11035;
inline constexpr int NotAZipArchive = 11036;
inline constexpr int FirstDiskOfSet = 11037;
inline constexpr int NthDiskOfSet = 11038;
inline constexpr int FileExists = 11039;
inline constexpr int PreviousDisk = 11040;
inline constexpr int SfxCannotSpan = 11041;
inline constexpr int CentralNameCopyError = 11042;
inline constexpr int EndRecordSkipError = 11043;
inline constexpr int CommentCopyError = 11044;
inline constexpr int FirstFileOfSet = 11045;
inline constexpr int InsertVolume = 11046;
inline constexpr int CentralDirectoryName = 11047;

}  // namespace archive::msg
