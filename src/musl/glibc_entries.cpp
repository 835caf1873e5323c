// The glibc entry points that Debian's static archives call, for the reader
// built against musl: libstdc++ and libgcc were built against glibc, and
// terminfo with glibc's checked forms of printf and memcpy. Each does what
// glibc's does, in musl's terms; a check that fails aborts, as glibc's does.
#include <link.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>

#include <climits>

namespace {

// glibc's record of the loaded object that holds an address (x86-64: no
// data base, no count of unwind entries).
struct DlFindObject {
  unsigned long long flags;
  void* mapStart;
  void* mapEnd;
  struct link_map* linkMap;
  void* ehFrame;  // the object's unwind table index (PT_GNU_EH_FRAME)
  unsigned long long reserved[7];
};

struct Search {
  uintptr_t address;
  DlFindObject* found;
};

// Fills the record from the object whose loaded segments hold the address.
int LookAtObject(dl_phdr_info* info, size_t, void* data) {
  Search& search = *static_cast<Search*>(data);
  uintptr_t low = UINTPTR_MAX, high = 0;
  bool holds = false;
  void* ehFrame = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD) {
      low = start < low ? start : low;
      high = start + segment.p_memsz > high ? start + segment.p_memsz : high;
      holds |= search.address >= start && search.address - start < segment.p_memsz;
    } else if (segment.p_type == PT_GNU_EH_FRAME) {
      ehFrame = reinterpret_cast<void*>(start);
    }
  }
  if (!holds) return 0;
  *search.found = DlFindObject{};
  search.found->mapStart = reinterpret_cast<void*>(low);
  search.found->mapEnd = reinterpret_cast<void*>(high);
  search.found->ehFrame = ehFrame;
  return 1;
}

}  // namespace

extern "C" {

// libstdc++ takes the program as threaded unless glibc says otherwise.
char __libc_single_threaded = 0;

// How libgcc's unwinder finds the unwind table for an address.
int _dl_find_object(void* address, DlFindObject* found) {
  Search search{reinterpret_cast<uintptr_t>(address), found};
  return dl_iterate_phdr(LookAtObject, &search) != 0 ? 0 : -1;
}

// std::random_device's source (glibc 2.36), linked in with libstdc++'s
// strings though the reader never draws from it.
uint32_t arc4random() {
  uint32_t value = 0;
  while (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
  }
  return value;
}

// The checked forms: size is the room at s (at most SIZE_MAX: unknown).
int __vsprintf_chk(char* s, int, size_t size, const char* format, va_list arguments) {
  if (size > INT_MAX) return vsprintf(s, format, arguments);
  const int n = vsnprintf(s, size, format, arguments);
  if (n >= 0 && static_cast<size_t>(n) >= size) abort();
  return n;
}

int __sprintf_chk(char* s, int flag, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int n = __vsprintf_chk(s, flag, size, format, arguments);
  va_end(arguments);
  return n;
}

int __vfprintf_chk(FILE* stream, int, const char* format, va_list arguments) {
  return vfprintf(stream, format, arguments);
}

int __fprintf_chk(FILE* stream, int, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int n = vfprintf(stream, format, arguments);
  va_end(arguments);
  return n;
}

void* __memcpy_chk(void* to, const void* from, size_t n, size_t room) {
  if (n > room) abort();
  return memcpy(to, from, n);
}

}  // extern "C"
