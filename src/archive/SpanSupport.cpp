#include "archive/SpanSupport.h"

#include <new>

#include "archive/Messages.h"
#include "archive/ZipArchiver.h"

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
    zip.ReportMessage(kUnknownSpanError, e.what());
    return -9;
  }
  return 0;
}

void announceLocalRecord(TZipArchiver& zip, const std::string& name, uint32_t packed,
                         uint16_t extraLength, bool descriptor) {
  const auto nameLength = static_cast<uint16_t>(name.size());
  if (zip.OnMessage) zip.OnMessage(zip, 0, messageText(msg::Copying) + shownName(name));
  if (zip.OnProgress) {
    const int64_t size = static_cast<int64_t>(packed) + nameLength + extraLength +
                         static_cast<int64_t>(kLocalHeaderSize) +
                         (descriptor ? static_cast<int64_t>(kDataDescriptorSize) : 0);
    zip.OnProgress(zip, ProgressType::FileStarted, shownName(name), size);
  }
}

}  // namespace archive::span
