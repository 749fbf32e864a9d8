// SPDX-License-Identifier: MIT
// Storage that cannot be obtained ends the program in the fatal error box.
//
// The toolkit allocates most of its data with malloc, in C code that cannot
// always cope with a failure.  So malloc, calloc and realloc are wrapped
// around the C library's own functions: a request that fails is noted
// (NoteStorageExhausted, which gives back the storage put aside for this and
// ends the event loop) and tried once more, so that the code that asked can
// usually go on to a place where the box can be shown.  Only a request that
// still fails returns nullptr, as the C library's does.
//
// The global operator new of the executable asks the same way and throws
// std::bad_alloc when the storage is not there; the event handlers and the
// application object catch it after unwinding (korvel_application.h).  The
// nothrow forms keep their promise and return nullptr.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "fatal_error.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define KORVEL_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVEL_SANITIZED_ALLOCATOR 1
#endif

// A sanitizer brings its own malloc; the sizes are then not noted.
#if defined(__GLIBC__) && !defined(KORVEL_SANITIZED_ALLOCATOR)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

void* malloc(std::size_t size) {
  void* block = __libc_malloc(size);
  if (block == nullptr && size != 0) {
    korvel::ui::NoteStorageExhausted(size);
    block = __libc_malloc(size);
  }
  return block;
}

void* calloc(std::size_t count, std::size_t size) {
  void* block = __libc_calloc(count, size);
  if (block == nullptr && count != 0 && size != 0) {
    std::size_t bytes = 0;
    korvel::ui::NoteStorageExhausted(__builtin_mul_overflow(count, size, &bytes) ? SIZE_MAX : bytes);
    block = __libc_calloc(count, size);
  }
  return block;
}

void* realloc(void* old_block, std::size_t size) {
  void* block = __libc_realloc(old_block, size);
  if (block == nullptr && size != 0) {
    korvel::ui::NoteStorageExhausted(size);
    block = __libc_realloc(old_block, size);
  }
  return block;
}
}  // extern "C"
#endif

namespace {

// Asks once more after the reserve has been given back (malloc does that
// itself where it is wrapped), then gives up by throwing.
void* Obtain(std::size_t size) {
  if (size == 0) size = 1;
  void* block = std::malloc(size);
  if (block == nullptr) {
    korvel::ui::NoteStorageExhausted(size);
    block = std::malloc(size);
  }
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* ObtainAligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  if (size == 0) size = 1;
  const std::size_t rounded = (size + align - 1) / align * align;
  void* block = rounded >= size ? std::aligned_alloc(align, rounded) : nullptr;
  if (block == nullptr && rounded >= size) {
    korvel::ui::NoteStorageExhausted(size);
    block = std::aligned_alloc(align, rounded);
  }
  if (block == nullptr) {
    korvel::ui::NoteStorageExhausted(size);
    throw std::bad_alloc();
  }
  return block;
}

void* TryObtain(std::size_t size) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}

void* TryObtainAligned(std::size_t size, std::align_val_t alignment) noexcept {
  const auto align = static_cast<std::size_t>(alignment);
  if (size == 0) size = 1;
  const std::size_t rounded = (size + align - 1) / align * align;
  return rounded >= size ? std::aligned_alloc(align, rounded) : nullptr;
}

}  // namespace

void* operator new(std::size_t size) { return Obtain(size); }
void* operator new[](std::size_t size) { return Obtain(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return ObtainAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return ObtainAligned(size, alignment); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TryObtain(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TryObtain(size); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return TryObtainAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return TryObtainAligned(size, alignment);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
