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

}  // namespace archive::span
