/*
 * Checks home::address() by changing HOME for the whole process and comparing the socket path that
 * results. The fixture saves HOME before each test and puts it back afterwards, so path_with() may
 * change it freely.
 */
#include "relay/home/home.h"
#include "tests/testkit/process.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace home {
namespace {

using local_channel::address::Address;

const std::string suffix = "/Library/Application Support/dev.quorvandel.desktop/channel/s";

std::optional<std::string> path_with(const char* value) {
  if (value) ::setenv("HOME", value, 1);
  else ::unsetenv("HOME");
  auto address = home::address();
  if (!address) return std::nullopt;
  return address->path();
}

// Restores HOME after each test.
class Home : public ::testing::Test {
 protected:
  // saved_ stays empty when HOME was not set, and TearDown then unsets it again instead of leaving
  // an empty value.
  void SetUp() override {
    if (const char* h = std::getenv("HOME")) saved_ = h;
  }
  void TearDown() override {
    if (saved_) ::setenv("HOME", saved_->c_str(), 1);
    else ::unsetenv("HOME");
  }
  std::optional<std::string> saved_;
};

TEST_F(Home, UnsetOrEmptyFallsBackToTheUserDatabase) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_TRUE(entry && entry->pw_dir);
  std::error_code error;
  // Made canonical here too, because address() resolves the database folder as well.
  const auto expected = std::filesystem::canonical(entry->pw_dir, error).string() + suffix;
  ASSERT_FALSE(error);
  EXPECT_EQ(path_with(""), expected);
  EXPECT_EQ(path_with(nullptr), expected);
}

TEST_F(Home, CanonicalFolderAndItsLimits) {
  testkit::TempDir folder;
  const std::string base = folder.path();
  std::filesystem::create_directory(base + "/real");
  std::filesystem::create_directory_symlink(base + "/real", base + "/link");
  // Symbolic links and a trailing "/" are resolved away.
  EXPECT_EQ(path_with((base + "/link/").c_str()), base + "/real" + suffix);
  // The folder before ".." has to exist, since realpath looks up each part of the path.
  EXPECT_EQ(path_with((base + "/real/../real").c_str()), base + "/real" + suffix);
  EXPECT_EQ(path_with((base + "/missing").c_str()), std::nullopt);

  // A folder whose socket path is exactly 103 bytes is used; one byte more is not.
  const std::size_t room = Address::limit - suffix.size() - base.size() - 1;
  // The socket path is base, "/", this name and the 61-byte suffix. With a base of 20 bytes, room
  // is 103 - 61 - 20 - 1 = 21.
  const std::string fits = base + "/" + std::string(room, 'f');
  const std::string over = base + "/" + std::string(room + 1, 'o');
  std::filesystem::create_directory(fits);
  // Created although it must be refused: a missing folder would give nothing too, and the limit
  // would go untested.
  std::filesystem::create_directory(over);
  auto exact = path_with(fits.c_str());
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->size(), Address::limit);
  EXPECT_EQ(path_with(over.c_str()), std::nullopt);
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace home
