#pragma once
// The component's side of the border with the two compression libraries:
// who the caller of a callback is, the callback itself, and the two guards an
// operation wraps around a library call. The libraries' side is
// LibraryRecords.h; the loading and the version queries are members of
// TZipArchiver, the filling of the parameter blocks is the implementation's
// (LibraryBridge.cpp).

#include <cstdint>
#include <string>

#include "libabi/LibraryRecords.h"

namespace archive {

class TZipArchiver;

enum class LibraryKind { Zip, Unzip };

// Gives a live component the 32-bit id that travels as `Caller` through the
// libraries and back into every callback. The id is released when the
// component is destroyed, so a late callback for a component that is gone
// finds nothing (and is answered with a stop).
class CallerRegistration {
 public:
  explicit CallerRegistration(TZipArchiver& component);
  ~CallerRegistration();
  CallerRegistration(const CallerRegistration&) = delete;
  CallerRegistration& operator=(const CallerRegistration&) = delete;

  uint32_t id() const { return m_id; }

 private:
  uint32_t m_id;
};

// The component registered under id; nullptr when there is none.
TZipArchiver* componentForCaller(uint32_t id);

// The callback whose native address every parameter block carries. It turns
// a library report into the component's events and answers -1 when the
// component wants the library to stop. Never lets an exception out: an event
// handler that throws stops the library, and the library call reports it.
int32_t libraryCallback(uint8_t* callbackRecord);

// The store-suffix list for the zip library: ".gif:.png:..." in the order of
// the enumeration; empty when no suffix is chosen.
std::string storeSuffixList(uint16_t addStoreSuffixBits);

// An operation's own load: when no window (or enclosing operation) has the
// library loaded, loads it for the life of the guard and frees it at the
// end; a library that was already loaded is left alone.
class ScopedLibraryLoad {
 public:
  ScopedLibraryLoad(TZipArchiver& component, LibraryKind kind);
  ~ScopedLibraryLoad();
  ScopedLibraryLoad(const ScopedLibraryLoad&) = delete;
  ScopedLibraryLoad& operator=(const ScopedLibraryLoad&) = delete;

  // The library is there for the operation (loaded before or by the guard).
  bool loaded() const;

 private:
  LibraryKind m_kind;
  bool m_ownLoad = false;
};

// One library call of an operation. CancelRequested is cleared when the
// guard is made and again when it ends, so a cancel belongs to exactly one
// call. exec() runs ZipLibExec / UnzipLibExec on a block made by
// BuildZipParams / BuildUnzipParams and stores the result as SuccessCount.
// Whatever goes wrong inside the call (an event handler that throws, the
// library throwing) is reported as msg::AbortZipLibrary /
// msg::AbortUnzipLibrary with SuccessCount 0. A library without both entry
// points is not called (its load has said so).
// ZipRunning / UnzipRunning stay the operation's business: they cover more
// than the call.
class LibraryCall {
 public:
  // `caller` is the component's id for the callbacks (CallerRegistration).
  LibraryCall(TZipArchiver& component, uint32_t caller, LibraryKind kind);
  ~LibraryCall();
  LibraryCall(const LibraryCall&) = delete;
  LibraryCall& operator=(const LibraryCall&) = delete;

  int32_t exec(vmklib::BlockBuilder& block);

 private:
  TZipArchiver& m_component;
  uint32_t m_caller;
  LibraryKind m_kind;
};

}  // namespace archive
