// A window of a regular file mapped read-only, so that bytes only passed
// over are counted where the page cache holds them instead of being copied
// out first. A file cut short under the window would raise SIGBUS on its
// pages past the new end: while a Guard lives, such a fault maps zero pages
// there instead and marks the window spoilt, and the caller reads those
// bytes again the ordinary way, meeting the file's new end.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/files.h"

namespace kelp {

class MappedWindow {
 public:
  static constexpr uint64_t NotSpoilt = UINT64_MAX;

  MappedWindow() = default;
  ~MappedWindow() { unmap(); }
  MappedWindow(const MappedWindow&) = delete;
  MappedWindow& operator=(const MappedWindow&) = delete;

  // Map up to length bytes of the open regular file from offset on, as far
  // as the file reaches now. Nothing is mapped when fewer than atLeast
  // bytes are left from offset to the end, or when the file cannot be
  // mapped at all (data that may wait, a device, any error).
  enum class Mapping { Mapped, NearTheEnd, Refused };
  Mapping map(Files& files, int handle, uint64_t offset, size_t length, size_t atLeast);
  void unmap();
  bool mapped() const { return base_ != nullptr; }
  // The file offsets the window holds: [start(), end()).
  uint64_t start() const { return start_; }
  uint64_t end() const { return start_ + length_; }
  bool holds(uint64_t from, uint64_t to) const { return mapped() && from >= start_ && to <= end(); }
  const uint8_t* at(uint64_t offset) const { return base_ + (offset - start_); }
  // The file offset of the first page that faulted, or NotSpoilt: from
  // there on the window holds zeros, not the file.
  uint64_t spoiltAt() const { return spoiltAt_.load(std::memory_order_relaxed); }
  bool spoilt() const { return spoiltAt() != NotSpoilt; }
  static size_t pageSize();
  // The open file now ends before the window does (it was cut short, and no
  // fault need have told): the window is marked spoilt from there. True
  // when the window is spoilt.
  bool cutShort(Files& files, int handle);

  // While it lives, a bus error from a page of the window is caught; any
  // other goes to the handler there was before.
  class Guard {
   public:
    explicit Guard(MappedWindow& w);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    MappedWindow* previous_;
    bool installed_ = false;
  };

 private:
  friend struct BusErrorCatch;
  // Zero pages over the window from the faulting address on (in the handler).
  bool spoil(uintptr_t address) noexcept;

  std::atomic<const uint8_t*> base_ = nullptr;
  uint64_t start_ = 0;
  std::atomic<size_t> length_ = 0;
  std::atomic<uint64_t> spoiltAt_ = NotSpoilt;
};

}  // namespace kelp
