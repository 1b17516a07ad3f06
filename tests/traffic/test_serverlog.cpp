// "server.log": its records byte for byte, a login's password masked, created anew at each start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Bytes.h"
#include "support/TestSupport.h"
#include "traffic/Serverlog.h"

namespace {

// The length comes from payload.size(), so zero bytes inside a payload count and do not end it.
// The result is WritePacket's own, which lets a test expect a refusal as well as a success.
bool Write(ServerLog& log, const std::string& payload) {
  return log.WritePacket(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int>(payload.size()));
}

}  // namespace

TEST(ServerLog, WritesPacketAndErrorRecordsByteForByte) {
  struct Row {
    const char* name;
    std::string payload;  // empty: an error record of 10054
    std::string record;
  };
  // A packet record is "VK45", the payload's length as four bytes, low byte first, then the
  // payload. The masked login has 1 + 2 + 3 + 1 + 7 = 14 bytes: all after its first comma, the
  // second comma included, becomes seven stars, so the length stays 14. The search for that comma
  // starts past the type byte and the two filler bytes. An error record is "ERRR" and the code in
  // the same byte order: 10054 is 0x2746, written 46 27 00 00.
  const std::vector<Row> rows = {
      {"event", Bytes({2}) + "@@sem1", "VK45" + Bytes({7, 0, 0, 0, 2}) + "@@sem1"},
      {"error", "", "ERRR" + Bytes({0x46, 0x27, 0, 0})},
      {"login with a password", Bytes({1}) + "@@jan,tajne,x",
       "VK45" + Bytes({14, 0, 0, 0, 1}) + "@@jan,*******"},
      {"login without one", Bytes({1}) + "@@jan", "VK45" + Bytes({6, 0, 0, 0, 1}) + "@@jan"},
      {"login ending in its comma", Bytes({1}) + "@@jan,", "VK45" + Bytes({7, 0, 0, 0, 1}) + "@@jan,"},
      {"a comma in the filler is no password", Bytes({1}) + ",,jan",
       "VK45" + Bytes({6, 0, 0, 0, 1}) + ",,jan"},
      {"type 1 alone", Bytes({1}), "VK45" + Bytes({1, 0, 0, 0, 1})},
      {"a password in another packet type is kept", Bytes({2}) + "@@a,b",
       "VK45" + Bytes({6, 0, 0, 0, 2}) + "@@a,b"},
  };
  testing_support::ScratchDir dir;
  ServerLog log;
  ASSERT_TRUE(log.Create(dir / "server.log"));
  std::string expected;
  // The rows share one open log, so each is compared with the whole file so far; a record that
  // disturbed an earlier one would fail here too.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(r.payload.empty() ? log.WriteError(10054) : Write(log, r.payload));
    expected += r.record;
    EXPECT_EQ(testing_support::ReadFile(dir / "server.log"),
              expected);  // each record reaches the file at once
  }
  // 255 bytes is the longest payload taken. It starts with 'x', not type 1, so no masking applies.
  const std::string full(255, 'x');
  EXPECT_TRUE(Write(log, full));
  EXPECT_FALSE(Write(log, full + "y"));  // no frame is that long
  log.Close();
  EXPECT_FALSE(log.WriteError(1));
  // The refused 256-byte packet and the error after Close left no bytes, not even a header.
  EXPECT_EQ(testing_support::ReadFile(dir / "server.log"), expected + "VK45" + Bytes({255, 0, 0, 0}) + full);
}

TEST(ServerLog, IsCreatedAnewInTheRootAndReportsAFolderItCannotWrite) {
  testing_support::ScratchDir dir;
  testing_support::WriteFile(dir / "server.log", "old records");
  // CreateInRoot is given no path, so the scratch folder must be the working directory before it
  // is called.
  testing_support::WorkingDir root(dir.path());
  ServerLog log;
  ASSERT_TRUE(log.CreateInRoot());
  EXPECT_EQ(testing_support::ReadFile(dir / "server.log"), "");
  // A negative code is stored as its 32-bit two's complement, so -1 gives four bytes of 255.
  ASSERT_TRUE(log.WriteError(-1));
  EXPECT_EQ(testing_support::ReadFile(dir / "server.log"), "ERRR" + Bytes({255, 255, 255, 255}));

  std::string error;
  ServerLog nowhere;
  // The parent folders do not exist and Create does not make them; the message must name the file.
  EXPECT_FALSE(nowhere.Create(dir / "no" / "such" / "server.log", &error));
  EXPECT_FALSE(nowhere.IsOpen());
  EXPECT_NE(error.find("server.log"), std::string::npos);
}

TEST(ServerLog, IsCutAtItsLimitKeepingOneOlderFile) {
  testing_support::ScratchDir dir;
  ServerLog log;
  log.SetLimit(100);
  ASSERT_TRUE(log.Create(dir / "server.log"));
  const std::string record = "VK45" + Bytes({32, 0, 0, 0}) + std::string(32, 'j');  // 40 bytes
  // Two records make 80 bytes, still within 100, so no cut is due yet.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Write(log, std::string(32, 'j')));
  EXPECT_FALSE(log.TakeCutNotice());
  EXPECT_TRUE(Write(log, std::string(32, 'j')));  // 120 bytes would pass the limit
  EXPECT_TRUE(log.TakeCutNotice());
  // Taking the notice clears it, so one cut is reported once.
  EXPECT_FALSE(log.TakeCutNotice());
  EXPECT_EQ(testing_support::ReadFile(dir / "server.log.old"), record + record);
  EXPECT_EQ(testing_support::ReadFile(dir / "server.log"), record);
  // Error records are 8 bytes: 40 + 7 * 8 = 96 fits, while the eighth would make 104 and forces a
  // second cut, starting the new file with 8 bytes.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(log.WriteError(i));
  EXPECT_EQ(testing_support::ReadFile(dir / "server.log.old").size(), 96u);  // the one before is gone
  EXPECT_EQ(testing_support::ReadFile(dir / "server.log").size(), 8u);
  EXPECT_FALSE(std::filesystem::exists(dir / "server.log.old.old"));
}

// A log at its limit that cannot be moved aside: it keeps what it holds, refuses more, and the
// failure is told (never a cut that was not made). A link planted as the older file is replaced
// as a link, so the log goes on and nothing outside the root is touched.
TEST(ServerLog, ACutThatCannotMoveTheLogKeepsItAndSaysSo) {
  const std::string record = "VK45" + Bytes({32, 0, 0, 0}) + std::string(32, 'j');  // 40 bytes
  {
    SCOPED_TRACE("a folder named server.log.old");
    testing_support::ScratchDir dir;
    testing_support::WorkingDir root(dir.path());
    // A folder under the older file's name stops the log from being moved there.
    std::filesystem::create_directory(dir / "server.log.old");
    ServerLog log;
    log.SetLimit(100);
    ASSERT_TRUE(log.CreateInRoot());
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(Write(log, std::string(32, 'j')));
    EXPECT_FALSE(Write(log, std::string(32, 'j')));
    EXPECT_FALSE(log.TakeCutNotice());
    const std::string failure = log.TakeCutFailure();
    EXPECT_NE(failure.find("server.log.old"), std::string::npos) << failure;
    EXPECT_TRUE(log.TakeCutFailure().empty());  // told once
    EXPECT_EQ(testing_support::ReadFile(dir / "server.log"), record + record);
    EXPECT_FALSE(Write(log, std::string(32, 'j')));  // still full: kept as it is
    EXPECT_EQ(testing_support::ReadFile(dir / "server.log"), record + record);
    // The second refused write raises no new failure, so a full log does not repeat its message
    // for each packet.
    EXPECT_TRUE(log.TakeCutFailure().empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "server.log.old"));
  }
  {
    SCOPED_TRACE("server.log.old a link pointing out of the root");
    testing_support::ScratchDir dir, outside;
    testing_support::WriteFile(outside / "kept.txt", "outside");
    testing_support::WorkingDir root(dir.path());
    std::filesystem::create_symlink(outside / "kept.txt", dir / "server.log.old");
    ServerLog log;
    log.SetLimit(100);
    ASSERT_TRUE(log.CreateInRoot());
    // The third write passes the limit and makes the cut, which meets the link.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Write(log, std::string(32, 'j')));
    EXPECT_TRUE(log.TakeCutNotice());
    EXPECT_TRUE(log.TakeCutFailure().empty());
    EXPECT_EQ(testing_support::ReadFile(dir / "server.log.old"), record + record);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "server.log.old"));
    EXPECT_EQ(testing_support::ReadFile(dir / "server.log"), record);
    // Writing through the link would have changed this file.
    EXPECT_EQ(testing_support::ReadFile(outside / "kept.txt"), "outside");
  }
}
