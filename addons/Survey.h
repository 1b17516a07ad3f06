#pragma once
// The poll answers without windows: the answer of a multiple choice, the value a poll keeps when
// its window closes, the simulator build that answers one poll by itself, and where the answers
// are kept ([SURVEY] of VARNOLET.INI and the user's registry key "Software\Varnolet\Surveys").
// Stored values: 0 or more, the day from which the poll may be asked; -2 a message sent, -3 the
// offered page opened, -4 declined for good, -(k + 1) radio item k, -mask a multiple choice.
#include <string>
#include <vector>

namespace plat {
class RootPath;
}

constexpr int kSurveyCount = 30;
constexpr int kBuildPoll = 6;  // the poll that the simulator build check answers

// The answer of a multiple choice of n items: item k below n - 1 sets bit k + 1, the last item
// bit 0; nothing ticked counts as mask 1. The answer is -mask.
int MultiChoiceAnswer(const std::vector<bool>& ticked);

// Polls that "Zamknij" declines for good.
bool DeclinedByNo(int poll);
// Polls that are finished whenever their window closes.
bool FinishedOnClose(int poll);

// What a poll keeps when its window closes on `today`: -4 for a poll finished on closing; an
// answer (negative) as it is; otherwise the day today + delay + a random 0..delay-1
// (plat::RandomBelow), so that polls put off come back spread over the following days.
int ClosingAnswer(int poll, int answer, int today, int delay);

// True when the root holds the simulator build that answers poll 6 by itself: "inpout32.dll" and
// "glut32.dll" present, "vk45.ini" larger than 2500 bytes, "vk45.exe" exactly 1,191,424 bytes.
bool SimulatorBuildAnswersPoll(const plat::RootPath& root);

// Writes a poll's value ("Q<poll>") and "NEXT" = today + 1 to [SURVEY] and to the registry key.
// False when either store could not be written.
bool StoreSurveyAnswer(int poll, int answer, int today);

// Today's day number (days since 1899-12-30).
int SurveyToday();
