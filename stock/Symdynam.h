#pragma once
// Vehicle files as the scenery and the vehicle library read them: the physics file (".chk" /
// ".fiz", type id 38) with its 17 parameter sections, and the model definition (".mmd", type id
// 2), of which only the driver's cab lines mean anything here. Both are only read, never written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/Symfile.h"

// One entry of a section's schema: the type code, the key as the file writes it (with case) and
// the field it fills. The typed makers below bind a code to a field of the matching type, so a
// code cannot read into a field of another type.
struct SymParamEntry {
  char code = '^';  // ' ' before the first field, '^' past the last
  std::string_view key;
  double* real = nullptr;       // 'D', 'P'
  uint8_t* byte = nullptr;      // 'B'
  std::string* text = nullptr;  // 'S'
};
// 'D': a number; "undefined" leaves the value as it was.
inline SymParamEntry ParamD(std::string_view key, double& f) { return {'D', key, &f, nullptr, nullptr}; }
// 'P': a number; an unreadable value sets 0.
inline SymParamEntry ParamP(std::string_view key, double& f) { return {'P', key, &f, nullptr, nullptr}; }
// 'B': a whole number (by the text model's integer rule), its low 8 bits kept; an unreadable value
// sets 0.
inline SymParamEntry ParamB(std::string_view key, uint8_t& f) { return {'B', key, nullptr, &f, nullptr}; }
// 'S': the next word (up to a blank, a line end or '=').
inline SymParamEntry ParamS(std::string_view key, std::string& f) { return {'S', key, nullptr, nullptr, &f}; }

// A section of a physics file: the key=value pairs that follow its header on the same line.
class SymParam {
 public:
  virtual ~SymParam() = default;
  // Index 0 gives ' ', 1.. the fields in file order, then '^'.
  virtual SymParamEntry Schema(int index);
  // Reads the pairs of one section line from `pos`; 0, or the code of the value that failed.
  virtual int Parse(SymBuffer& buffer, SymPos& pos, int flag);

 protected:
  // The entry for `index` from a record's field table.
  template <size_t N>
  static SymParamEntry Pick(const SymParamEntry (&fields)[N], int index) {
    if (index == 0) return {' ', {}, nullptr, nullptr, nullptr};
    if (index < 0 || index > static_cast<int>(N)) return {};
    return fields[index - 1];
  }
  // Moves past the line the section stands on and the `count` table lines after it.
  static void SkipTableLines(SymBuffer& buffer, SymPos& pos, int count);
};

struct SymChkParam : SymParam {
  std::string Category;
  double M = 0, Vmax = 0, PWR = 0, SandCap = 0, HeatingP = 0, LightP = 0;
  SymParamEntry Schema(int index) override;
};

struct SymChkWheels : SymParam {
  double D = 0, AIM = 0, Tw = 0;
  std::string Axle;
  double Ad = 0, Bd = 0, Rmin = 0;
  std::string BearingType;
  SymParamEntry Schema(int index) override;
};

struct SymChkLoad : SymParam {
  double MaxLoad = 0;
  std::string LoadQ, LoadAccepted;
  double LoadSpeed = 0, UnLoadSpeed = 0;
  SymParamEntry Schema(int index) override;
};

struct SymChkDimensions : SymParam {
  double L = 0, H = 0, W = 0, Cx = 0;
  SymParamEntry Schema(int index) override;
};

struct SymChkBrake : SymParam {
  std::string BrakeType;
  uint8_t NBpA = 0;
  double MBF = 0, MaxBP = 0;
  uint8_t BCN = 0;
  double BCR = 0, BCD = 0, BCM = 0, HiPP = 0, LoPP = 0, Vv = 0, MinCP = 0, MaxCP = 0, CompressorSpeed = 0;
  SymParamEntry Schema(int index) override;
};

struct SymChkBuffCoupl : SymParam {
  std::string CType;
  double kB = 0, DmaxB = 0, FmaxB = 0, kC = 0, DmaxC = 0, FmaxC = 0, beta = 0;
  SymParamEntry Schema(int index) override;
};

// Followed by BCPN + 2 table lines.
struct SymChkCntrl : SymParam {
  std::string BrakeSystem;
  uint8_t BCPN = 0;
  double BDelay1 = 0, BDelay2 = 0, BDelay3 = 0, BDelay4 = 0;
  std::string ASB, LocalBrake, DynamicBrake;
  uint8_t MCPN = 0, SCPN = 0;
  std::string AutoRelay;
  double IniCDelay = 0, SCDelay = 0;
  std::string BrakeDelays;
  SymParamEntry Schema(int index) override;
  int Parse(SymBuffer& buffer, SymPos& pos, int flag) override;
};

struct SymChkSecurity : SymParam {
  std::string AwareSystem;
  double AwareDelay = 0, SoundSignalDelay = 0, EmergencyBrakeDelay = 0;
  std::string RadioStop;
  SymParamEntry Schema(int index) override;
};

struct SymChkLight : SymParam {
  std::string Light, LGeneratorEngine;
  double LMaxVoltage = 0, LMaxCurrent = 0;
  std::string AlterLight;
  double AlterLMaxVoltage = 0, AlterLCap = 0;
  std::string AlterLRS;
  SymParamEntry Schema(int index) override;
};

struct SymChkClima : SymParam {
  std::string Heating, HPowerTrans;
  double HMaxVoltage = 0;
  std::string AlterHeating, AlterHPowerTrans;
  double AlterHSteamPress = 0;
  SymParamEntry Schema(int index) override;
};

struct SymChkPower : SymParam {
  std::string EnginePower;
  double CollectorsNo = 0, MaxVoltage = 0, MaxCurrent = 0, MinH = 0, MaxH = 0, CSW = 0;
  SymParamEntry Schema(int index) override;
};

struct SymChkEngine : SymParam {
  std::string EngineType;
  double Volt = 0;
  std::string Trans;
  double WindingRes = 0, nmax = 0;
  SymParamEntry Schema(int index) override;
};

struct SymChkSwitches : SymParam {
  std::string Pantograph;
  SymParamEntry Schema(int index) override;
};

// Followed by rows + 1 table lines; `rows` is the SCPN of the "Cntrl." section read before it.
struct SymChkMotorParamTable : SymParam {
  uint8_t rows = 0;
  double minVelfullengage = 0, engageDia = 0, engageMaxForce = 0, engagefriction = 0;
  SymParamEntry Schema(int index) override;
  int Parse(SymBuffer& buffer, SymPos& pos, int flag) override;
};

struct SymChkCircuit : SymParam {
  double CircuitRes = 0, ImaxLo = 0, ImaxHi = 0, IminLo = 0, IminHi = 0;
  SymParamEntry Schema(int index) override;
};

// Followed by Size + 1 table lines.
struct SymChkRList : SymParam {
  uint8_t Size = 0;
  std::string RVent;
  double RVentnmax = 0, RVentCutOff = 0;
  SymParamEntry Schema(int index) override;
  int Parse(SymBuffer& buffer, SymPos& pos, int flag) override;
};

// Followed by Size + 1 table lines.
struct SymChkDList : SymParam {
  uint8_t Size = 0;
  double Mmax = 0, nMmax = 0, Mnmax = 0, nmax = 0, nominalfill = 0, Mstand = 0;
  SymParamEntry Schema(int index) override;
  int Parse(SymBuffer& buffer, SymPos& pos, int flag) override;
};

class SymChkFile : public SymFile {
 public:
  SymChkFile(SymPack* owner, std::string_view fileName, bool exists) : SymFile(owner, fileName, exists) {}
  uint8_t TypeId() const override { return symtype::VehicleFile; }
  // Reads every section of the text; unknown words, keys and values are passed over. Always 0.
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  // The section whose header is exactly `header` ("Param.", "Load:" ...), or null.
  SymParam* FindSection(std::string_view header);

  SymChkParam param;
  SymChkWheels wheels;
  SymChkLoad load;
  SymChkDimensions dimensions;
  SymChkBrake brake;
  SymChkBuffCoupl buffCoupl;
  SymChkCntrl cntrl;
  SymChkSecurity security;
  SymChkLight light;
  SymChkClima clima;
  SymChkPower power;
  SymChkEngine engine;
  SymChkSwitches switches;
  SymChkMotorParamTable motorParamTable;
  SymChkCircuit circuit;
  SymChkRList rList;
  SymChkDList dList;
};

// A model definition. Its text is kept whole for file reports; it holds no statements.
class SymMmdFile : public SymFile {
 public:
  SymMmdFile(SymPack* owner, std::string_view fileName, bool exists) : SymFile(owner, fileName, exists) {}
  int Parse(SymBuffer* buffer, SymPos& pos, bool inComment) override;
  // Reads the file; the text is never taken for scenery statements.
  bool Load(bool parse = true) override;
};

// The cab model a line of a model definition names ("cabNmodel: <file>"): nullopt when the line
// is no cab line, "" when it names no model ("none", or nothing after the blank).
std::optional<std::string> CabModelOfLine(std::string_view line);
// The cab models named by every cab line of a model definition's text (no empty names).
std::vector<std::string> CabModels(std::string_view text);

// Installs the makers of SymModel, SymChkFile and SymMmdFile in the scenery's file registry.
void RegisterStockFiles();
