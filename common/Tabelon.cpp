// The C interface of the Tabelon shared library: the data-file units (DBF tables and their
// indexes, code page maps, CRC-32, Base64, file helpers, the number rule) for loaders that
// cannot use C++. Texts are zero-ended byte strings (Windows-1250 for table contents, the file
// system's bytes for paths). No exception crosses this boundary: a failure is a 0, a null handle
// or a negative number, and TabelonDbfError tells why for tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "common/Base64.h"
#include "common/Convert.h"
#include "common/Crc.h"
#include "common/Dbf.h"
#include "common/Files.h"
#include "common/Funkcje.h"

#define TABELON_API extern "C" __attribute__((visibility("default")))

namespace {

// Copies text into a caller's buffer of `size` bytes (cut, always zero-ended when size > 0) and
// answers the full length, so a caller can ask again with a larger buffer.
size_t CopyOut(const std::string& text, char* out, size_t size) {
  if (out && size > 0) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return text.size();
}

const Conversion* MapByNumber(int map) {
  // In the order the maps are built at start-up.
  static const Conversion* const maps[] = {&ConvIdentity,     &ConvUpperMazovia, &ConvIsoToWin,
                                           &ConvMazoviaToWin, &ConvWinToMazovia, &Conv852ToWin,
                                           &ConvWinTo852,     &ConvKeyToWin,     &ConvWinToKey};
  return map >= 0 && map < 9 ? maps[map] : nullptr;
}

DBFile* Table(void* handle) { return static_cast<DBFile*>(handle); }

}  // namespace

// ---- Crc ---------------------------------------------------------------------------------------

TABELON_API uint32_t TabelonCrc32Update(const void* bytes, int64_t count, uint32_t start) {
  if (!bytes) return ~start;
  return Crc32Update(bytes, count, start);
}

TABELON_API uint32_t TabelonFileCrc32(const char* path) {
  if (!path) return 0;
  try {
    return FileCrc32(std::filesystem::path(path));
  } catch (...) {
    return 0;
  }
}

// ---- Base64 ------------------------------------------------------------------------------------

TABELON_API size_t TabelonEncodeBase64(const char* text, char* out, size_t size) {
  try {
    return CopyOut(EncodeBase64(text ? text : ""), out, size);
  } catch (...) {
    return CopyOut("", out, size);
  }
}

// ---- Funkcje and Files -------------------------------------------------------------------------

TABELON_API double TabelonTextToFloat(const char* text) {
  try {
    return text ? TextToFloat(text) : 0.0;
  } catch (...) {
    return 0.0;
  }
}

TABELON_API int64_t TabelonGetFileSize(const char* path) {
  try {
    return path ? GetFileSize(std::filesystem::path(path)) : 0;
  } catch (...) {
    return 0;
  }
}

TABELON_API double TabelonGetFileDateTime(const char* path) {
  try {
    return path ? GetFileDateTime(std::filesystem::path(path)) : 0.0;
  } catch (...) {
    return 0.0;
  }
}

// ---- Convert -----------------------------------------------------------------------------------

// Map numbers 0-8: identity, upper Mazovia, ISO to Windows, Mazovia to Windows, Windows to
// Mazovia, 852 to Windows, Windows to 852, key to Windows, Windows to key. False for another.
TABELON_API int TabelonTranslate(int map, const void* source, void* destination, size_t count) {
  const Conversion* c = MapByNumber(map);
  if (!c || (count > 0 && (!source || !destination))) return 0;
  c->Translate(source, destination, count);
  return 1;
}

// ---- Dbf ---------------------------------------------------------------------------------------

TABELON_API int TabelonDbfCreate(const char* name, const char* fieldList) {
  try {
    DBFile db;
    return name && fieldList && db.Create(name, fieldList) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// mode 0: read and write, held exclusively; 1: read only, shared. Null when the table cannot be
// opened; a handle is always given back through TabelonDbfClose.
TABELON_API void* TabelonDbfOpen(const char* name, int mode) {
  if (!name) return nullptr;
  try {
    DBFile* db = new DBFile;
    if (!db->Open(name, mode)) {
      delete db;
      return nullptr;
    }
    return db;
  } catch (...) {
    return nullptr;
  }
}

TABELON_API int TabelonDbfClose(void* handle) {
  if (!handle) return 0;
  try {
    const bool ok = Table(handle)->Close();
    delete Table(handle);
    return ok ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

TABELON_API int32_t TabelonDbfRecordCount(void* handle) { return handle ? Table(handle)->RecordCount() : -1; }

TABELON_API int32_t TabelonDbfGo(void* handle, int32_t record) {
  try {
    return handle ? Table(handle)->Go(record) : -1;
  } catch (...) {
    return -1;
  }
}

TABELON_API int TabelonDbfAppend(void* handle, int32_t count) {
  try {
    return handle && Table(handle)->Append(count) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

TABELON_API size_t TabelonDbfGetString(void* handle, const char* field, char* out, size_t size) {
  try {
    return CopyOut(handle && field ? Table(handle)->GetString(std::string_view(field)) : std::string(), out,
                   size);
  } catch (...) {
    return CopyOut("", out, size);
  }
}

TABELON_API int TabelonDbfSetString(void* handle, const char* field, const char* text) {
  if (!handle || !field || !text) return 0;
  DBFile* db = Table(handle);
  const int pos = db->FieldIndex(field);
  if (pos < 0) return 0;
  try {
    db->SetString(pos, text);
    return db->Flush() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

TABELON_API double TabelonDbfGetFloat(void* handle, const char* field) {
  return handle && field ? Table(handle)->GetFloat(std::string_view(field)) : 0.0;
}

TABELON_API int TabelonDbfSetFloat(void* handle, const char* field, double value, int decimals) {
  if (!handle || !field) return 0;
  try {
    return Table(handle)->SetFloat(std::string_view(field), value, decimals) && Table(handle)->Flush() ? 1
                                                                                                       : 0;
  } catch (...) {
    return 0;
  }
}

// Opens the table's index for these fields, building it when it lacks the first of them.
TABELON_API int TabelonDbfSetIndex(void* handle, const char* fields) {
  try {
    return handle && fields && Table(handle)->SetIndex(true, fields) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

TABELON_API int TabelonDbfLocateFirst(void* handle, const char* field, const char* value) {
  try {
    return handle && field && value && Table(handle)->LocateFirst(field, value) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

TABELON_API size_t TabelonDbfError(void* handle, char* out, size_t size) {
  return CopyOut(handle ? Table(handle)->LastError() : std::string(), out, size);
}
