/*
 * Checks what OrdersFileProblem says about the mode, the owner and the kind of the file that
 * orders are stored in. The tests make the file, set its permissions and compare the text that
 * comes back; an empty text means that there is no problem.
 */
#include "ordering/orders_file_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "shop_fixture.h"

namespace cordavel::testing {
namespace {

class OrdersFileCheckTest : public ShopTest {};

TEST_F(OrdersFileCheckTest, NamesWhatWouldExposeOrRefuseTheOrders) {
  // Mode 0444 has two problems, and both come back in one text, joined by a semicolon.
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // 0: the door's own user
    const char* want;
  } cases[] = {
      {"private to the door's user", 0600, 0, ""},
      {"made by touch under umask 022", 0644, 0,
       "mode 0644 lets other users read the card numbers stored in it (chmod 600 makes it "
       "private)"},
      {"writable by its group", 0620, 0,
       "mode 0620 lets other users read the card numbers stored in it (chmod 600 makes it "
       "private)"},
      {"read-only", 0400, 0, "is read-only (mode 0400): orders cannot be stored in it"},
      {"read-only for all", 0444, 0,
       "mode 0444 lets other users read the card numbers stored in it (chmod 600 makes it "
       "private); is read-only (mode 0444): orders cannot be stored in it"},
      {"another user's", 0600, 65534,
       "belongs to user 65534 (mode 0600), not to the door's user: that user can read and change "
       "the card numbers stored in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("ORDERS.TXT", "");
    // chmod sets the mode exactly, whereas the mode of a newly made file depends on the umask.
    ASSERT_EQ(chmod("ORDERS.TXT", c.mode), 0);
    if (c.owner != 0 && (geteuid() != 0 || chown("ORDERS.TXT", c.owner, getegid()) != 0)) {
      continue;  // another user's file can only be made by root
    }
    EXPECT_EQ(OrdersFileProblem(), c.want);
    std::remove("ORDERS.TXT");
  }
}

TEST_F(OrdersFileCheckTest, AMissingFileIsAProblemOnlyWhenItCannotBeMade) {
  EXPECT_EQ(OrdersFileProblem(), "");
  // Found case-insensitively, as the door stores into it; through a link, the file it names.
  WriteFile("orders.txt", "");
  ASSERT_EQ(chmod("orders.txt", 0604), 0);
  EXPECT_NE(OrdersFileProblem().find("mode 0604"), std::string::npos);
  std::remove("orders.txt");
  std::filesystem::create_directory("sub");
  WriteFile("sub/kept.txt", "");
  ASSERT_EQ(chmod("sub/kept.txt", 0644), 0);
  // The link's target is resolved from the link's own directory, so it means sub/kept.txt, and the
  // 0644 reported is that file's mode.
  std::filesystem::create_symlink("kept.txt", "sub/ORDERS.TXT");
  EXPECT_NE(OrdersFileProblem("sub\\ORDERS.TXT").find("mode 0644"), std::string::npos);
  // The file orders.txt was removed above, so the directory is what the name finds here.
  std::filesystem::create_directory("ORDERS.TXT");
  EXPECT_EQ(OrdersFileProblem(), "is no regular file: orders cannot be stored");
}

}  // namespace
}  // namespace cordavel::testing
