#include "shell/Login.h"

#include "platform/Ini.h"
#include "platform/Registry.h"
#include "shell/Globals.h"

namespace {

std::string KeyOf(const std::string& server) { return "Software\\Varnolet\\Login\\" + server; }

}  // namespace

std::string ReadServerKey(const std::string& server) {
  if (server.empty()) return {};
  plat::Registry reg;
  if (reg.OpenKey(KeyOf(server), false) && reg.ValueExists("pass")) return reg.ReadString("pass");
  if (!ProgramIni || !ProgramIni->ValueExists(server, "pass")) return {};
  std::string key = ProgramIni->ReadString(server, "pass", "");
  // Move it only once it is safely in the store: a failed write leaves the INI as it was.
  if (WriteServerKey(server, key)) ProgramIni->DeleteKey(server, "pass");
  return key;
}

bool WriteServerKey(const std::string& server, const std::string& key) {
  if (server.empty()) return false;
  plat::Registry reg;
  if (!reg.OpenKey(KeyOf(server), true) || !reg.WriteString("pass", key)) return false;
  if (ProgramIni && ProgramIni->ValueExists(server, "pass")) ProgramIni->DeleteKey(server, "pass");
  return true;
}
