#pragma once
// Raw deflate decoded piece by piece, for entries too big to decode in one
// piece. ISA-L's inflater decodes such entries two to three times as fast
// as zlib's, in a fixed state of about 90 KB.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace unziplib {

class StreamInflater {
 public:
  enum class Step {
    More,     // give more input or more room
    End,      // the stream's last block is decoded and flushed
    Damaged,  // the data is not deflate
  };

  StreamInflater();
  ~StreamInflater();
  StreamInflater(const StreamInflater&) = delete;
  StreamInflater& operator=(const StreamInflater&) = delete;

  // False when the inflater's state could not be made.
  bool ok() const { return m_state != nullptr; }

  // The next piece of input; the previous one must be used up.
  void input(const uint8_t* bytes, size_t count);
  bool inputUsed() const;

  // Decodes into `out`, at most `room` bytes; `produced` tells how many.
  // A step that produces nothing with its input used up needs more input.
  Step decode(uint8_t* out, size_t room, size_t& produced);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace unziplib
