/*
 * Wraps ISA-L's inflate_state in a State allocated without throwing, so a failed allocation leaves
 * m_state null for ok() to report. input points the state at the caller's bytes without copying
 * them, and decode runs isal_inflate into the room given.
 */
#include "unziplib/StreamInflater.h"

#include <isa-l/igzip_lib.h>

#include <new>

namespace unziplib {

struct StreamInflater::State {
  inflate_state s;
};

StreamInflater::StreamInflater() : m_state(new (std::nothrow) State) {
  // About 90 KB: decoding tables and room for a window of output.
  if (m_state) isal_inflate_init(&m_state->s);  // raw deflate, 32 KB window
}

StreamInflater::~StreamInflater() = default;

void StreamInflater::input(const uint8_t* bytes, size_t count) {
  m_state->s.next_in = const_cast<uint8_t*>(bytes);
  m_state->s.avail_in = static_cast<uint32_t>(count);
}

bool StreamInflater::inputUsed() const { return m_state->s.avail_in == 0; }

StreamInflater::Step StreamInflater::decode(uint8_t* out, size_t room, size_t& produced) {
  inflate_state& s = m_state->s;
  s.next_out = out;
  s.avail_out = static_cast<uint32_t>(room);
  const int rc = isal_inflate(&s);
  // Room left unfilled is subtracted, so produced counts only bytes written; a negative return
  // code means damaged data.
  produced = room - s.avail_out;
  if (rc < 0) return Step::Damaged;
  return s.block_state == ISAL_BLOCK_FINISH ? Step::End : Step::More;
}

}  // namespace unziplib
