/*
 * Shared helpers of WriteSpan and ReadSpan. runSpanStep turns what a span step throws into a
 * result code, reported once through the archiver. The two header readers check a record's
 * signature, take the fields the copies need and then read the entry name from the stream standing
 * right behind the header. announceLocalRecord sends the copying notice and the size of the whole
 * local record to the archiver's callbacks.
 */
#include "archive/SpanSupport.h"

#include <new>

#include "archive/Messages.h"
#include "archive/ZipArchiver.h"
#include "archive/ZipRecords.h"
#include "zipformat/CentralHeader.h"

namespace archive::span {

int runSpanStep(TZipArchiver& zip, const std::function<void()>& step) {
  try {
    step();
  } catch (const EZipArchiver& e) {
    zip.ReportException(e);
    return -7;
  } catch (const std::bad_alloc&) {
    zip.ReportMessage(msg::OutOfMemory);
    return -8;
  } catch (const std::exception& e) {
    zip.ReportMessage(msg::UnknownSpanError, e.what());
    return -9;
  }
  return 0;
}

LocalHeaderFields readLocalHeaderName(std::span<const uint8_t> header, platform::File& in,
                                      std::string& name) {
  const auto r = recordReader(header);
  if (r.u32(0) != kLocalHeaderSig) throw EZipArchiver(msg::LocalSignatureWrong, true);
  LocalHeaderFields fields;
  fields.flags = r.u16(6);
  fields.packedSize = r.u32(18);
  fields.nameLength = r.u16(26);
  fields.extraLength = r.u16(28);
  // The reused name buffer is resized first, so no bytes of an earlier, longer name remain; a zero
  // length gives an empty name and an empty read.
  name.resize(fields.nameLength);
  if (in.readFully(name.data(), fields.nameLength) != fields.nameLength)
    throw EZipArchiver(msg::LocalNameReadError, true);
  return fields;
}

CentralHeaderFields readCentralHeaderName(std::span<const uint8_t> header, platform::File& in,
                                          std::string& name) {
  const zipformat::CentralHeader h = zipformat::parseCentralHeader(recordReader(header));
  if (h.signature != kCentralHeaderSig) throw EZipArchiver(msg::CentralSignatureWrong, true);
  CentralHeaderFields fields;
  fields.packedSize = h.compressedSize;
  fields.nameLength = h.nameLength;
  fields.extraLength = h.extraLength;
  fields.commentLength = h.commentLength;
  name.resize(fields.nameLength);
  if (in.readFully(name.data(), fields.nameLength) != fields.nameLength)
    throw EZipArchiver(msg::CentralNameReadError, true);
  return fields;
}

void announceLocalRecord(TZipArchiver& zip, const std::string& name, uint32_t packed,
                         uint16_t extraLength, bool descriptor) {
  const auto nameLength = static_cast<uint16_t>(name.size());
  if (zip.OnMessage) zip.OnMessage(zip, 0, messageText(msg::Copying) + shownName(name));
  if (zip.OnProgress) {
    // The progress size covers the whole record: for example 1000 packed bytes, an 8-byte name and
    // a 4-byte extra field give 1000 + 8 + 4 + 30 = 1042, plus the descriptor size when there is
    // one.
    const int64_t size = static_cast<int64_t>(packed) + nameLength + extraLength +
                         static_cast<int64_t>(kLocalHeaderSize) +
                         (descriptor ? static_cast<int64_t>(kDataDescriptorSize) : 0);
    zip.OnProgress(zip, ProgressType::FileStarted, shownName(name), size);
  }
}

}  // namespace archive::span
