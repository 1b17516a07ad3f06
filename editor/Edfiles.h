#pragma once
// The editor's files in the VSF folder "vsfdata\": the list of sceneries, numbered versions (a
// save never overwrites a file), work copies named by the time of day, their purge, the work-time
// counter of the store header, the rename log and the save log "vsfdata.dbf". No window: the
// editor calls these and shows what they answer. The clock is injectable.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/EditorState.h"
#include "platform/DateTime.h"

namespace store {
class BinManager;
struct VsfHeader;
}  // namespace store
namespace plat {
class IniFile;
}

namespace editor {

inline constexpr const char* kVsfFolder = "vsfdata\\";
// Field list of the save log table.
inline constexpr const char* kSaveLogFields = "C30PLIK,N7REKORDY,C12CZAS,C30SERWER,N3WEROPISU,C120OPIS";

// Seven base-36 digits of a work copy made at `t` (year, month, day, hour, then the seconds of
// the hour in two digits), so that names sort by time.
std::string WorkCopyDigits(const plat::CivilTime& t);
// The digit code after `digits` (last position first, carrying into the hour).
std::string NextWorkCopyDigits(std::string digits);
// "vsfdata\$<digits>.VSF" free on disk for a copy made at `t`; none after 1296 taken names.
std::optional<std::string> FreeWorkCopyName(const plat::CivilTime& t);

// Work seconds as "12h5m7s" (hours only when there are any: "0m59s").
std::string WorkTimeText(uint32_t seconds);

// The next free numbered version of a file name of "vsfdata\" (name part only); an empty name
// gives "test_1.VSF".
std::string NextVersionName(const std::string& fileName);
// The base of a version's side files: the name up to its last "_", else up to its last ".".
std::string FamilyBase(const std::string& fileName);
// The rename log of a version: its name with the last three characters replaced by "TXT".
std::string RenameLogName(const std::string& fileName);

// Names of the sceneries in "vsfdata\" (work copies left out), sorted without case; `first`
// gets the first name met in the folder.
std::vector<std::string> SceneryFileList(std::string* first = nullptr);
// A version of the open file's family written later than the open file, or "".
std::string NewerVersion(const std::string& fileName);

// What a save would keep of the store, as one number: every slot in use and the header but for the
// work time, the view and the extent of the lines (which change by looking). Equal numbers: nothing new to save.
uint64_t StoreFingerprint(const store::BinManager& store);

// Work dropped when another store replaced the open one, or when the program ended: the work copy
// that holds it and the file it was opened from are kept in the settings ([VSFDATA] "$porzucone"),
// the newest first, until the next start.
void NoteDroppedWork(plat::IniFile* ini, const std::string& copy, const std::string& fileName);
// The notice naming the work copies of dropped work, once (the note is erased); "" when none.
std::string TakeDroppedWorkNotice(plat::IniFile* ini);

// Work-copy purge. `keepText` is the INI value of "$keepdays". Answers the age in days that was
// used (0: never) and the item ticked: 0 "Po tygodniu", 1 "Po miesiącu", 2 "Po kwartale",
// 3 "Po roku", 4 "Nigdy".
struct PurgeOutcome {
  int keepDays = 30;
  int item = 1;
  std::vector<std::string> deleted;
};
PurgeOutcome PurgeWorkCopies(const std::string& keepText, double now);
// The "$keepdays" value of each item, in the order above.
inline constexpr int kKeepDaysTags[5] = {8, 32, 92, 367, 0};

// The work-time counter: a repaint allows 20 more seconds, each tick adds one while allowed.
struct WorkTimeCounter {
  int Tag = 0;
  void Repainted() { Tag = 20; }
  // True when a second was added to the header.
  bool Tick(store::VsfHeader* header);
};

struct SaveOutcome {
  bool saved = false;
  std::string error;     // why nothing was saved
  std::string fileName;  // the version written
  int renamedLines = 0;
  std::string warnings;  // side products that could not be written (the version is on disk)
};

class EditorFiles {
 public:
  std::function<double()> Now = [] { return plat::Now(); };
  // Writes the track-end file of a family ("vsfdata\" + base + ".csv"); none: nothing written.
  // Writes the family's track-end file; the reason when it could not be written.
  std::function<std::string(const std::string& base)> WriteTrackEnds;

  // Writes the next numbered version of `fileName` with the view in its header, then the track
  // ends, the parallel copy, the rename log and a save-log record. Nothing of the editor's state
  // changes unless the version reached the disk; the rename list is emptied then.
  SaveOutcome SaveVersion(store::BinManager& store, const std::string& fileName,
                          const std::string& parallelPath, std::optional<std::vector<store::RenamedObject>>* renames,
                          int32_t viewX, int32_t viewY, int32_t zoom);
  // Writes a work copy; its name, or none when it could not be written (no file is left).
  std::optional<std::string> WriteWorkCopy(store::BinManager& store);
  // Appends one record to "vsfdata\vsfdata.dbf" (created when missing; a table that exists but
  // does not open is left alone). False when nothing was logged, with the cause in `why` (the
  // table named as "vsfdata\vsfdata.dbf").
  bool AppendSaveLog(const std::string& fileName, int records, const std::string& workTime,
                     std::string* why = nullptr);
};

}  // namespace editor
