// The message and poll window: answers sent to a local server, kept in [SURVEY] and the registry
// store when the window closes; the multiple choice; the simulator build that answers poll 6.
#include <QButtonGroup>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "addons/ClientTest.h"
#include "addons/Fsurvey.h"
#include "addons/Survey.h"
#include "launcher/Fmain.h"
#include "launcher/Scenerylist.h"
#include "platform/Cp1250Literal.h"
#include "platform/Random.h"

using testing_support::HttpReply;

namespace {

// Each test starts from globals the window shares with the rest of the program: SurveyAnswers,
// SurveyNextDay, CurrentSurvey and FSurvey. A click or a close changes them, so a test that goes
// through several rounds has to reset the answer itself.
class SurveyWindowTest : public ClientTest {
 protected:
  // The answers are zeroed before the window is made, so no test inherits a poll already answered.
  // The fixed seed makes the random put-off days the same in every run.
  SurveyWindowTest() {
    std::fill(std::begin(SurveyAnswers), std::end(SurveyAnswers), 0);
    SurveyNextDay = 0;
    server_.Action("survey", HttpReply::Text("dziekujemy"));
    plat::SeedRandom(11);
    SurveyWindow();
  }
  // CurrentSurvey goes back to 0 because several tests count on poll 0 without choosing it.
  ~SurveyWindowTest() override {
    delete FSurvey;
    CurrentSurvey = 0;
  }
  // Reads the key from both stores and fails the test when they differ. The default -99999 is no
  // value the tests expect, so a key missing from both still fails at the caller.
  long long Stored(const std::string& key) {
    plat::Registry reg;
    reg.OpenKey("Software\\Varnolet\\Surveys", true);
    const long long fromRegistry = reg.ReadInteger(key).value_or(-99999);
    EXPECT_EQ(ProgramIni->ReadInteger("SURVEY", key, -99999), fromRegistry) << key;
    return fromRegistry;
  }
  // The list given to the constructor owns the items. They start unticked, so the first tick is a
  // real change of state.
  void AddItems(int n) {
    for (int k = 0; k < n; ++k) {
      auto* item = new QListWidgetItem(QString::number(k), FSurvey->ChLiBoMulti);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }
};

}  // namespace

TEST_F(SurveyWindowTest, SendingAMessagePostsItAndStoresMinusTwo) {
  SurveyId = "id9";
  FSurvey->show();
  EXPECT_FALSE(FSurvey->BuLater->isVisible());
  EXPECT_FALSE(FSurvey->PageControl->isTabVisible(FSurvey->PageControl->indexOf(FSurvey->TaShRadio)));
  FSurvey->Memo1->setPlainText(QString::fromUtf8("Dzień dobry & do widzenia"));
  FSurvey->BuYes->click();
  ASSERT_EQ(server_.RequestCount(), 1u);
  const auto r = server_.Requests()[0];
  // rfind with position 0 matches only at the start, so this checks the order of the first fields
  // as well as their values.
  EXPECT_EQ(r.body.rfind("action=survey&q=0&a=-2&t=", 0), 0u) << r.body;
  // The text typed as Unicode arrives in code page 1250, and its & must be escaped in the body or
  // the field would end there.
  EXPECT_EQ(r.FormField("t"), std::string("Dzień dobry & do widzenia"_cp));
  EXPECT_EQ(r.FormField("x"), "id9");
  EXPECT_FALSE(r.HasHeader("Authorization"));
  EXPECT_FALSE(FSurvey->isVisible());
  const int today = SurveyToday();
  EXPECT_EQ(Stored("Q0"), -2);
  EXPECT_EQ(Stored("NEXT"), today + 1);
}

TEST_F(SurveyWindowTest, ClosingPutsThePollOffByTheDelay) {
  const int today = SurveyToday();
  FSurvey->show();
  FSurvey->close();
  EXPECT_EQ(Stored("Q0"), today + 1);
  // A negative answer survives closing, so each round begins again from 0, the unanswered state.
  SurveyAnswers[0] = 0;
  // The delay after BuNo is random, hence twenty draws against the range of 90 to 179 days.
  for (int i = 0; i < 20; ++i) {
    FSurvey->show();
    FSurvey->BuNo->click();
    const long long day = Stored("Q0");
    EXPECT_GE(day, today + 90);
    EXPECT_LE(day, today + 179);
    SurveyAnswers[0] = 0;
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(SurveyWindowTest, ClosingAnswersByPoll) {
  // Today is day 1000 in every row. An unanswered poll gets today plus the delay (1000 + 1 = 1001)
  // and poll 0 keeps a given -3, while polls 9 and 18 end at -4 whatever was stored.
  struct Row {
    int poll, answer, delay, expected;
  } rows[] = {{0, 0, 0, 1000}, {0, -3, 5, -3}, {9, 1200, 1, -4}, {18, -2, 1, -4}, {14, 0, 1, 1001}, {3, 0, 1, 1001}};
  for (const Row& r : rows) EXPECT_EQ(ClosingAnswer(r.poll, r.answer, 1000, r.delay), r.expected) << r.poll;
  for (int poll : {3, 8, 13, 15, 18}) EXPECT_TRUE(DeclinedByNo(poll)) << poll;
  for (int poll : {0, 7, 14, 19}) EXPECT_FALSE(DeclinedByNo(poll)) << poll;
}

TEST_F(SurveyWindowTest, MultipleChoiceMasks) {
  // The last of three items alone gives -1 and the first alone -2; all three give -7, that is -(2
  // + 4 + 1). No tick at all also gives -1, the same as the last item alone.
  EXPECT_EQ(MultiChoiceAnswer({false, false, true}), -1);
  EXPECT_EQ(MultiChoiceAnswer({true, false, false}), -2);
  EXPECT_EQ(MultiChoiceAnswer({true, true, true}), -7);
  EXPECT_EQ(MultiChoiceAnswer({false, false, false}), -1);
  EXPECT_EQ(MultiChoiceAnswer({}), -1);
  // Through the window, as poll 5 on its multiple-choice page.
  CurrentSurvey = 5;
  AddItems(3);
  FSurvey->show();
  EXPECT_FALSE(FSurvey->BuMulti->isEnabled());
  FSurvey->ChLiBoMulti->item(0)->setCheckState(Qt::Checked);
  EXPECT_TRUE(FSurvey->BuMulti->isEnabled());
  FSurvey->BuMulti->click();
  ASSERT_EQ(server_.RequestCount(), 1u);
  // Only the first of three items is ticked, so the mask above gives -2.
  EXPECT_EQ(server_.Requests()[0].body.rfind("action=survey&q=5&a=-2&", 0), 0u) << server_.Requests()[0].body;
  EXPECT_EQ(Stored("Q5"), -2);
}

TEST_F(SurveyWindowTest, TheExclusiveItemClearsTheItemsBeforeIt) {
  CurrentSurvey = 4;
  AddItems(4);
  // Tag holds the index of the exclusive item, here 2. Ticking it clears items 0 and 1, but item 3
  // comes after it and stays ticked.
  FSurvey->BuMulti->setProperty("Tag", 2);
  for (int k : {0, 1, 3}) FSurvey->ChLiBoMulti->item(k)->setCheckState(Qt::Checked);
  FSurvey->ChLiBoMulti->item(2)->setCheckState(Qt::Checked);
  EXPECT_EQ(FSurvey->ChLiBoMulti->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(FSurvey->ChLiBoMulti->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(FSurvey->ChLiBoMulti->item(3)->checkState(), Qt::Checked);
  // With the last ticks gone nothing is chosen, so the button must be disabled again.
  for (int k : {2, 3}) FSurvey->ChLiBoMulti->item(k)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(FSurvey->BuMulti->isEnabled());
}

TEST_F(SurveyWindowTest, RadioAnswerIsTheChosenItem) {
  CurrentSurvey = 2;
  FSurvey->show();
  EXPECT_FALSE(FSurvey->BuRadio->isEnabled());
  // The button with id 1 is sent as a=-2, so the ids from 0 are shifted to negative answers.
  FSurvey->RadioButtons->button(1)->click();
  EXPECT_TRUE(FSurvey->BuRadio->isEnabled());
  FSurvey->BuRadio->click();
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.Requests()[0].body.rfind("action=survey&q=2&a=-2&", 0), 0u);
}

TEST_F(SurveyWindowTest, OfferedPagesOpenOnlyUnderTheServiceAddress) {
  std::vector<std::string> opened;
  // The recorder holds a reference to the local list, so it must be taken out before the test
  // returns.
  DocumentOpenerRef() = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  const std::string own = Url("vk45.varnolet.test", "/ankieta.html");
  // The tag decides both whether pages open and whether the window stays: 5 opens and closes, 11
  // only closes, 13 only stays, 14 opens and stays.
  struct Row {
    int tag;
    bool staysOpen;
    size_t opens;
  } rows[] = {{5, false, 1}, {11, false, 0}, {13, true, 0}, {14, true, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tag);
    opened.clear();
    CurrentSurvey = 3;
    // Without this reset the -3 of the row before would satisfy the check below.
    SurveyAnswers[3] = 0;
    FSurvey->show();
    FSurvey->PaYesNo->setProperty("Tag", r.tag);
    // Four pages are offered in each row and at most the first may open. The others have a foreign
    // host, a file scheme, and a host that merely begins with the service's name.
    FSurvey->PaYesNo->setProperty(
        "Pages", QStringList{QString::fromStdString(own), "http://evil.example/x", "file:///etc/passwd",
                             QString::fromStdString(Url("varnolet.test.evil.example", "/"))});
    FSurvey->PaYesNoClick();
    EXPECT_EQ(opened.size(), r.opens);
    if (!opened.empty()) {
      EXPECT_EQ(opened[0], own);
    }
    EXPECT_EQ(FSurvey->isVisible(), r.staysOpen);
    EXPECT_EQ(SurveyAnswers[3], -3);
    FSurvey->hide();
  }
  DocumentOpenerRef() = nullptr;
}

TEST_F(SurveyWindowTest, TheSimulatorBuildAnswersPollSixWithoutAWindow) {
  Write("Inpout32.dll", "x");
  Write("glut32.dll", "x");
  Write("vk45.ini", std::string(2501, 'a'));
  // The size of the program must match exactly, while 2501 bytes of vk45.ini are enough and 2500
  // are not.
  Write("VK45.EXE", std::string(1'191'424, 'b'));
  EXPECT_FALSE(FSurvey->ChooseSurvey());
  EXPECT_FALSE(FSurvey->isVisible());
  EXPECT_EQ(Stored("Q6"), -1);
  EXPECT_EQ(Stored("NEXT"), SurveyToday() + 1);
  EXPECT_EQ(CurrentSurvey, 0);
  // One byte more and the build is another.
  Write("VK45.EXE", std::string(1'191'425, 'b'));
  EXPECT_FALSE(SimulatorBuildAnswersPoll(plat::Root()));
  // The matching program is put back so that the shorter vk45.ini alone causes the refusal.
  Write("VK45.EXE", std::string(1'191'424, 'b'));
  Write("vk45.ini", std::string(2500, 'a'));
  EXPECT_FALSE(SimulatorBuildAnswersPoll(plat::Root()));
}

TEST_F(SurveyWindowTest, JunkInTheRegistryStoreReadsAsZero) {
  plat::Registry store;
  ASSERT_TRUE(store.OpenKey("Software\\Varnolet\\Surveys", true));
  // Q0 is no number and Q1 does not fit in 32 bits, so both read as 0; Q2 shows that a proper
  // negative answer still comes through.
  store.WriteString("Q0", "abc");
  store.WriteString("Q1", "99999999999");
  store.WriteString("Q2", "-5");
  store.WriteString("NEXT", "zz");
  SurveyNextDay = 77;
  EXPECT_FALSE(FSurvey->ChooseSurvey());
  EXPECT_EQ(SurveyAnswers[0], 0);
  EXPECT_EQ(SurveyAnswers[1], 0);
  EXPECT_EQ(SurveyAnswers[2], -5);
}

// The launcher's "Napisz do autora" shows the message, whatever poll the start chose.
TEST_F(SurveyWindowTest, WriteToTheAuthorFromTheLauncher) {
  // The launcher reaches the message window through this hook, so it is set before the button is
  // used.
  Faces().survey = [] { return static_cast<QWidget*>(SurveyWindow()); };
  new TFMain();
  FMain->show();
  // Stands for a poll chosen at the start; the click must replace it with 0, or the message would
  // be sent as an answer to poll 7.
  CurrentSurvey = 7;
  FMain->PaMsgSendClick();
  EXPECT_TRUE(FSurvey->isVisible());
  EXPECT_EQ(CurrentSurvey, 0);
  FSurvey->BuYes->click();
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.Requests()[0].body.rfind("action=survey&q=0&a=-2", 0), 0u);
  EXPECT_EQ(Stored("Q0"), -2);
  delete FMain;
}
