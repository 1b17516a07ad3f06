// The stand-alone Tabelon library, loaded the way an outside program would load it: dlopen with
// every symbol resolved at once, then one exported function of each unit.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/Cp1250Literal.h"
#include "support/TestSupport.h"

using testing_support::ScratchDir;
using testing_support::WriteFile;

#ifdef TABELON_PATH

namespace {

// Each test loads the library afresh and unloads it at its end, so pointers from Get are valid
// only inside the test body.
class Tabelon : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_LOCAL keeps the library's symbols out of the process's global lookup, so the exports
    // are reached through this handle.
    lib_ = dlopen(TABELON_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp fails, and then there is no handle to close.
    if (lib_) dlclose(lib_);
  }
  // F is the export's function type as the caller spells it. Nothing compares it with the
  // library's real signature, so the two must be kept in step by hand. A missing name is reported
  // and gives null.
  template <typename F>
  F* Get(const char* name) {
    void* sym = dlsym(lib_, name);
    EXPECT_NE(sym, nullptr) << name;
    return reinterpret_cast<F*>(sym);
  }
  void* lib_ = nullptr;
};

}  // namespace

TEST_F(Tabelon, EveryUnitAnswersThroughItsExports) {
  ScratchDir dir;
  const std::string file = (dir / "data.bin").string();
  WriteFile(file, "123456789");

  auto crc = Get<uint32_t(const void*, int64_t, uint32_t)>("TabelonCrc32Update");
  auto fileCrc = Get<uint32_t(const char*)>("TabelonFileCrc32");
  auto base64 = Get<size_t(const char*, char*, size_t)>("TabelonEncodeBase64");
  auto toFloat = Get<double(const char*)>("TabelonTextToFloat");
  auto size = Get<int64_t(const char*)>("TabelonGetFileSize");
  auto when = Get<double(const char*)>("TabelonGetFileDateTime");
  auto translate = Get<int(int, const void*, void*, size_t)>("TabelonTranslate");
  // Stops before a null pointer is called; by now Get has reported each missing name.
  ASSERT_TRUE(crc && fileCrc && base64 && toFloat && size && when && translate);

  // 0xCBF43926 is the standard CRC-32 check value of these nine digits, so the result comes back
  // with the final inversion done.
  EXPECT_EQ(crc("123456789", 9, 0xFFFFFFFF), 0xCBF43926u);  // Crc
  EXPECT_EQ(fileCrc(file.c_str()), 0xCBF43926u);
  char out[16];
  EXPECT_EQ(base64("abc", out, sizeof out), 6u);  // Base64
  // The text's closing zero byte is encoded too, without '=' padding: "abc" is 4 bytes, 32 bits,
  // so 6 characters. "abcd" is 5 bytes, so 7.
  EXPECT_STREQ(out, "YWJjAA");
  EXPECT_EQ(base64("abcd", out, 4), 7u);  // cut to the buffer, full length answered
  EXPECT_STREQ(out, "YWJ");
  EXPECT_DOUBLE_EQ(toFloat("1.234,56"), 1234.56);  // Funkcje
  EXPECT_EQ(size(file.c_str()), 9);                // Files
  EXPECT_GT(when(file.c_str()), 40000.0);
  std::string text = "\x86\x8D\x91";  // Convert: Mazovia "ąćę" to Windows-1250
  // Converts in place: source and target are one buffer, and both encodings take one byte a
  // letter.
  EXPECT_EQ(translate(3, text.data(), text.data(), text.size()), 1);
  EXPECT_EQ(text, "ąćę"_cp);
  EXPECT_EQ(translate(9, text.data(), text.data(), text.size()), 0);
}

TEST_F(Tabelon, TablesAndIndexesThroughTheLibrary) {
  auto create = Get<int(const char*, const char*)>("TabelonDbfCreate");
  auto open = Get<void*(const char*, int)>("TabelonDbfOpen");
  auto close = Get<int(void*)>("TabelonDbfClose");
  auto count = Get<int32_t(void*)>("TabelonDbfRecordCount");
  auto go = Get<int32_t(void*, int32_t)>("TabelonDbfGo");
  auto append = Get<int(void*, int32_t)>("TabelonDbfAppend");
  auto getString = Get<size_t(void*, const char*, char*, size_t)>("TabelonDbfGetString");
  auto setString = Get<int(void*, const char*, const char*)>("TabelonDbfSetString");
  auto getFloat = Get<double(void*, const char*)>("TabelonDbfGetFloat");
  auto setFloat = Get<int(void*, const char*, double, int)>("TabelonDbfSetFloat");
  auto setIndex = Get<int(void*, const char*)>("TabelonDbfSetIndex");
  auto locate = Get<int(void*, const char*, const char*)>("TabelonDbfLocateFirst");
  auto error = Get<size_t(void*, char*, size_t)>("TabelonDbfError");
  ASSERT_TRUE(create && open && close && count && go && append && getString && setString && getFloat &&
              setFloat && setIndex && locate && error);

  ScratchDir dir;
  const std::string name = (dir / "PACKS.DBF").string();
  // A field is its type letter, width, optional decimals and name: N8.2LEN is a numeric LEN, 8
  // wide with 2 decimals.
  ASSERT_EQ(create(name.c_str(), "C10CODE,N8.2LEN"), 1);
  // The refused call leaves the table made above in place, as the open below relies on it.
  EXPECT_EQ(create(name.c_str(), "C10CODE,"), 0);
  void* t = open(name.c_str(), 0);
  ASSERT_NE(t, nullptr);
  const char* codes[] = {"delta", "alpha", "charlie"};
  for (const char* c : codes) {
    // The new record becomes the current one, which the two setters then fill.
    ASSERT_EQ(append(t, 1), 1);
    ASSERT_EQ(setString(t, "CODE", c), 1);
    ASSERT_EQ(setFloat(t, "LEN", 1.5, -1), 1);
  }
  EXPECT_EQ(setFloat(t, "LEN", 1e9, -1), 0);  // too long for N8.2
  EXPECT_EQ(setString(t, "NOPE", "x"), 0);
  EXPECT_EQ(count(t), 3);
  // Records were added out of order, so by CODE they run alpha (2), charlie (3), delta (1).
  ASSERT_EQ(setIndex(t, "CODE"), 1);
  ASSERT_EQ(locate(t, "CODE", "charlie"), 1);
  char buf[32];
  // The length is that of the text, without the padding to the field's 10 characters.
  EXPECT_EQ(getString(t, "CODE", buf, sizeof buf), 7u);
  EXPECT_STREQ(buf, "charlie");
  // "bravo" would sort between alpha and charlie; a neighbouring key must not count as a match.
  EXPECT_EQ(locate(t, "CODE", "bravo"), 0);
  EXPECT_EQ(go(t, 2), 2);
  EXPECT_DOUBLE_EQ(getFloat(t, "LEN"), 1.5);
  EXPECT_EQ(close(t), 1);

  EXPECT_EQ(open((dir / "missing.dbf").string().c_str(), 1), nullptr);
  void* r = open(name.c_str(), 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(setString(r, "CODE", "x"), 0);  // read-only: the write is refused and said so
  // The error text is asked of the table's handle, so it must be read before close.
  EXPECT_GT(error(r, buf, sizeof buf), 0u);
  close(r);
}

#endif
