#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/ErrorText.h"
#include "store/Binman.h"

using namespace store;

// A FIFO, socket or device in a store's place is no store: told so, not by an error number.
TEST(StoreOpening, AFifoIsNoStore) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("varnolet_fifo_vsf_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "scenery.vsf").c_str(), 0600), 0);
  BinManager store;
  std::string error;
  EXPECT_EQ(store.LoadFromFile(dir / "scenery.vsf", &error), VsfLoad::Failed);
  EXPECT_EQ(error.rfind("To nie jest plik VSF", 0), 0u) << error;
  EXPECT_EQ(plat::SystemErrorText(ENODEV).find("nr"), std::string::npos);
  std::filesystem::remove_all(dir);
}
