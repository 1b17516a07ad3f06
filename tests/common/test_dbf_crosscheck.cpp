// Tables written by DBFile, read back by an independent reader (Python's standard library), so
// that a slip in the file format cannot hide behind our own reader.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "common/Dbf.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

using testing_support::ScratchDir;

namespace {

// Reads a dBase III file by the book: header, descriptors up to 0x0D, records after the header.
// Prints the header, one line per field and one line per record ('|' between the raw fields,
// 'Y' fields as their 64-bit integer), and the checks of the file's framing.
constexpr char kReader[] = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
ver, y, m, d, count, hl, rl = struct.unpack('<BBBBIHH', data[:12])
out = ['version=%d count=%d hl=%d rl=%d' % (ver, count, hl, rl)]
fields, pos, offset = [], 32, 1
while data[pos] != 0x0D:
    name = data[pos:pos+11].split(b'\0')[0].decode('ascii')
    typ = chr(data[pos+11])
    off = struct.unpack('<I', data[pos+12:pos+16])[0]
    if typ in 'NY':
        length, dec = data[pos+16], data[pos+17]
    else:
        length, dec = struct.unpack('<H', data[pos+16:pos+18])[0], 0
    out.append('field %s %s %d %d%s' % (name, typ, length, dec, '' if off == offset else ' BADOFFSET'))
    fields.append((typ, offset, length))
    offset += length
    pos += 32
out.append('descriptors end at %d, record length %s' % (pos, 'ok' if offset == rl else 'BAD'))
for i in range(count):
    rec = data[hl + i*rl: hl + (i+1)*rl]
    parts = [rec[:1].decode('latin-1')]
    for typ, off, length in fields:
        raw = rec[off:off+length]
        parts.append(str(struct.unpack('<q', raw)[0]) if typ == 'Y' else raw.decode('latin-1'))
    out.append('|'.join(parts))
out.append('size %s, last byte %02X' % ('ok' if len(data) == hl + count*rl + 1 else 'BAD', data[-1]))
print('\n'.join(out))
)PY";

// Runs python3 with an argument vector and answers its standard output; false when it cannot run.
// Runs the reader script on the table; false when python3 cannot be started.
bool RunPython(const std::string& script, const std::string& file, std::string& out, int& status) {
  return testing_support::StartAndCapture({"python3", "-c", script, file}, out, status) &&
         !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

}  // namespace

TEST(DbfCrossCheck, PythonReadsWhatWeWrite) {
  ScratchDir dir;
  const std::string name = (dir / "CROSS.DBF").string();
  DBFile db;
  ASSERT_TRUE(db.Create(name, "C12CODE,D8DATE,N8.2LEN,L1OK,C300PATH,Y8.2PRICE,N4NUM"));
  ASSERT_TRUE(db.Open(name, dbReadWrite));
  ASSERT_TRUE(db.Append(3));
  db.Go(1);
  db.SetString("CODE", "ALPHA");
  db.SetDate("DATE", plat::EncodeDateTime(plat::CivilTime{2004, 3, 15}));
  db.SetFloat("LEN", 12.375);
  db.SetBool("OK", true);
  db.SetString("PATH", "scenery\\a.scn");
  db.SetFloat("PRICE", 19.99);
  db.SetInteger("NUM", -42);
  db.Go(2);
  db.SetString("CODE", "BETA");
  db.SetFloat("LEN", -0.5);
  db.SetBool("OK", false);
  db.SetInteger("NUM", 12345);  // too long: the overflow mark
  ASSERT_TRUE(db.Truncate(2));  // the pending change of record 2 is dropped by the cut...
  db.Go(2);
  db.SetString("CODE", "BETA");  // ...so it is made again
  db.SetFloat("LEN", -0.5);
  db.SetBool("OK", false);
  db.SetInteger("NUM", 12345);
  ASSERT_TRUE(db.Close());

  std::string out;
  int status = 0;
  if (!RunPython(kReader, name, out, status)) GTEST_SKIP() << "python3 is not available";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  const std::string blanks300(300, ' ');
  const std::string expected =
      "version=3 count=2 hl=257 rl=342\n"
      "field CODE C 12 0\n"
      "field DATE D 8 0\n"
      "field LEN N 8 2\n"
      "field OK L 1 0\n"
      "field PATH C 300 0\n"
      "field PRICE Y 8 2\n"
      "field NUM N 4 0\n"
      "descriptors end at 256, record length ok\n"
      " |ALPHA       |20040315|   12.38|T|scenery\\a.scn" +
      std::string(300 - 13, ' ') +
      "|1999| -42\n"
      " |BETA        |        |   -0.50|F|" +
      blanks300 +
      "|0|****\n"
      "size ok, last byte 1A\n";
  EXPECT_EQ(out, expected);
}
