// A handler's exception reaches the user where it happens, and the program goes on.
#include <QCoreApplication>
#include <QEvent>
#include <stdexcept>

#include "LauncherTest.h"
#include "launcher/Varnoletapp.h"
#include "platform/Cp1250Literal.h"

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
