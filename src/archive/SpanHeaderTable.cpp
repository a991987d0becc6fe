/*
 * Keeps one record per central directory entry, in directory order. claim matches each local
 * header to a record by name, and central fetches record i by index after checking its name. A
 * cursor skips the claimed prefix, so headers arriving in directory order each match at once.
 */
#include "archive/SpanHeaderTable.h"

#include "archive/MessageIds.h"
#include "archive/ZipArchiverError.h"

namespace archive {
namespace {


bool sameAsciiIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only ASCII a-z are folded; all other bytes, including those of multibyte names, must match
    // exactly.
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

SpanHeaderRecord& SpanHeaderTable::add(std::string name, uint64_t packedSize) {
  SpanHeaderRecord& r = m_records.emplace_back();
  r.name = std::move(name);
  r.packedSize = packedSize;
  return r;
}

SpanHeaderRecord& SpanHeaderTable::claim(const std::string& name) {
  // Local headers come in the directory's order almost always: the first
  // unclaimed record is then the one, found without a walk over the many
  // claimed before it.
  while (m_firstUnclaimed < m_records.size() && m_records[m_firstUnclaimed].claimed)
    ++m_firstUnclaimed;
  if (m_firstUnclaimed < m_records.size() && m_records[m_firstUnclaimed].name == name) {
    m_records[m_firstUnclaimed].claimed = true;
    return m_records[m_firstUnclaimed];
  }
  SpanHeaderRecord* caseless = nullptr;
  // An exact spelling returns at once. Otherwise the first unclaimed caseless match is kept. For
  // unclaimed "A.TXT" then "a.txt", claiming "a.txt" passes over the first and takes the second.
  for (size_t i = m_firstUnclaimed; i < m_records.size(); ++i) {
    SpanHeaderRecord& r = m_records[i];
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
  // This check ignores `claimed` and letter case, so it accepts the record that any spelling of
  // the name claimed.
  if (i >= m_records.size() || !sameAsciiIgnoringCase(m_records[i].name, name))
    throw EZipArchiver(msg::LocalHeaderNotFound, true);
  return m_records[i];
}

}  // namespace archive
