#include "platform/posix/ending_pages.h"

#include <link.h>

#include <cstdint>

namespace cordavel::platform {

namespace {

// For the program itself (the first object listed): read a byte of every page from its
// PT_GNU_EH_FRAME to the end of the PT_LOAD segment that holds it.
int MapTables(struct dl_phdr_info* info, size_t /*size*/, void* /*data*/) {
  const ElfW(Phdr)* header = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type == PT_GNU_EH_FRAME) header = &info->dlpi_phdr[i];
  }
  if (!header) return 1;
  constexpr uintptr_t Page = 4096;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& load = info->dlpi_phdr[i];
    if (load.p_type != PT_LOAD || header->p_vaddr < load.p_vaddr ||
        header->p_vaddr >= load.p_vaddr + load.p_filesz)
      continue;
    unsigned char seen = 0;
    for (uintptr_t at = header->p_vaddr & ~(Page - 1); at < load.p_vaddr + load.p_filesz;
         at += Page) {
      // The program headers give addresses as numbers.
      // NOLINTNEXTLINE(performance-no-int-to-ptr)
      seen |= *reinterpret_cast<const volatile unsigned char*>(info->dlpi_addr + at);
    }
    static_cast<void>(seen);
  }
  return 1;  // the program alone
}

}  // namespace

void MapEndingPages() {
  dl_iterate_phdr(MapTables, nullptr);
}

}  // namespace cordavel::platform
