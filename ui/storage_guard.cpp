// SPDX-License-Identifier: MIT
// Storage that cannot be obtained ends the program in the fatal error box.
//
// The toolkit allocates most of its data with malloc, in C code that cannot
// always cope with a failure.  So malloc, calloc and realloc are wrapped
// around the C library's own functions: a request that fails is noted
// (NoteStorageExhausted, which records its size and gives back the storage put
// aside for this) and tried once more, so that the code that asked can usually
// go on to a place where the box can be shown; the application object leaves
// the event loops after the event under way.  Only a request that still fails
// returns nullptr, as the C library's does.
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

namespace {

// Asks once with `ask` and, if that fails, notes the failure, which gives back
// the reserve, and asks once more.
template <typename Ask>
void* AskNotingFailure(std::size_t bytes, Ask ask) {
  void* block = ask();
  if (block == nullptr) {
    korvel::ui::NoteStorageExhausted(bytes);
    block = ask();
  }
  return block;
}

// The same for `count` items of `size` bytes, whose product may not fit.
template <typename Ask>
void* AskNotingFailure(std::size_t count, std::size_t size, Ask ask) {
  void* block = ask();
  if (block == nullptr) {
    korvel::ui::NoteStorageExhausted(count, size);
    block = ask();
  }
  return block;
}

}  // namespace

// A sanitizer brings its own malloc; the sizes are then not noted.
#if defined(__GLIBC__) && !defined(KORVEL_SANITIZED_ALLOCATOR)
#define KORVEL_MALLOC_NOTES_FAILURES 1
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

// A request for nothing is passed on as it is: realloc frees the block then.
void* malloc(std::size_t size) {
  if (size == 0) return __libc_malloc(size);
  return AskNotingFailure(size, [&] { return __libc_malloc(size); });
}

void* calloc(std::size_t count, std::size_t size) {
  if (count == 0 || size == 0) return __libc_calloc(count, size);
  return AskNotingFailure(count, size, [&] { return __libc_calloc(count, size); });
}

void* realloc(void* old_block, std::size_t size) {
  if (size == 0) return __libc_realloc(old_block, size);
  return AskNotingFailure(size, [&] { return __libc_realloc(old_block, size); });
}
}  // extern "C"
#endif

namespace {

// Gives up by throwing once the request has failed after the reserve was
// given back.
void* Obtain(std::size_t size) {
  if (size == 0) size = 1;
#if defined(KORVEL_MALLOC_NOTES_FAILURES)
  void* block = std::malloc(size);
#else
  void* block = AskNotingFailure(size, [&] { return std::malloc(size); });
#endif
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// aligned_alloc is never wrapped, so its failures are noted here.
void* ObtainAligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  if (size == 0) size = 1;
  const std::size_t rounded = (size + align - 1) / align * align;
  if (rounded < size) {
    korvel::ui::NoteStorageExhausted(size);
    throw std::bad_alloc();
  }
  void* block = AskNotingFailure(size, [&] { return std::aligned_alloc(align, rounded); });
  if (block == nullptr) throw std::bad_alloc();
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
