#include "archive/SpanHeaderTable.h"

#include "archive/MessageIds.h"
#include "archive/ZipArchiverError.h"

namespace archive {
namespace {


bool sameAsciiIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

SpanHeaderRecord& SpanHeaderTable::add(std::string name, uint32_t packedSize) {
  SpanHeaderRecord& r = m_records.emplace_back();
  r.name = std::move(name);
  r.packedSize = packedSize;
  return r;
}

SpanHeaderRecord& SpanHeaderTable::claim(const std::string& name) {
  SpanHeaderRecord* caseless = nullptr;
  for (auto& r : m_records) {
    if (r.claimed) continue;
    if (r.name == name) {
      r.claimed = true;
      return r;
    }
    if (!caseless && sameAsciiIgnoringCase(r.name, name)) caseless = &r;
  }
  if (!caseless) throw EZipArchiver(msg::LocalHeaderNotFound, true);
  caseless->claimed = true;
  return *caseless;
}

SpanHeaderRecord& SpanHeaderTable::central(size_t i, const std::string& name) {
  if (i >= m_records.size() || !sameAsciiIgnoringCase(m_records[i].name, name))
    throw EZipArchiver(msg::LocalHeaderNotFound, true);
  return m_records[i];
}

}  // namespace archive
