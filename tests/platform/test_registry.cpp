// The registry stand-in over an INI file in the user's configuration folder.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Registry.h"
#include "support/TestSupport.h"

using plat::Registry;
using plat::RegistryRoot;
using testing_support::ScratchDir;

namespace {

// Points XDG_CONFIG_HOME at a test's folder while the object lives. Declare it after the
// ScratchDir, so that the variable is put back before the folder object is destroyed.
class ConfigHome {
 public:
  explicit ConfigHome(const std::filesystem::path& dir) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Kept apart from the text, so that a variable that was unset is unset again rather than left
    // set but empty.
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer from getenv.
    if (had_) old_ = old;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~ConfigHome() {
    if (had_)
      ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace

TEST(Registry, KeysAndValuesLiveInTheUsersConfigFolder) {
  ScratchDir dir;
  ConfigHome home(dir.path());
  EXPECT_EQ(Registry::StorePath(), dir / "varnolet" / "registry.ini");

  Registry reg;
  EXPECT_FALSE(reg.OpenKey("Software\\Varnolet\\VK45\\Dirs", false));
  ASSERT_TRUE(reg.OpenKey("Software\\Varnolet\\VK45\\Dirs", true));
  EXPECT_TRUE(reg.WriteString("0", "C:\\gry\\download"));
  EXPECT_TRUE(reg.WriteInteger("", 1));  // the unnamed default value
  reg.CloseKey();

  Registry again;
  ASSERT_TRUE(again.OpenKey("software\\varnolet\\vk45\\dirs", false));  // paths without case
  EXPECT_TRUE(again.ValueExists(""));
  // The -1 turns a missing integer into a failed comparison instead of a read of an empty
  // optional.
  EXPECT_EQ(again.ReadInteger("").value_or(-1), 1);
  EXPECT_EQ(again.ReadString("0"), "C:\\gry\\download");
  EXPECT_FALSE(again.ValueExists("1"));
  EXPECT_FALSE(again.ReadInteger("0").has_value());  // text is no integer
  // The unnamed value is listed too, as an empty name, here after "0" as it was written.
  EXPECT_EQ(again.ValueNames(), (std::vector<std::string>{"0", ""}));
  EXPECT_TRUE(again.DeleteValue("0"));
  EXPECT_EQ(again.ReadString("0"), "");
}

TEST(Registry, ReadOnlyKeysAndRootsAreApart) {
  ScratchDir dir;
  ConfigHome home(dir.path());
  Registry user;
  ASSERT_TRUE(user.OpenKey("Software\\7-Zip", true));
  ASSERT_TRUE(user.WriteString("Path", "/opt/7zip/"));
  // The same path under another root must not find the user's key.
  Registry machine(RegistryRoot::LocalMachine);
  EXPECT_FALSE(machine.OpenKeyReadOnly("Software\\7-Zip"));
  Registry reader;
  ASSERT_TRUE(reader.OpenKeyReadOnly("Software\\7-Zip"));
  EXPECT_EQ(reader.ReadString("Path"), "/opt/7zip/");
  EXPECT_FALSE(reader.WriteString("Path", "x"));
}

TEST(Registry, WithoutHomeTheStoreStaysInTheAccountsFolder) {
  ScratchDir dir;
  // Needed for its destructor: the test unsets the variable itself, and this restores the earlier
  // state.
  ConfigHome home(dir.path());
  ::unsetenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  std::string saved = oldHome ? oldHome : "";
  ::unsetenv("HOME");
  std::filesystem::path store = Registry::StorePath();
  // Restored before the assertions, since a failed ASSERT_TRUE leaves the test at once.
  if (oldHome) ::setenv("HOME", saved.c_str(), 1);
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_TRUE(pw);
  EXPECT_EQ(store, std::filesystem::path(pw->pw_dir) / ".config" / "varnolet" / "registry.ini");
}
