#include "platform/posix/ending_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace cordavel::platform {
namespace {

// The address of this program's .eh_frame_hdr, or 0.
uintptr_t UnwindTableHeader() {
  uintptr_t found = 0;
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_GNU_EH_FRAME)
            *static_cast<uintptr_t*>(data) = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
        }
        return 1;
      },
      &found);
  return found;
}

// Whether the page at ADDRESS is mapped in this process (/proc/self/pagemap's present bit).
bool PagePresent(uintptr_t address) {
  int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint64_t entry = 0;
  off_t at = static_cast<off_t>(address / 4096 * sizeof entry);
  bool read = pread(fd, &entry, sizeof entry, at) == static_cast<ssize_t>(sizeof entry);
  close(fd);
  return read && (entry >> 63) != 0;
}

TEST(EndingPages, TheUnwindingTablesAreMappedBeforeTheEnding) {
  uintptr_t header = UnwindTableHeader();
  ASSERT_NE(header, 0u);
  uintptr_t page = header & ~uintptr_t{4095};
  // The tests have thrown already: the page is let go (it is the file's, read only), so that
  // only the call can map it again.
  ASSERT_EQ(madvise(reinterpret_cast<void*>(page), 4096, MADV_DONTNEED), 0);
  ASSERT_FALSE(PagePresent(page));
  MapEndingPages();
  EXPECT_TRUE(PagePresent(page));
}

}  // namespace
}  // namespace cordavel::platform
