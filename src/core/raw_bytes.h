// A byte buffer made without being cleared: for buffers every byte of which
// is written before it is read (blocks read from a file). A large one then
// costs no page until it is used, and a run that never uses it pays nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kelp {

template <typename T>
struct LeftUncleared : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = LeftUncleared<U>;
  };
  using std::allocator<T>::allocator;
  // A new element without a value is left as the memory has it.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }
};

using RawBytes = std::vector<uint8_t, LeftUncleared<uint8_t>>;

}  // namespace kelp
