// A handler's exception reaches the user where it happens, and the program goes on.
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <stdexcept>

#include "LauncherTest.h"
#include "platform/Cp1250Literal.h"
#include "shell/Unsavedwork.h"
#include "shell/Varnoletapp.h"

namespace {

class Failing : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    ++delivered;
    if (delivered == 1) throw std::runtime_error("zły plik: brak końca");
    return true;
  }
  int delivered = 0;
};

class ApplicationErrors : public RootTest {};

}  // namespace

TEST_F(ApplicationErrors, AHandlersExceptionIsShownAndTheLoopGoesOn) {
  ASSERT_TRUE(dynamic_cast<VarnoletApplication*>(QCoreApplication::instance()));
  Failing target;
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::sendPostedEvents(&target, QEvent::User);
  EXPECT_EQ(target.delivered, 2);
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(asker_.Questions()[0].text, "Wystąpił błąd programu: zły plik: brak końca"_cp);
  EXPECT_EQ(asker_.Questions()[0].buttons, plat::AskButtons::Ok);
}

TEST_F(ApplicationErrors, ADeliveryWithoutExceptionIsUntouched) {
  EXPECT_TRUE(DeliverShowingErrors([] { return true; }));
  EXPECT_FALSE(DeliverShowingErrors([] { return false; }));
  EXPECT_FALSE(DeliverShowingErrors([]() -> bool { throw 7; }));
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(asker_.Questions()[0].text, "Wystąpił błąd programu: nieznany błąd"_cp);
}

// Leaving the program while a face holds unsaved work asks first; "Nie" keeps the window open.
// Closing one of several windows is no leaving, and nothing unsaved asks nothing.
TEST_F(ApplicationErrors, LeavingWithUnsavedWorkAsksFirst) {
  static std::string unsaved;
  static bool added = false;
  if (!added) launcher::AddUnsavedWorkSource([] { return unsaved; });
  added = true;
  const bool saved = launcher::AskBeforeLeaving;
  launcher::AskBeforeLeaving = true;
  QMainWindow first, second;
  first.show();
  second.show();

  unsaved = "vsfdata\\A.VSF";
  EXPECT_TRUE(second.close());  // the first window stays: no question
  EXPECT_TRUE(asker_.Questions().empty());

  asker_.Push(plat::AskAnswer::No);
  EXPECT_FALSE(first.close());
  EXPECT_TRUE(first.isVisible());
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("vsfdata\\A.VSF"), std::string::npos);

  asker_.Push(plat::AskAnswer::Yes);
  EXPECT_TRUE(first.close());
  EXPECT_EQ(asker_.Questions().size(), 2u);

  unsaved.clear();
  first.show();
  EXPECT_TRUE(first.close());
  EXPECT_EQ(asker_.Questions().size(), 2u);
  launcher::AskBeforeLeaving = saved;
}
