#include "traffic/Fserver.h"

#include "launcher/Globals.h"

TFServer* FServer = nullptr;

TFServer::TFServer(QWidget* parent)
    : StandInWindow("FServer", "Varnolet :: Serwer ruchu", [] { QuitIfStandalone(); }, parent) {
  FServer = this;
}

TFServer::~TFServer() {
  if (FServer == this) FServer = nullptr;
}

TFServer* ServerWindow() { return FServer ? FServer : new TFServer(); }
