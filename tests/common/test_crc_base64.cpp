/*
 * Checks the CRC-32 and Base64 helpers against known values and against slow bit-by-bit loops
 * written here. Crc32Update takes a running register and returns its complement, so a fresh
 * checksum starts from 0xFFFFFFFF and a continued one from the complement of the last result. The
 * reference loops use the same polynomial, once for a whole string and once a byte at a time. The
 * tests of the separate methods lower a global cap and raise it again, so that later tests in the
 * process run at full speed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/Base64.h"
#include "common/Crc.h"
#include "support/TestSupport.h"

using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {
// Works bit by bit, low bit first, and complements at the end, so it equals a Crc32Update call
// started at 0xFFFFFFFF. An empty string gives 0.
uint32_t BytewiseCrc(const std::string& s) {
  uint32_t r = 0xFFFFFFFFu;
  for (unsigned char c : s) {
    r ^= c;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  }
  return ~r;
}
}  // namespace

TEST(Crc32, KnownValues) {
  EXPECT_EQ(Crc32Update("123456789", 9, 0xFFFFFFFF), 0xCBF43926u);
  EXPECT_EQ(Crc32Update("abc", 3, 0xFFFFFFFF), 0x352441C2u);
  // A length of zero or less reads nothing and returns the start value complemented.
  EXPECT_EQ(Crc32Update("abc", 0, 0xFFFFFFFF), 0u);
  EXPECT_EQ(Crc32Update("abc", -5, 0x12345678), ~0x12345678u);
}

TEST(Crc32, WideLoopMatchesTheByteLoopAtEveryLengthAndAlignment) {
  std::mt19937 gen(7);
  std::string data(300, '\0');
  for (char& c : data) c = static_cast<char>(gen());
  // Eight offsets cover each alignment to an 8-byte word, and steps of 7 bring each remainder of a
  // division by 8.
  for (size_t off = 0; off < 8; ++off)
    for (size_t len = 0; len + off <= data.size(); len += 7) {
      std::string part = data.substr(off, len);
      ASSERT_EQ(Crc32Update(data.data() + off, static_cast<int64_t>(len), 0xFFFFFFFF), BytewiseCrc(part))
          << off << " " << len;
    }
  // Large buffers take the three-lane path; it must agree with the plain loop too.
  std::string large(200003, '\0');
  for (char& c : large) c = static_cast<char>(gen());
  EXPECT_EQ(Crc32Update(large.data(), static_cast<int64_t>(large.size()), 0xFFFFFFFF), BytewiseCrc(large));
  // Continuing over a second buffer takes the complement of the first result.
  uint32_t first = Crc32Update(data.data(), 100, 0xFFFFFFFF);
  EXPECT_EQ(Crc32Update(data.data() + 100, 200, ~first), Crc32Update(data.data(), 300, 0xFFFFFFFF));
}

TEST(Crc32, FilesReadInBlocksAndTellUnreadableFromZero) {
  ScratchDir dir;
  // The odd length is no multiple of an even block size, so the last block read is a short one.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 gen(3);
  for (char& c : big) c = static_cast<char>(gen());
  WriteFile(dir / "big.bin", big);
  WriteFile(dir / "empty.bin", "");
  EXPECT_EQ(FileCrc32(dir / "big.bin"),
            Crc32Update(big.data(), static_cast<int64_t>(big.size()), 0xFFFFFFFF));
  // Starts at 1 so that the 0 of the empty file must have been written by the call.
  uint32_t crc = 1;
  EXPECT_TRUE(FileCrc32(dir / "empty.bin", crc));
  EXPECT_EQ(crc, 0u);
  EXPECT_FALSE(FileCrc32(dir / "missing.bin", crc));
  // This overload gives 0 for a missing file as well as an empty one; only the bool of the other
  // tells them apart.
  EXPECT_EQ(FileCrc32(dir / "missing.bin"), 0u);
  EXPECT_FALSE(FileCrc32(dir.path(), crc));  // a folder cannot be read
}

namespace {

// Runs a body under every method this processor offers, putting the cap back afterwards.
template <typename F>
void ForEachMethod(F body) {
  // Read before the cap is lowered. The break below relies on the enumerators rising from the
  // tables to the widest method.
  const Crc32Method best = Crc32ActiveMethod();
  for (Crc32Method m :
       {Crc32Method::Tables, Crc32Method::CarrylessMultiply, Crc32Method::WideCarrylessMultiply}) {
    if (m > best) break;
    Crc32LimitMethod(m);
    SCOPED_TRACE(static_cast<int>(m));
    body();
  }
  // An ASSERT that fails in a body returns from that body only, so this line is still reached.
  Crc32LimitMethod(Crc32Method::WideCarrylessMultiply);
}

// The byte loop of the table, the reference every faster method must equal.
uint32_t TableStep(uint32_t r, unsigned char b) {
  r ^= b;
  for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  return r;
}

}  // namespace

TEST(Crc32, EveryMethodGivesTheByteLoopsValuesAtEveryLengthAndAlignmentUpTo4KiB) {
  std::mt19937 gen(11);
  std::string data(4096 + 64, '\0');
  for (char& c : data) c = static_cast<char>(gen());
  ForEachMethod([&] {
    for (size_t off : {0, 1, 3, 7, 8, 15, 16, 33})
      for (uint32_t start : {0xFFFFFFFFu, 0u, 0x5A5A1234u}) {
        // r is the uncomplemented register after len bytes. It grows by one byte a pass, so the
        // reference never rereads the prefix.
        uint32_t r = start;
        for (size_t len = 0; len <= 4096; ++len) {
          ASSERT_EQ(Crc32Update(data.data() + off, static_cast<int64_t>(len), start), ~r)
              << "offset " << off << " length " << len;
          if (len < 4096) r = TableStep(r, static_cast<unsigned char>(data[off + len]));
        }
      }
  });
}

TEST(Crc32, EveryMethodContinuesARunningCrcFedInPieces) {
  std::mt19937 gen(5);
  std::string data((1 << 20) + 5, '\0');
  for (char& c : data) c = static_cast<char>(gen());
  const uint32_t whole = BytewiseCrc(data);
  ForEachMethod([&] {
    EXPECT_EQ(Crc32Update(data.data(), static_cast<int64_t>(data.size()), 0xFFFFFFFF), whole);
    std::mt19937 cut(9);
    // The empty call gives 0, whose complement 0xFFFFFFFF starts the first piece as a fresh
    // checksum. A piece of length 0 leaves crc as it is.
    uint32_t crc = Crc32Update(data.data(), 0, 0xFFFFFFFF);
    for (size_t at = 0; at < data.size();) {
      const size_t piece = std::min<size_t>(data.size() - at, cut() % 3000);
      crc = Crc32Update(data.data() + at, static_cast<int64_t>(piece), ~crc);
      at += piece;
    }
    EXPECT_EQ(crc, whole);
  });
}

// ctest runs the Crc32 tests once more with this flag, as on a processor without the instructions.
TEST(Crc32, TheTablesFlagKeepsEveryCrcOnTheTables) {
  const char* flag = std::getenv("VARNOLET_CRC_TABLES");
  if (!flag || std::string(flag) != "1") GTEST_SKIP() << "run with VARNOLET_CRC_TABLES=1";
  EXPECT_EQ(Crc32ActiveMethod(), Crc32Method::Tables);
}

TEST(Base64, EncodesTheTextAndItsZeroByteWithoutPadding) {
  struct Row {
    const char* text;
    const char* expected;
  } rows[] = {
      {"", "AA"},        {"a", "YQA"},        {"ab", "YWIA"},
      {"abc", "YWJjAA"}, {"abcd", "YWJjZAA"}, {"user:pass", "dXNlcjpwYXNzAA"},
  };
  for (const auto& r : rows) EXPECT_EQ(EncodeBase64(r.text), r.expected) << r.text;
  // The zero byte is encoded too: n + 1 bytes are 8(n + 1) bits, rounded up to six-bit characters.
  // For n = 1 that is 16 bits and 3 characters, as in "YQA".
  for (size_t n = 0; n < 40; ++n)
    EXPECT_EQ(EncodeBase64(std::string(n, '\xFF')).size(), (8 * (n + 1) + 5) / 6);
}
