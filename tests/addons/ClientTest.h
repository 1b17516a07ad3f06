#pragma once
// A scratch root with the web service's sites pointed at a local server: "varnolet.test" and its
// sub-sites "vk45." and "files." reach 127.0.0.1 on the server's port, and the client window is
// made fresh for every test with short time limits.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "addons/Fclient.h"
#include "addons/Webtransfer.h"
#include "launcher/LauncherTest.h"
#include "shell/Webservice.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

class ClientTest : public RootTest {
 protected:
  ClientTest() {
    OpenIni().WriteString("VARNOLET", "server", "http://varnolet.test:" + std::to_string(server_.Port()));
    for (const char* host : {"varnolet.test", "vk45.varnolet.test", "files.varnolet.test", "other.test"})
      web::MapHost(host, "127.0.0.1");
    WebClientFactory() = [] {
      TFClient* c = ClientWindow();
      c->transferTimeoutMs = 3000;
      return static_cast<WebServiceClient*>(c);
    };
    SetServerSite(true, "vk45");
    client_ = FClient;
  }
  ~ClientTest() override {
    delete FClient;
    WebClientFactory() = nullptr;
    web::ClearHostMap();
  }
  // Lets queued events run (replies of long posts) until `done` holds, for at most `ms`: the bound
  // only ends a test that would otherwise hang.
  template <class Done>
  static void SpinUntil(Done done, int ms = 30000) {
    testing_support::WaitUntil(done, ms);
  }
  std::string Url(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(server_.Port()) + path;
  }

  testing_support::HttpTestServer server_;
  TFClient* client_ = nullptr;
};
