#include "gui/core/VEventProcTrampoline.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "gui/core/VControl.h"

namespace vela::gui {

void* MakeLowJump(void* target) {
#if defined(__x86_64__)
  const long page = sysconf(_SC_PAGESIZE);
  void* memory = mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  if (reinterpret_cast<uintptr_t>(memory) + static_cast<uintptr_t>(page) > 0x80000000u) {
    munmap(memory, static_cast<size_t>(page));
    return nullptr;
  }
  // movabs rax, target ; jmp rax  (rax is caller-saved and carries no argument)
  unsigned char code[12] = {0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0};
  const uint64_t address = reinterpret_cast<uintptr_t>(target);
  std::memcpy(code + 2, &address, sizeof(address));
  std::memcpy(memory, code, sizeof(code));
  if (mprotect(memory, static_cast<size_t>(page), PROT_READ | PROT_EXEC) != 0) {
    munmap(memory, static_cast<size_t>(page));
    return nullptr;
  }
  __builtin___clear_cache(static_cast<char*>(memory), static_cast<char*>(memory) + sizeof(code));
  return memory;
#elif UINTPTR_MAX == 0xffffffffu
  return target;  // 32-bit: the address itself fits one item
#else
  (void)target;
  return nullptr;
#endif
}

long EventProcPropertyValue() {
  // Mapped once and kept for the life of the process: a host may still hold the address after the
  // library's windows are gone.
  static std::once_flag once;
  static long value = 0;
  std::call_once(once, [] {
    void* jump = MakeLowJump(reinterpret_cast<void*>(&VControl::eventProc));
    if (!jump) {
      std::fputs("Error: no event procedure address below 2 GiB; hosts will not deliver events.\n", stderr);
      return;
    }
    value = static_cast<long>(reinterpret_cast<intptr_t>(jump));
  });
  return value;
}

}  // namespace vela::gui
