// Archives that lie about their sizes, unpacked on a small disk: 7-Zip is watched while it writes
// and stopped at the floor of free space (or at the limit), whatever the listing said; the cause is
// told with the listing's size as what the listing said; the target stays as it was, nothing of the
// unpacking is left, and the disk never fills.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "platform/Cp1250Literal.h"
#include "platform/Process.h"
#include "shell/Unpack7z.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace unpacklies_test {

constexpr uint64_t kMB = 1 << 20;
constexpr uint64_t kPayload = 64 * kMB;

void Put32At(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// 64 MB of zeros packed by 7-Zip in the given type, the file named `name` inside.
std::string Packed(const char* type, const char* archiveName) {
  ScratchDir dir;
  WriteFile(dir / "zero.bin", std::string(kPayload, '\0'));
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  p.start(QString::fromStdString(Find7Zip()),
          {"a", QString("-t") + type, "-mx=1", "-bd", archiveName, "zero.bin"});
  p.waitForFinished(120000);
  return ReadFile(dir / archiveName);
}

struct Archives {
  std::string gzLying, zipLying, bz2, sevenZip;
};

// Made once for the program: a gzip whose trailer says 1,000 bytes, a ZIP whose headers say 1,000
// bytes, a bzip2 stream (whose listing gives no size at all) and an honest 7z.
const Archives& Lies() {
  static const Archives a = [] {
    Archives out;
    out.gzLying = Packed("gzip", "zero.bin.gz");
    Put32At(out.gzLying, out.gzLying.size() - 4, 1000);
    out.zipLying = Packed("zip", "zero.zip");
    Put32At(out.zipLying, 22, 1000);
    const size_t central = out.zipLying.find("PK\x01\x02");
    if (central != std::string::npos) Put32At(out.zipLying, central + 24, 1000);
    out.bz2 = Packed("bzip2", "zero.bin.bz2");
    out.sevenZip = Packed("7z", "zero.7z");
    return out;
  }();
  return a;
}

// The bytes below `dir`, files only, no link followed.
uint64_t BytesUnder(const fs::path& dir) {
  uint64_t sum = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code fec;
    if (it->is_regular_file(fec) && !it->is_symlink(fec)) sum += it->file_size(fec);
  }
  return sum;
}

std::map<std::string, std::string> LiesTree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
    out[it->path().lexically_relative(dir).string()] = it->is_directory() ? "/" : ReadFile(it->path());
  return out;
}

plat::ProcessResult LiesRun7z(const std::string& program, const std::vector<std::string>& args,
                          const std::string& output, const plat::WorkFolder& folder) {
  return plat::RunProgram(program, args, folder, 120000, output);
}

}  // namespace unpacklies_test

using namespace unpacklies_test;

TEST(UnpackLies, ALyingArchiveOnASmallDiskIsStoppedAtTheFloorWithItsCause) {
  ASSERT_FALSE(Find7Zip().empty());
  struct Row {
    const char* what;
    const std::string* archive;
    const char* name;
    uint64_t disk;    // the disk's free space before the unpacking
    uint64_t taken;   // how many bytes of the disk every byte written takes (another writer shares it)
    uint64_t limit;   // the limit of one unpacking
    std::string cause;  // the start of the message; empty: 7-Zip's own words
    std::string listed;
  } rows[] = {
      {"a gzip whose trailer says 1,000 bytes", &Lies().gzLying, "lie.gz", 48 * kMB, 1, kMaxUnpackedBytes,
       "Za mało miejsca na dysku: rozpakowanie zatrzymano, gdy wolne zostało "_cp.data(),
       " (spis archiwum podaje 1000 B)"_cp.data()},
      {"a bzip2 stream that lists no size", &Lies().bz2, "zero.bin.bz2", 48 * kMB, 1, kMaxUnpackedBytes,
       "Za mało miejsca na dysku: rozpakowanie zatrzymano, gdy wolne zostało "_cp.data(),
       " (spis archiwum nie podaje rozmiaru)"_cp.data()},
      {"an honest 7z on a disk another program fills", &Lies().sevenZip, "zero.7z", 130 * kMB, 2,
       kMaxUnpackedBytes, "Za mało miejsca na dysku: rozpakowanie zatrzymano, gdy wolne zostało "_cp.data(),
       " (spis archiwum podaje 64 MB)"_cp.data()},
      {"a ZIP whose headers say 1,000 bytes", &Lies().zipLying, "lie.zip", 48 * kMB, 1, kMaxUnpackedBytes, "", ""},
      {"a gzip whose trailer lies, over the limit", &Lies().gzLying, "lie.gz", 1024 * kMB, 1, 8 * kMB,
       "Rozpakowanie zatrzymano: archiwum rozpakowywało się do więcej niż dopuszczalne 8 MB"_cp.data(),
       " (spis archiwum podaje 1000 B)"_cp.data()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir root;
    testing_support::WorkingDir cwd(root.path());
    WriteFile(root / row.name, *row.archive);
    WriteFile(root / "target" / "mine.txt", "mine");
    const auto before = LiesTree(root / "target");
    std::atomic<uint64_t> most{0};
    UnpackRoom room;
    room.limit = row.limit;
    room.floor = 32 * kMB;
    room.freeSpace = [&](int) -> std::optional<uint64_t> {
      const uint64_t written = BytesUnder(root / "target");
      most = std::max<uint64_t>(most.load(), written);
      return row.disk > row.taken * written ? row.disk - row.taken * written : 0;
    };
    const UnpackResult r = UnpackArchive(Find7Zip(), root / row.name, root / "target", "", LiesRun7z, room);
    EXPECT_FALSE(r.ok);
    if (!row.cause.empty()) {
      EXPECT_EQ(r.error.rfind(row.cause, 0), 0u) << r.error;
      EXPECT_NE(r.error.find(row.listed + "; nic nie rozpakowano z archiwum "_cp.data() + row.name),
                std::string::npos)
          << r.error;
    }
    // The lie is never told as what the unpacking needed.
    EXPECT_EQ(r.error.find("potrzeba"), std::string::npos) << r.error;
    EXPECT_LT(most.load() * row.taken, row.disk) << "the disk filled";
    EXPECT_EQ(LiesTree(root / "target"), before) << "the target as it was, nothing of the unpacking left";
  }
}

// A bzip2 stream lists no size and no name: it is no empty archive; its file is named after it.
TEST(UnpackLies, AStreamThatListsNoSizeUnpacksUnderItsOwnName) {
  ScratchDir src, root;
  WriteFile(src / "notes.txt", "a few words");
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(src.path().string()));
  p.start(QString::fromStdString(Find7Zip()), {"a", "-tbzip2", "-bd", "notes.txt.bz2", "notes.txt"});
  p.waitForFinished(60000);
  testing_support::WorkingDir cwd(root.path());
  WriteFile(root / "notes.txt.bz2", ReadFile(src / "notes.txt.bz2"));
  const UnpackResult r = UnpackArchive(Find7Zip(), root / "notes.txt.bz2", root / "target", "", LiesRun7z);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ReadFile(root / "target" / "notes.txt"), "a few words");
}

// A file-size limit (ulimit -f) that stops 7-Zip is named as the cause.
TEST(UnpackLies, AFileSizeLimitIsNamedAsTheCause) {
  ScratchDir root;
  testing_support::WorkingDir cwd(root.path());
  WriteFile(root / "zero.7z", Lies().sevenZip);
  WriteFile(root / "target" / "mine.txt", "mine");
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 4 * kMB;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const UnpackResult r = UnpackArchive(Find7Zip(), root / "zero.7z", root / "target", "", LiesRun7z);
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("Plik z archiwum przekroczył ograniczenie rozmiaru pliku ustawione dla programu (4 MB)"_cp, 0),
            0u)
      << r.error;
  EXPECT_EQ(LiesTree(root / "target").size(), 1u);
}
