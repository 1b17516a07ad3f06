// Every reader of a file opens it through plat::OpenPlainFileForReading: a FIFO, a folder or a
// device put where a file is expected is refused at once (never waited on, never read without
// end), and a plain file reads as before. Each read runs in a child process, so a reader that
// waits for ever fails the test after a bound instead of hanging the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Crc.h"
#include "common/Dbf.h"
#include "common/Srtm.h"
#include "common/Xml.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/ReadFile.h"
#include "support/BoundedRun.h"
#include "support/TestSupport.h"

using testing_support::RunBounded;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace read_plain {
namespace {

namespace fs = std::filesystem;

// A refusal takes well under a tenth of a second; a reader that waits for a FIFO's writer (or
// reads a device without end) never answers.
constexpr int kBoundMs = 20000;

enum class Kind { kFifo, kFolder, kDevice };
const char* Name(Kind k) { return k == Kind::kFifo ? "FIFO" : k == Kind::kFolder ? "folder" : "device"; }

// Puts a FIFO, a folder or a device (a link to /dev/zero, read without end) at `file`.
void Plant(Kind kind, const fs::path& file) {
  switch (kind) {
    case Kind::kFifo: ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); break;
    case Kind::kFolder: fs::create_directory(file); break;
    case Kind::kDevice: fs::create_symlink("/dev/zero", file); break;
  }
}

constexpr Kind kKinds[] = {Kind::kFifo, Kind::kFolder, Kind::kDevice};

// A reader: 1 when it refused the thing in the file's place, 0 when it read something.
struct Reader {
  const char* name;
  std::function<int(const fs::path&)> refuses;
  bool device = true;  // also given a link to a device
};

const std::vector<Reader>& Readers() {
  static const std::vector<Reader> readers = {
      {"plat::OpenPlainFileForReading",
       [](const fs::path& f) {
         std::string error;
         const plat::PlainFile in = plat::OpenPlainFileForReading(f, &error);
         return !in && error.find(f.filename().string()) != std::string::npos ? 1 : 0;
       }},
      {"plat::ReadFilePrefix",
       [](const fs::path& f) {
         std::string out, error;
         return !plat::ReadFilePrefix(f, 64, out, &error) && !error.empty() ? 1 : 0;
       }},
      {"plat::ReadWholeFile",
       [](const fs::path& f) {
         std::string out;
         return !plat::ReadWholeFile(f, out, nullptr, 1 << 20) ? 1 : 0;
       }},
      {"FileCrc32",
       [](const fs::path& f) {
         uint32_t crc = 1;
         return !FileCrc32(f, crc) && crc == 0 ? 1 : 0;
       }},
      {"DBFile::Open",
       [](const fs::path& f) {
         DBFile db;
         const bool opened = db.Open(f.string(), dbReadShared);
         return !opened &&
                        db.LastError().find("to nie jest zwykły plik"_cp) != std::string::npos
                    ? 1
                    : 0;
       }},
      // A new table first asks whether another holder has the file open: that look must not wait.
      // What the writer then does with the thing in the file's place is the writer's matter (it
      // may replace a FIFO by its new file): here it only has to answer. Never given the device
      // link, which a writer follows to its target.
      {"DBFile::Create",
       [](const fs::path& f) {
         DBFile db;
         db.Create(f.string(), "C10NAME");
         return 1;
       },
       false},
      {"XMLFile::Open",
       [](const fs::path& f) {
         XMLFile xml;
         return xml.Open(f.string()) == 0 ? 1 : 0;
       }},
      {"SRTM::Load",
       [](const fs::path& f) {
         auto w = std::make_unique<SRTM>();
         w->Load(f.parent_path().string() + "/", 19.4, 52.3);
         const std::string tile = SrtmTileName(19, 52);
         const bool missing =
             std::find(w->tilesMissing.begin(), w->tilesMissing.end(), tile) != w->tilesMissing.end();
         return missing && w->tilesRead.empty() ? 1 : 0;
       }},
  };
  return readers;
}

// The file each reader is given: SRTM::Load finds its tile by name in the folder.
fs::path FileFor(const Reader& r, const ScratchDir& dir) {
  return std::string(r.name) == "SRTM::Load" ? dir / SrtmTileName(19, 52) : dir / "plik.dat";
}

TEST(ReadPlainFile, EveryReaderRefusesAFifoAFolderOrADeviceAtOnce) {
  for (const Reader& r : Readers()) {
    for (Kind kind : kKinds) {
      if (kind == Kind::kDevice && !r.device) continue;
      SCOPED_TRACE(std::string(r.name) + " on a " + Name(kind));
      ScratchDir dir;
      const fs::path file = FileFor(r, dir);
      Plant(kind, file);
      const std::optional<int> answer = RunBounded([&] { return r.refuses(file); }, kBoundMs);
      if (!answer) {
        ADD_FAILURE() << "no answer within " << kBoundMs << " ms: the read waits";
        continue;
      }
      EXPECT_EQ(*answer, 1) << "read something that is not a plain file";
    }
  }
}

TEST(ReadPlainFile, PlainFilesReadAsBefore) {
  ScratchDir dir;
  const fs::path file = dir / "plik.dat";
  WriteFile(file, "abc\ndef\n");
  {
    std::string error;
    plat::PlainFile in = plat::OpenPlainFileForReading(file, &error);
    ASSERT_TRUE(in) << error;
    EXPECT_EQ(in.Size(), 8u);
    std::string text;
    ASSERT_TRUE(plat::ReadRest(in, file, text, &error));
    EXPECT_EQ(text, "abc\ndef\n");
  }
  std::string prefix;
  uint64_t size = 0;
  ASSERT_TRUE(plat::ReadFilePrefix(file, 3, prefix, nullptr, &size));
  EXPECT_EQ(prefix, "abc");
  EXPECT_EQ(size, 8u);
  std::string whole, error;
  ASSERT_TRUE(plat::ReadWholeFile(file, whole));
  EXPECT_EQ(whole, "abc\ndef\n");
  EXPECT_FALSE(plat::ReadWholeFile(file, whole, &error, 4));
  EXPECT_NE(error.find("Plik jest za duży"_cp), std::string::npos);

  uint32_t crc = 0;
  ASSERT_TRUE(FileCrc32(file, crc));
  EXPECT_EQ(crc, Crc32Update("abc\ndef\n", 8, 0xFFFFFFFFu));
  EXPECT_EQ(crc, FileCrc32(file));

  const fs::path xml = dir / "a.xml";
  WriteFile(xml, "<a><b/></a>");
  XMLFile x;
  EXPECT_EQ(x.Open(xml.string()), -1);

  const std::string table = (dir / "t.dbf").string();
  DBFile db;
  ASSERT_TRUE(db.Create(table, "C10NAME"));
  db.Close();
  ASSERT_TRUE(db.Open(table, dbReadShared)) << db.LastError();
  EXPECT_EQ(db.FieldCount(), 1);
}

TEST(ReadPlainFile, ReasonsNameTheFileAndWhatStandsThere) {
  ScratchDir dir;
  std::string error;
  EXPECT_FALSE(plat::OpenPlainFileForReading(dir / "brak.txt", &error));
  EXPECT_EQ(error.rfind("Nie można otworzyć pliku "_cp, 0), 0u) << error;
  EXPECT_NE(error.find("brak.txt"), std::string::npos);

  const fs::path fifo = dir / "kolejka.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const plat::PlainFile f = plat::OpenPlainFileForReading(fifo, &error);
  EXPECT_FALSE(f);
  EXPECT_TRUE(f.NotPlain());
  EXPECT_EQ(error.rfind("Nie można odczytać pliku "_cp, 0), 0u) << error;
  EXPECT_NE(error.find("kolejka.txt"), std::string::npos);

  const plat::PlainFile d = plat::OpenPlainFileForReading(dir.path(), &error);
  EXPECT_TRUE(d.NotPlain());
  EXPECT_EQ(d.Errno(), EISDIR);
}

}  // namespace
}  // namespace read_plain
