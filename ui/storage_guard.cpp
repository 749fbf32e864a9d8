// Storage that cannot be obtained ends the program in the fatal error box.
//
// Replaces the global allocation functions of the executable: a request that
// the C library cannot satisfy calls OutOfStorage with its size instead of
// throwing.  The nothrow forms keep their promise and return nullptr.
//
// The toolkit allocates most of its data with malloc and turns a failure into
// std::bad_alloc, which the application object catches (korvel_application.h).
// So that the box can name the size there too, malloc, calloc and realloc are
// wrapped around the C library's own functions and note the size of a request
// that fails; they still return nullptr as the C library does.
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
  if (block == nullptr && size != 0) korvel::ui::NoteFailedAllocation(size);
  return block;
}

void* calloc(std::size_t count, std::size_t size) {
  void* block = __libc_calloc(count, size);
  if (block == nullptr && count != 0 && size != 0) {
    std::size_t bytes = 0;
    korvel::ui::NoteFailedAllocation(__builtin_mul_overflow(count, size, &bytes) ? SIZE_MAX : bytes);
  }
  return block;
}

void* realloc(void* old_block, std::size_t size) {
  void* block = __libc_realloc(old_block, size);
  if (block == nullptr && size != 0) korvel::ui::NoteFailedAllocation(size);
  return block;
}
}  // extern "C"
#endif

namespace {

void* Obtain(std::size_t size) {
  if (size == 0) size = 1;
  void* block = std::malloc(size);
  if (block == nullptr) korvel::ui::OutOfStorage(size);
  return block;
}

void* ObtainAligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  if (size == 0) size = 1;
  const std::size_t rounded = (size + align - 1) / align * align;
  void* block = rounded >= size ? std::aligned_alloc(align, rounded) : nullptr;
  if (block == nullptr) korvel::ui::OutOfStorage(size);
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
