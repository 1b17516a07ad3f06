/*
 * Reads a vehicle's physics text into section records and finds the cab models named in a model
 * definition. The physics parser goes token by token, skips comments and looks each other token up
 * as a section header; the record found then reads its key and value pairs, moving the same
 * position on. A record's schema ties each key to a type letter and a field, and the letter picks
 * the reader. Sections with a table below them also step over its lines, so their counts must be
 * known by then. Factories for the model, physics and definition files are registered at the end.
 */
#include "stock/Symdynam.h"

#include <utility>

#include "stock/Stocktext.h"
#include "stock/Symmodel.h"

namespace {

using stocktext::Trim;

// Steps over one line end of any form (CR LF, LF or a lone CR); nothing at the end of the text.
void StepOverLineEnd(SymPos& pos, SymPos end) {
  if (pos >= end) return;
  if (*pos == '\r') {
    ++pos;
    // CR LF has to count as one line end, or SkipTableLines would count such a line twice.
    if (pos < end && *pos == '\n') ++pos;
  } else if (*pos == '\n') {
    ++pos;
  }
}

void ToLineEnd(SymPos& pos, SymPos end) {
  while (pos < end && *pos != '\r' && *pos != '\n') ++pos;
}

}  // namespace

SymParamEntry SymParam::Schema(int) { return {}; }

// Reads pairs until the line ends. The result is 0, or the type letter of the field whose value
// could not be read; fields read before that one keep their new values. Schema must give a '^'
// entry after its last field, since the key search has no other end.
int SymParam::Parse(SymBuffer& buffer, SymPos& pos, int) {
  const SymPos begin = buffer.TextBegin(), end = buffer.TextEnd();
  std::string key;
  for (;;) {
    buffer.NextKeyValue(pos, key);
    if (key.empty()) return 0;  // the line (or the text) ended
    SymParamEntry e;
    for (int i = 1;; ++i) {
      e = Schema(i);
      if (e.code == '^' || e.key == key) break;
    }
    switch (e.code) {
      case 'D': {
        // Kept for the word "undefined", which leaves the field as it was: the value from before
        // the read is put back and the section goes on.
        const double old = *e.real;
        if (buffer.ReadDouble(pos, *e.real)) return 'D';
        const SymPos t = buffer.TokenStart();
        if (t >= begin && t < pos && std::string_view(t, static_cast<size_t>(pos - t)) == "undefined")
          *e.real = old;
        break;
      }
      case 'P':
        if (buffer.ReadDoubleP(pos, *e.real)) return 'P';
        break;
      case 'B':
        if (buffer.ReadByte(pos, *e.byte)) return 'B';
        break;
      case 'S':
        // This reader returns true on success while the number readers above return true on
        // failure, hence the negation.
        if (!buffer.TryNextKeyValue(pos, *e.text)) return 'S';
        break;
      default:  // an unknown key: its value is read as the next key, unknown as well
        break;
    }
    // A word that ended on a line feed ends the section too, so a file with LF line ends reads
    // as one with CR LF ends does.
    if (pos >= end || *pos == '\n' || (pos > begin && pos[-1] == '\n')) return 0;
  }
}

// Moves pos past `count` whole lines below the section's own line. With count 3 and pos in
// mid-line, four line ends are passed; with pos just behind a line feed, three. The end of the
// text stops it early.
void SymParam::SkipTableLines(SymBuffer& buffer, SymPos& pos, int count) {
  if (count <= 0) return;
  const SymPos begin = buffer.TextBegin(), end = buffer.TextEnd();
  if (pos < begin) pos = begin;
  // The section's own line first, unless its reading already passed its line end.
  if (!(pos > begin && pos[-1] == '\n')) {
    ToLineEnd(pos, end);
    StepOverLineEnd(pos, end);
  }
  for (int i = 0; i < count && pos < end; ++i) {
    ToLineEnd(pos, end);
    StepOverLineEnd(pos, end);
  }
}

// The order of the entries is also the order of the grid rows. Each entry points at the member
// itself, so a read writes straight into the record.
SymParamEntry SymChkParam::Schema(int index) {
  const SymParamEntry f[] = {ParamS("Category", Category), ParamD("M", M),
                             ParamD("Vmax", Vmax),         ParamD("PWR", PWR),
                             ParamD("SandCap", SandCap),   ParamD("HeatingP", HeatingP),
                             ParamP("LightP", LightP)};
  return Pick(f, index);
}

// The key "D" is a field name here and is separate from the type letter 'D'.
SymParamEntry SymChkWheels::Schema(int index) {
  const SymParamEntry f[] = {
      ParamD("D", D),   ParamD("AIM", AIM), ParamD("Tw", Tw),     ParamS("Axle", Axle),
      ParamD("Ad", Ad), ParamD("Bd", Bd),   ParamD("Rmin", Rmin), ParamS("BearingType", BearingType)};
  return Pick(f, index);
}

SymParamEntry SymChkLoad::Schema(int index) {
  const SymParamEntry f[] = {ParamD("MaxLoad", MaxLoad), ParamS("LoadQ", LoadQ),
                             ParamS("LoadAccepted", LoadAccepted), ParamD("LoadSpeed", LoadSpeed),
                             ParamD("UnLoadSpeed", UnLoadSpeed)};
  return Pick(f, index);
}

SymParamEntry SymChkDimensions::Schema(int index) {
  const SymParamEntry f[] = {ParamD("L", L), ParamD("H", H), ParamD("W", W), ParamD("Cx", Cx)};
  return Pick(f, index);
}

// NBpA and BCN are byte fields; MaxBP goes through ReadDoubleP and is shown with five decimals in
// the grid.
SymParamEntry SymChkBrake::Schema(int index) {
  const SymParamEntry f[] = {ParamS("BrakeType", BrakeType),
                             ParamB("NBpA", NBpA),
                             ParamD("MBF", MBF),
                             ParamP("MaxBP", MaxBP),
                             ParamB("BCN", BCN),
                             ParamD("BCR", BCR),
                             ParamD("BCD", BCD),
                             ParamD("BCM", BCM),
                             ParamD("HiPP", HiPP),
                             ParamD("LoPP", LoPP),
                             ParamD("Vv", Vv),
                             ParamD("MinCP", MinCP),
                             ParamD("MaxCP", MaxCP),
                             ParamD("CompressorSpeed", CompressorSpeed)};
  return Pick(f, index);
}

SymParamEntry SymChkBuffCoupl::Schema(int index) {
  const SymParamEntry f[] = {ParamS("CType", CType), ParamD("kB", kB),    ParamD("DmaxB", DmaxB),
                             ParamD("FmaxB", FmaxB), ParamD("kC", kC),    ParamD("DmaxC", DmaxC),
                             ParamD("FmaxC", FmaxC), ParamD("beta", beta)};
  return Pick(f, index);
}

// BCPN and SCPN do more than fill the record: BCPN sets how many lines Parse skips below this
// section, and SCPN gives the row count of a MotorParamTable that comes later in the text.
SymParamEntry SymChkCntrl::Schema(int index) {
  const SymParamEntry f[] = {ParamS("BrakeSystem", BrakeSystem),
                             ParamB("BCPN", BCPN),
                             ParamD("BDelay1", BDelay1),
                             ParamD("BDelay2", BDelay2),
                             ParamD("BDelay3", BDelay3),
                             ParamD("BDelay4", BDelay4),
                             ParamS("ASB", ASB),
                             ParamS("LocalBrake", LocalBrake),
                             ParamS("DynamicBrake", DynamicBrake),
                             ParamB("MCPN", MCPN),
                             ParamB("SCPN", SCPN),
                             ParamS("AutoRelay", AutoRelay),
                             ParamD("IniCDelay", IniCDelay),
                             ParamD("SCDelay", SCDelay),
                             ParamS("BrakeDelays", BrakeDelays)};
  return Pick(f, index);
}

int SymChkCntrl::Parse(SymBuffer& buffer, SymPos& pos, int flag) {
  const int r = SymParam::Parse(buffer, pos, flag);
  // Must follow the base Parse, which fills BCPN: a BCPN of 6 skips 8 lines. The skip also runs
  // after a failed read, with whatever BCPN the record holds then.
  SkipTableLines(buffer, pos, BCPN + 2);
  return r;
}

SymParamEntry SymChkSecurity::Schema(int index) {
  const SymParamEntry f[] = {ParamS("AwareSystem", AwareSystem), ParamD("AwareDelay", AwareDelay),
                             ParamD("SoundSignalDelay", SoundSignalDelay),
                             ParamD("EmergencyBrakeDelay", EmergencyBrakeDelay),
                             ParamS("RadioStop", RadioStop)};
  return Pick(f, index);
}

SymParamEntry SymChkLight::Schema(int index) {
  const SymParamEntry f[] = {ParamS("Light", Light),
                             ParamS("LGeneratorEngine", LGeneratorEngine),
                             ParamD("LMaxVoltage", LMaxVoltage),
                             ParamD("LMaxCurrent", LMaxCurrent),
                             ParamS("AlterLight", AlterLight),
                             ParamD("AlterLMaxVoltage", AlterLMaxVoltage),
                             ParamD("AlterLCap", AlterLCap),
                             ParamS("AlterLRS", AlterLRS)};
  return Pick(f, index);
}

SymParamEntry SymChkClima::Schema(int index) {
  const SymParamEntry f[] = {ParamS("Heating", Heating),
                             ParamS("HPowerTrans", HPowerTrans),
                             ParamD("HMaxVoltage", HMaxVoltage),
                             ParamS("AlterHeating", AlterHeating),
                             ParamS("AlterHPowerTrans", AlterHPowerTrans),
                             ParamP("AlterHSteamPress", AlterHSteamPress)};
  return Pick(f, index);
}

SymParamEntry SymChkPower::Schema(int index) {
  const SymParamEntry f[] = {ParamS("EnginePower", EnginePower),
                             ParamD("CollectorsNo", CollectorsNo),
                             ParamD("MaxVoltage", MaxVoltage),
                             ParamD("MaxCurrent", MaxCurrent),
                             ParamD("MinH", MinH),
                             ParamD("MaxH", MaxH),
                             ParamD("CSW", CSW)};
  return Pick(f, index);
}

SymParamEntry SymChkEngine::Schema(int index) {
  const SymParamEntry f[] = {ParamS("EngineType", EngineType), ParamD("Volt", Volt), ParamS("Trans", Trans),
                             ParamD("WindingRes", WindingRes), ParamD("nmax", nmax)};
  return Pick(f, index);
}

SymParamEntry SymChkSwitches::Schema(int index) {
  const SymParamEntry f[] = {ParamS("Pantograph", Pantograph)};
  return Pick(f, index);
}

// `rows` has no key here, because SymChkFile::Parse sets it before this section is read.
SymParamEntry SymChkMotorParamTable::Schema(int index) {
  const SymParamEntry f[] = {ParamD("minVelfullengage", minVelfullengage), ParamD("engageDia", engageDia),
                             ParamD("engageMaxForce", engageMaxForce),
                             ParamD("engagefriction", engagefriction)};
  return Pick(f, index);
}

int SymChkMotorParamTable::Parse(SymBuffer& buffer, SymPos& pos, int flag) {
  const int r = SymParam::Parse(buffer, pos, flag);
  // With 8 rows nine lines are skipped; with 0 rows still one.
  SkipTableLines(buffer, pos, rows + 1);
  return r;
}

SymParamEntry SymChkCircuit::Schema(int index) {
  const SymParamEntry f[] = {ParamD("CircuitRes", CircuitRes), ParamD("ImaxLo", ImaxLo),
                             ParamD("ImaxHi", ImaxHi), ParamD("IminLo", IminLo), ParamD("IminHi", IminHi)};
  return Pick(f, index);
}

SymParamEntry SymChkRList::Schema(int index) {
  const SymParamEntry f[] = {ParamB("Size", Size), ParamS("RVent", RVent), ParamD("RVentnmax", RVentnmax),
                             ParamD("RVentCutOff", RVentCutOff)};
  return Pick(f, index);
}

int SymChkRList::Parse(SymBuffer& buffer, SymPos& pos, int flag) {
  const int r = SymParam::Parse(buffer, pos, flag);
  // A Size of 10 skips 11 lines, so the words of the table are not tried as section headers.
  SkipTableLines(buffer, pos, Size + 1);
  return r;
}

// Size and nmax are keys of other sections too. A key is looked up only in the schema of the
// section being read, so each record keeps its own value.
SymParamEntry SymChkDList::Schema(int index) {
  const SymParamEntry f[] = {ParamB("Size", Size),    ParamD("Mmax", Mmax),
                             ParamD("nMmax", nMmax),  ParamD("Mnmax", Mnmax),
                             ParamD("nmax", nmax),    ParamD("nominalfill", nominalfill),
                             ParamD("Mstand", Mstand)};
  return Pick(f, index);
}

int SymChkDList::Parse(SymBuffer& buffer, SymPos& pos, int flag) {
  const int r = SymParam::Parse(buffer, pos, flag);
  SkipTableLines(buffer, pos, Size + 1);
  return r;
}

// The comparison is exact: letter case and the closing '.' or ':' count, so "Load" gives null. The
// result points at a member of this object, which lets Parse recognise a section by its address.
SymParam* SymChkFile::FindSection(std::string_view header) {
  const std::pair<std::string_view, SymParam*> sections[] = {
      {"Param.", &param},       {"Load:", &load},
      {"Wheels:", &wheels},     {"Dimensions:", &dimensions},
      {"Brake:", &brake},       {"BuffCoupl.", &buffCoupl},
      {"Cntrl.", &cntrl},       {"Security:", &security},
      {"Light:", &light},       {"Clima:", &clima},
      {"Power:", &power},       {"Engine:", &engine},
      {"Switches:", &switches}, {"MotorParamTable:", &motorParamTable},
      {"Circuit:", &circuit},   {"RList:", &rList},
      {"DList:", &dList},
  };
  for (const auto& [name, record] : sections)
    if (name == header) return record;
  return nullptr;
}

// Returns 1 only for a null buffer. The caller's pos is no starting point: it is reset to the
// beginning of the text and then moved through all of it.
int SymChkFile::Parse(SymBuffer* buffer, SymPos& pos, bool) {
  if (!buffer) return 1;
  if (line == 0) line = buffer->line;
  SetSource(buffer);
  const SymPos end = buffer->TextEnd();
  pos = buffer->TextBegin();
  // Local to the call, so an SCPN left from an earlier parse is not taken for this text's table.
  bool cntrlRead = false;
  std::string token;
  while (pos < end && buffer->NextToken(pos, token) > 0) {
    if (std::string_view(token).starts_with("//") || token[0] == '#') {
      buffer->RestOfLine(pos, token);
      continue;
    }
    if (std::string_view(token).starts_with("/*")) {
      // Up to the closing "*/" (its '*' is where reading goes on); an unclosed one ends the text.
      const SymPos from = buffer->TokenStart() + 2;
      SymPos p = from;
      while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) ++p;
      pos = p + 1 < end ? p : end;
      continue;
    }
    SymParam* section = FindSection(token);
    // Words that are no header are passed over one at a time, and so is the content of unknown
    // sections.
    if (!section) continue;
    // An SCPN of 5 makes the table skip 6 lines. A table met before the Cntrl. section gets 0
    // rows.
    if (section == &motorParamTable) motorParamTable.rows = cntrlRead ? cntrl.SCPN : 0;
    if (section == &cntrl) cntrlRead = true;
    // The result is not used: an unreadable value ends its section only, and the loop goes on with
    // the next token from pos.
    section->Parse(*buffer, pos, 0);
  }
  return 0;
}

// Takes the whole text as read without interpreting it; pos at the end tells the caller that
// nothing is left.
int SymMmdFile::Parse(SymBuffer* buffer, SymPos& pos, bool) {
  if (!buffer) return 1;
  if (line == 0) line = buffer->line;
  pos = buffer->TextEnd();
  return 0;
}

bool SymMmdFile::Load(bool parse) {
  // The base loads without parsing, and the parse then runs from here with this object as its own
  // buffer.
  if (!SymFile::Load(false)) return false;
  if (parse) {
    SymPos pos = TextBegin();
    Parse(this, pos, false);
  }
  return true;
}

// No value means the line is no cab line; an empty string means a cab line without a model, as
// with "none". The fourth character may be anything, so "cab1model: x.t3d//old" gives "x.t3d".
// Letter case matters.
std::optional<std::string> CabModelOfLine(std::string_view line) {
  line = Trim(line);
  // The 11 is 3 for "cab", 1 for the free character and 7 for "model: ". Testing the length first
  // keeps both compares inside the line.
  if (line.size() < 11 || line.compare(0, 3, "cab") != 0 || line.compare(4, 7, "model: ") != 0)
    return std::nullopt;
  std::string_view rest = line.substr(11);
  rest = Trim(rest.substr(0, rest.find(' ')));
  // Cuts off a comment that follows the name without a space; Trim then drops a tab left in front
  // of it.
  rest = Trim(rest.substr(0, rest.find("//")));
  if (rest == "none") return std::string();
  return std::string(rest);
}

// Names come in text order, repeats included.
std::vector<std::string> CabModels(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    if (auto cab = CabModelOfLine(text.substr(i, j - i)); cab && !cab->empty())
      out.push_back(std::move(*cab));
    // One byte on is enough for CR LF too: the empty line seen between the two is no cab line.
    i = j + 1;
  }
  return out;
}

// Fills three slots of the shared StockFiles() table, so this has to run before they are used to
// create files. Each factory returns a new object by raw pointer; a repeated call sets the same
// three again.
void RegisterStockFiles() {
  SymStockFiles& m = StockFiles();
  m.model = [](SymPack* owner, std::string_view name, bool exists) -> SymFile* {
    return new SymModel(owner, name, exists);
  };
  m.physics = [](SymPack* owner, std::string_view name, bool exists) -> SymFile* {
    return new SymChkFile(owner, name, exists);
  };
  m.modelDefinition = [](SymPack* owner, std::string_view name, bool exists) -> SymFile* {
    return new SymMmdFile(owner, name, exists);
  };
}
