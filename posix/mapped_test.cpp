/*
 * One mapping passes through three owners while mincore tells what the system holds of its range:
 * no page, then two, then no mapping at all.
 */
#include "posix/mapped.h"

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

namespace {

// Pages of [data, data + size) the system holds in memory; -1 when unmapped.
long resident(const char* data, std::size_t size) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up, as mincore writes one byte for each page; with pages of 4096 bytes, 64 MiB needs
  // 16384 of them.
  std::vector<unsigned char> pages((size + page - 1) / page);
  if (::mincore(const_cast<char*>(data), size, pages.data()) != 0) return -1;
  long count = 0;
  // Only the low bit tells whether the page is in memory.
  for (unsigned char p : pages) count += p & 1;
  return count;
}

TEST(Mapped, CostsOnlyWhatIsWrittenAndGoesBackWhole) {
  const std::size_t size = 64 << 20;
  posix::Mapped first(size);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.size(), size);
  EXPECT_EQ(resident(first.data(), size), 0);
  first.data()[0] = 'x';
  first.data()[size - 1] = 'y';
  EXPECT_EQ(resident(first.data(), size), 2);

  posix::Mapped second(std::move(first));
  EXPECT_FALSE(first);
  // Kept apart from the owners, since the address is still needed after the reset has cleared it.
  const char* data = second.data();
  EXPECT_EQ(data[0], 'x');
  posix::Mapped third;
  third = std::move(second);
  EXPECT_EQ(third.data(), data);
  third.reset();
  EXPECT_FALSE(third);
  EXPECT_EQ(resident(data, size), -1);

  EXPECT_FALSE(posix::Mapped(0));
  EXPECT_FALSE(posix::Mapped(std::size_t(1) << 62));  // beyond the address space
}

}  // namespace
