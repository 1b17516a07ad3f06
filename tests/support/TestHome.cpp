// Every test program links this file: before `main` runs, the program takes a folder of its own
// under the system's temporary folder and points the user's folders at it, so that nothing a
// test does (a file type registered for the user, settings of the program or of Qt's dialogs, a
// scratch folder left behind by a crash of the code under test) reaches the home of whoever runs
// the tests or stays in the temporary folder. The folder goes when the program ends.
#include <QSettings>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/TestSupport.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

class ProgramHome {
 public:
  ProgramHome() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    std::string pattern = (temp / "varnolet-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;  // the tests then find the folders they were given
    path_ = pattern;
    const fs::path config = path_ / ".config", data = path_ / ".local" / "share";
    const fs::path cache = path_ / ".cache", state = path_ / ".local" / "state", tmp = path_ / "tmp";
    const fs::path run = path_ / "run";
    for (const fs::path& dir : {config, data, cache, state, tmp, run}) fs::create_directories(dir, ec);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace, ec);
    ::setenv("HOME", path_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // Qt picks its settings folder once, when it is first asked: a test that points
    // XDG_CONFIG_HOME at a scratch folder of its own must not make it the place of every later
    // dialog's settings.
    const QString qtConfig = QString::fromStdString(config.string());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qtConfig);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qtConfig);
  }
  ~ProgramHome() {
    if (path_.empty()) return;
    std::error_code ec;
    // A test may have taken the owner's rights from a folder it made (an unwritable target).
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code one;
      if (it->is_directory(one) && !it->is_symlink(one))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, one);
    }
    fs::remove_all(path_, ec);
  }
  ProgramHome(const ProgramHome&) = delete;
  ProgramHome& operator=(const ProgramHome&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

const ProgramHome& Home() {
  static ProgramHome home;
  return home;
}

// Taken before `main`, whatever the order of the program's other static objects.
[[maybe_unused]] const bool kHomeTaken = !Home().Path().empty();

}  // namespace

std::filesystem::path TestHome() { return Home().Path(); }

}  // namespace testing_support
