#pragma once
// What a fake compression library shares with the tests that load it. The
// fake records the parameter block it was handed and plays a script of
// callbacks; the test reaches its state through the exported function
// FakeLibraryState (the fake and the tests are built by the same compiler
// against the same standard library, so the state may hold C++ types).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fake {

// One callback the library makes.
struct Step {
  int32_t action = 0;
  int32_t code = 0;
  int32_t value = 0;
  std::string text;  // copied into Text; 512 bytes or more fill the field without a zero
  uint64_t value64 = 0;  // the whole size or count (0: an older library's record)
};

// One callback's outcome: the answer and the record as the callback left it.
struct Reply {
  int32_t answer = 0;
  int32_t action = 0;
  int32_t code = 0;
  int32_t value = 0;
  std::string text;  // up to the first zero byte
};

struct State {
  // Set by the test.
  std::vector<Step> script;
  int32_t result = 0;          // what the Exec entry returns
  uint32_t callerOverride = 0; // non-zero: sent as Caller instead of the block's

  // Recorded by the library.
  int execCalls = 0;
  std::vector<uint8_t> record;              // the fixed-size record as received
  std::map<size_t, std::string> strings;    // pointer field offset -> its string
  std::vector<std::string> specs;           // SpecList slots or SpecRecords
  bool specSlotsBeyondCountZero = true;     // older layouts: unused slots hold 0
  bool specRecordsReservedZero = true;      // newer layouts: bytes 4.. of each record
  std::vector<std::string> excludes;
  size_t passwordRoom = 0;  // bytes from the password to the next thing in the block
  std::vector<Reply> replies;

  void clear() { *this = State{}; }
};

}  // namespace fake

extern "C" fake::State* FakeLibraryState();
