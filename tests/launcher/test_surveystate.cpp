// Poll answers come from the user's registry store; an old INI copy is moved there once.
#include "launcher/LauncherTest.h"
#include "shell/Webservice.h"

namespace {

class Survey : public RootTest {
 protected:
  Survey() {
    SurveyId.clear();
    SurveyNextDay = 0;
    std::fill(std::begin(SurveyAnswers), std::end(SurveyAnswers), 0);
  }
  plat::Registry Key() {
    plat::Registry reg;
    reg.OpenKey("Software\\Varnolet\\Surveys", true);
    return reg;
  }
};

}  // namespace

TEST_F(Survey, RegistryAnswersWinAndTheIdentityIsCopiedToTheIni) {
  plat::IniFile& ini = OpenIni();
  ini.WriteString("SURVEY", "Q0", "9");
  ini.WriteString("SURVEY", "Q5", "9");
  ini.WriteString("SURVEY", "NEXT", "9");
  plat::Registry reg = Key();
  reg.WriteInteger("Q0", 1);
  reg.WriteInteger("Q29", 4);
  reg.WriteInteger("NEXT", 46100);
  reg.WriteString("X", "abc");
  LoadSurveyState();
  EXPECT_EQ(SurveyAnswers[0], 1);
  EXPECT_EQ(SurveyAnswers[5], 0);
  EXPECT_EQ(SurveyAnswers[29], 4);
  EXPECT_EQ(SurveyNextDay, 46100);
  EXPECT_EQ(SurveyId, "abc");
  EXPECT_EQ(ini.ReadString("SURVEY", "X", ""), "abc");
}

TEST_F(Survey, IniAnswersMoveIntoTheRegistry) {
  plat::IniFile& ini = OpenIni();
  ini.WriteString("SURVEY", "Q0", "2");
  ini.WriteString("SURVEY", "Q3", "0");
  ini.WriteString("SURVEY", "Q7", "5");
  ini.WriteString("SURVEY", "NEXT", "46001");
  ini.WriteString("SURVEY", "X", "id1");
  LoadSurveyState();
  EXPECT_EQ(SurveyAnswers[0], 2);
  EXPECT_EQ(SurveyAnswers[7], 5);
  EXPECT_EQ(SurveyNextDay, 46001);
  EXPECT_EQ(SurveyId, "id1");
  plat::Registry reg = Key();
  EXPECT_EQ(reg.ReadInteger("Q0"), 2);
  EXPECT_EQ(reg.ReadInteger("Q7"), 5);
  EXPECT_FALSE(reg.ValueExists("Q3"));  // answers of 0 are not written
  EXPECT_EQ(reg.ReadInteger("NEXT"), 46001);
  EXPECT_EQ(reg.ReadString("X"), "id1");
}
