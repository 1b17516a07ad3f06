// DBF tables with their index: the input holds a table and its index file (cut at "\n#----\n").
// Both open or are refused without a crash; every field of every record reads, each raw field as
// long as its descriptor says; lookups through the given index leave the table on a record that
// holds the value whenever they answer true. Beyond that, an index built here over the first
// text field finds every value the table holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "common/Dbf.h"
#include "common/DbfText.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  return 0;
}

namespace {

constexpr int32_t kMaxRecords = 64;  // records read and looked up per input, to keep runs short

std::vector<std::string> ReadAll(DBFile& db) {
  std::vector<std::string> values;
  for (int32_t r = 1; r <= db.RecordCount() && r <= kMaxRecords; ++r) {
    FUZZ_CHECK(db.Go(r) == r);
    for (int f = 0; f < db.FieldCount(); ++f) {
      FUZZ_CHECK(static_cast<int>(db.GetRaw(f).size()) == db.FieldLength(f));
      db.GetString(f);
      db.GetInteger(f);
      db.GetFloat(f);
      db.GetBool(f);
    }
    values.push_back(db.GetString(0));
  }
  db.Go(db.RecordCount() + 1);
  FUZZ_CHECK(db.Eof());
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::Split(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  fuzz::WriteFile("T.DBF", parts[0]);
  fuzz::WriteFile("T.YDX", parts.size() > 1 ? parts[1] : std::string_view());

  std::vector<std::string> values;
  {
    DBFile db;
    if (!db.Open("T.DBF", dbReadShared)) return 0;
    values = ReadAll(db);
    if (db.UseIndex(true) && db.FieldCount() > 0) {
      // Lookups go by name: the first field of that name.
      const std::string field = db.FieldName(0);
      const int pos = db.FieldIndex(field);
      for (const std::string& v : values) {
        for (bool first : {false, true}) {
          if (first ? db.LocateFirst(field, v) : db.Locate(field, v))
            FUZZ_CHECK(dbftext::TrimRight(db.GetRaw(pos)) == dbftext::Trim(v.substr(0, db.FieldLength(pos))));
        }
      }
    }
    db.Close();
  }

  // An index of our own over the first field, in a copy opened for writing.
  DBFile db;
  if (!db.Open("T.DBF", dbReadWrite) || db.FieldCount() == 0 || db.RecordCount() > kMaxRecords) return 0;
  if (db.FieldType(0) != 'C') return 0;
  const std::string field = db.FieldName(0);
  // A name list is split at commas and trimmed: such names cannot be given to the index.
  if (field.empty() || field.find(',') != std::string::npos || field != dbftext::Trim(field)) return 0;
  if (db.FieldIndex(field) != 0 || db.CreateIndex(field) != 0 || !db.SetIndex(true, field)) return 0;
  for (const std::string& v : values) {
    // A value with leading blanks is looked up trimmed and cannot match itself.
    if (!v.empty() && v.front() == ' ') continue;
    FUZZ_CHECK(db.LocateFirst(field, v));
    FUZZ_CHECK(db.GetString(0) == v);
  }
  return 0;
}
