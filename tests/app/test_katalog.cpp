// The object catalogue as the launcher and the include choice reach it.
#include <QListWidget>

#include "LauncherTest.h"
#include "editor/Fkatalog.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "support/TestSupport.h"

TEST(Katalog, SelectsTheNameWithSlashesAndGivesTheChoice) {
  // The window makes its picture folder in the root: a scratch one here.
  testing_support::ScratchDir root;
  testing_support::WorkingDir cwd(root.path());
  plat::RootPath::ClearCache();
  TFKatalog* catalogue = CatalogueWindow();
  EXPECT_EQ(CatalogueWindow(), catalogue);  // one window, made on first use
  catalogue->SelectObject("scenery\\obiekty\\Słup.inc"_cp.data());
  catalogue->SelectObject("scenery\\obiekty\\latarnia.inc");
  catalogue->SelectObject("SCENERY/OBIEKTY/SŁUP.INC"_cp.data());  // found again without case
  ASSERT_EQ(catalogue->ListBoxFiles->count(), 2);
  catalogue->accept();
  EXPECT_EQ(catalogue->ChosenFile, "scenery/obiekty/Słup.inc"_cp);
  delete catalogue;
  EXPECT_EQ(FKatalog, nullptr);
  plat::RootPath::ClearCache();
}
