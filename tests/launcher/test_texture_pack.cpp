// The packing of texture lists into "textures.7z" with the real 7-Zip: 7-Zip enters the root by a
// held descriptor and writes the archive into the staging folder handed to it by its descriptor,
// so a second program that renames the staging folder and puts a link out of the root in its place
// before 7-Zip starts gets nothing written outside; the packing is refused, saying so.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

class TexturePack : public RootTest {
 protected:
  void SetUp() override {
    sevenZip_ = plat::Find7ZipExecutable();
    if (sevenZip_.empty()) GTEST_SKIP() << "no 7-Zip";
    Write("dynamic/pkp/bd/textures.txt", "!=B,Bd\r\n");
    Write("dynamic/tabor.txt", "dynamic\\pkp\\bd\\textures.txt\r\n");
    OpenIni().WriteString("VARNOLET", "7zip", sevenZip_);
    testing_support::WriteFile(outside_ / "kept.txt", "outside");
    new TFMain();
  }
  void TearDown() override {
    delete FMain;
    TFMain::RunPacker = kept_;
  }
  void ExpectOutsideUntouched() const {
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside_.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "only kept.txt stays outside";
    EXPECT_EQ(testing_support::ReadFile(outside_ / "kept.txt"), "outside");
  }
  // The packing's staging folder in the root, if there is one (a link put in its place is none).
  fs::path Staging() const {
    std::error_code ec;
    // Never throwing: the folder changes under the walk while the other thread swaps.
    for (fs::directory_iterator it(root_.path(), ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().rfind(".varnolet-7z-", 0) == 0 && !fs::is_symlink(it->symlink_status(ec)) &&
          !ec)
        return it->path();
    return {};
  }

  std::string sevenZip_;
  testing_support::ScratchDir outside_;
  decltype(TFMain::RunPacker) kept_ = TFMain::RunPacker;
};

TEST_F(TexturePack, AStagingFolderSwappedForALinkOutGetsNothingWrittenOutside) {
  // The real packer, the swap made just before it starts.
  int swapped = 0;
  TFMain::RunPacker = [&](const std::string& program, const std::vector<std::string>& args,
                          const plat::WorkFolder& folder) {
    const fs::path staging = Staging();
    EXPECT_FALSE(staging.empty());
    fs::rename(staging, root_ / "przeniesiony");
    fs::create_directory_symlink(outside_.path(), staging);
    ++swapped;
    return kept_(program, args, folder);
  };
  FMain->BuTexSpakujClick();
  EXPECT_EQ(swapped, 1);
  ExpectOutsideUntouched();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("podmieniony"), std::string::npos) << asker_.Questions()[0].text;
  EXPECT_TRUE(fs::is_empty(root_ / "przeniesiony")) << "what 7-Zip wrote is removed";
  EXPECT_FALSE(Exists("textures.7z"));
  EXPECT_FALSE(Exists("dynamic/textures7z.txt"));

  // Without the swap the archive is made and moved into place.
  TFMain::RunPacker = kept_;
  FMain->BuTexSpakujClick();
  EXPECT_EQ(asker_.Questions().size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / "textures.7z")));

  // The same race with a second thread, bounded in rounds and time.
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread racer([&] {
    int n = 0;
    while (!stop) {
      const fs::path staging = Staging();
      if (staging.empty()) {
        std::this_thread::yield();
        continue;
      }
      std::error_code ec;
      fs::rename(staging, root_ / ("aside-" + std::to_string(n++)), ec);
      if (!ec) fs::create_directory_symlink(outside_.path(), staging, ec);
      if (!ec) ++swaps;
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; round < 20 && swaps < 3 && std::chrono::steady_clock::now() < until; ++round) {
    FMain->BuTexSpakujClick();
    ExpectOutsideUntouched();
  }
  stop = true;
  racer.join();
  ExpectOutsideUntouched();
}

}  // namespace
