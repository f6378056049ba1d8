#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace pc {

// A T whose bytes start at zero, on the heap straight from calloc: the pages
// of a large one cost nothing until something touches them, which keeps
// starting a machine cheap when its program uses little of its memory.
template <typename T>
class Zeroed {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

 public:
  Zeroed() : block_(static_cast<T*>(std::calloc(1, sizeof(T)))) {
    if (!block_) throw std::bad_alloc();
  }

  T& operator*() { return *block_; }
  const T& operator*() const { return *block_; }
  T* operator->() { return block_.get(); }
  const T* operator->() const { return block_.get(); }

 private:
  struct Free {
    void operator()(T* block) const { std::free(block); }
  };
  std::unique_ptr<T, Free> block_;
};

}  // namespace pc
