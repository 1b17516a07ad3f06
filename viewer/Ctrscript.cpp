/*
 * Writes a station's control script as a list of text lines: route definitions, exits, switch
 * isolations, then a block of cells, loops and events for each group and for each station track.
 * The sections fit together through event and cell names and through the texts that the conditions
 * compare with the cells. A route caption is cut at its sign, and the sign is then replaced by
 * ')', ']', '(' or '-' to name later stages of the route or to form a compared text. A name
 * changed in one section has to change in the others too.
 */
#include "viewer/Ctrscript.h"

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "viewer/Topolog.h"

namespace {

// A row split at its last sign: start track, sign ('\0' without one), destination.
struct Caption {
  std::string start;
  char sign = '\0';
  size_t at = std::string::npos;  // place of the sign
  std::string destination;
};

// "KO_1>KO_B" gives start "KO_1", sign '>', place 4 and destination "KO_B". Without a sign start
// and destination stay empty even when the caption has text, so callers test the sign first.
Caption Split(const std::string& c) {
  Caption out;
  const size_t d = c.find_last_of("<>=");
  if (d == std::string::npos) return out;
  out.at = d;
  out.sign = c[d];
  out.start = c.substr(0, d);
  out.destination = c.substr(d + 1);
  return out;
}

// The number of a "K." cell; `otherwise` for an empty or non-numeric one, `zero` for 0.
long long KNumber(const std::string& text, long long otherwise, long long zero) {
  long long k = 0;
  if (!plat::StrictToInt(text, k)) return otherwise;
  return k == 0 ? zero : k;
}

// Works on its own copy, so the row's caption keeps its sign. A place of npos is never below the
// size and leaves the text as it was.
std::string With(std::string c, size_t at, char sign) {
  if (at < c.size()) c[at] = sign;
  return c;
}

// From a 0-based place, at most n characters; empty past the end.
std::string From(const std::string& s, size_t at, size_t n) {
  // The test is needed because substr throws when the place lies beyond the end.
  return at < s.size() ? s.substr(at, n) : std::string();
}

// The text after the first "_" (all of it without one).
std::string AfterFirstUnderscore(const std::string& s, size_t n) {
  const size_t u = s.find('_');
  return From(s, u == std::string::npos ? 0 : u + 1, n);
}

}  // namespace

// A row whose caption has no sign adds no line to any section. The lines are returned without line
// ends.
std::vector<std::string> WriteControlScript(const std::vector<RouteRow>& rows,
                                            const std::vector<std::string>& groups,
                                            const std::vector<std::string>& tracks,
                                            const SymTopologia& topology) {
  std::vector<std::string> out;
  auto line = [&](std::string s) { out.push_back(std::move(s)); };

  line(std::string("//skrypt sterujący ruchem dla stacji"_cp));
  line("");
  line(std::string("//definicje przebiegów - wpisywanie do komórek torów"_cp));
  for (const RouteRow& row : rows) {
    const Caption c = Split(row.caption);
    if (!c.sign) continue;
    // The number tells the direction: 6 for '<', 7 for '>'. The track blocks below compare with
    // the same two numbers. A '=' route takes its own K. number, where an empty cell counts as 1
    // and 0 stays 0.
    const std::string v = c.sign == '<'   ? "6"
                          : c.sign == '>' ? "7"
                                          : std::to_string(KNumber(row.Sub(5), 1, 0));
    line("event " + row.caption + " updatevalues 0 " + c.start + " " + c.destination + " " + v +
         " 1 endevent");
  }

  line(std::string("//wyjazdy po zajęciu toru"_cp));
  for (const RouteRow& row : rows) {
    const Caption c = Split(row.caption);
    if (c.sign != '>') continue;
    line("event " + c.start + "_n " + c.destination + " updatevalues 0 " + c.start + "_n " + c.destination +
         " 7 1 endevent");
  }

  line("");
  line(std::string("//grupowanie izolacji rozjazdów"_cp));
  for (const std::string& g : groups) {
    const std::string members = topology.IsolationsOfGroup(g);
    // Nothing is put between the members and "endarea", so the members' text has to end with its
    // own space.
    if (!members.empty()) line("area " + g + " " + members + "endarea");
  }

  line("");
  line("");
  line(std::string("//komórki i pętle głowic"_cp));
  line("");
  // Conditions of the "_go" lines read the captions from the character after the station code.
  size_t n0 = 0;
  // The offset is taken from the first row alone and used for every row, so the captions need
  // station codes of equal length. "KO_1>KO_B" gives 3; without rows or an underscore it is 0.
  if (!rows.empty()) {
    const size_t u = rows.front().caption.find('_');
    n0 = u == std::string::npos ? 0 : u + 1;
  }
  for (const std::string& g : groups) {
    line("node -1 0 " + g + " memcell 0 0 0 none 0 0 none endmemcell");
    line("event " + g + ":start multiple 1 " + g + " " + g + "_loop endevent");
    line("event " + g + "_loop multiple 5 " + g + " " + g + "_loop " + g +
         "_go condition memcompare * * 1 randomdelay 15 endevent");
    for (const RouteRow& row : rows) {
      // The size test comes first because sub[0] and sub[2] are read directly. A row belongs to
      // the group when its third cell begins with the group's name.
      if (row.sub.size() < 3 || row.sub[2].compare(0, g.size(), g) != 0 || g.empty()) continue;
      const Caption c = Split(row.caption);
      if (c.sign != '<' && c.sign != '>') continue;
      const char* suffix = c.sign == '<' ? "_S13" : "_S10";
      const long long k = KNumber(row.Sub(5), 1, 1);
      if (row.sub[0].empty()) continue;
      // With "KO_1>KO_B" and K. number 2 the condition reads "1-KO_B 2 1". The track block writes
      // that same text into the group's cell, and this is how "_go" finds the route.
      const std::string primed = With(row.caption, c.at, '-');
      line("event " + g + "_go multiple 0 " + g + " " + g + "_done " + row.sub[0] + suffix +
           " condition memcompare " + From(primed, n0, 100) + " " + std::to_string(k) + " 1 endevent");
    }
    // The 2 takes the cell out of state 1, which the group's loop waits for.
    line("event " + g + "_done updatevalues 0 " + g + " * * 2 endevent");
    line("event " + g + "_free updatevalues 0 " + g + " * * 0 endevent");
    line("event " + g + ":busy multiple 0 none  endevent");
    line("");
  }

  line("");
  line(std::string("//komórki i pętle torów stacyjnych"_cp));
  line("");
  for (const std::string& t : tracks) {
    line("node -1 0 " + t + " memcell 0 0 0 none 0 0 none endmemcell");
    line("node -1 0 " + t + "_n memcell 0 0 0 none 0 0 none endmemcell");
    line("event " + t + ":loop multiple 5 " + t + " " + t + ":loop " + t +
         "_check condition memcompare * * 1 randomdelay 15 endevent");
    for (const RouteRow& row : rows) {
      const Caption c = Split(row.caption);
      if (!c.sign || c.start != t) continue;
      const std::string primed = With(row.caption, c.at, c.sign == '>' ? ')' : '(');
      // The condition looks for what the route definition wrote into the start cell: the
      // destination, here at most ten characters of it, and 7 or 6.
      line("event " + t + "_check multiple 0 " + t + " " + primed + " condition memcompare " +
           From(primed, c.at + 1, 10) + " " + (c.sign == '>' ? "7" : "6") + " * endevent");
    }
    for (const RouteRow& row : rows) {
      const std::string& cap = row.caption;
      const std::string l = row.Sub(2);
      // Without a comma find gives npos and the whole cell is the group. "A,B" gives the first
      // group "A" here and "A|B" in `bars`, so one event can write to both cells.
      const std::string g1 = l.substr(0, l.find(','));
      std::string bars = l;
      for (char& ch : bars)
        if (ch == ',') ch = '|';
      const Caption c = Split(cap);
      if (!c.sign || c.start != t) continue;
      // "1:+,2:-" of station KO becomes "KO_1:+ KO_2:-".
      const size_t u = cap.find('_');
      const std::string prefix = u == std::string::npos ? std::string() : cap.substr(0, u + 1);
      std::string switches;
      // The comma put in front sends the first switch through the same branch as the others; the
      // erase below drops the one space this leaves at the start.
      for (char ch : "," + row.Sub(1)) {
        if (ch == ',')
          switches += " " + prefix;
        else
          switches += ch;
      }
      switches.erase(0, 1);
      const size_t lt = cap.find('<');
      const size_t gt = cap.find('>');
      if (lt == std::string::npos && gt != std::string::npos) {
        const std::string k = std::to_string(KNumber(row.Sub(5), 1, 1));
        const std::string primed = With(cap, gt, ')');
        const std::string p = With(cap, gt, ']');
        const std::string b = row.Sub(4);
        const std::string q = t + " " + k;
        if (b.find('_') != std::string::npos) {
          // Two lines under one name: the first claims the cell only while its last value is 0,
          // the second goes on to the ']' event only if the cell now holds this track and K.
          // number. Their order matters.
          line("event " + primed + " updatevalues 0 " + b + " " + q +
               " 1 condition memcompare * * 0 endevent");
          line("event " + primed + " multiple 0 " + b + " " + p + " condition memcompare " + q +
               " 1 endevent");
        } else {
          // Here the claim also needs the word "free" in the cell and leaves the last value at 0,
          // so the check that follows compares with 0 and not with 1.
          line("event " + primed + " updatevalues 0 " + b + " " + q +
               " * condition memcompare free * 0 endevent");
          line("event " + primed + " multiple 0 " + b + " " + p + " condition memcompare " + q +
               " 0 endevent");
          const std::string r = AfterFirstUnderscore(With(cap, gt, '-'), 15) + " " + k;
          line("event " + p + " updatevalues 0 " + bars + " " + r + " 1 condition memcompare * * 0 endevent");
          // When another route holds the group's cell, the else branch fires the ":free" event of
          // the section claimed before.
          line("event " + p + " multiple 0 " + g1 + " " + switches + " " + t + "_done " + g1 +
               ":start else " + b + ":free condition memcompare " + r + " 1 endevent");
        }
      } else if (lt != std::string::npos) {
        const std::string primed = With(cap, lt, '(');
        const std::string k = std::to_string(KNumber(row.Sub(5), 1, 2));
        const std::string r = AfterFirstUnderscore(With(cap, lt, '-'), 15) + " " + k + " 1";
        line("event " + primed + " updatevalues 0 " + bars + " " + r +
             " condition memcompare * * 0 endevent");
        line("event " + primed + " multiple 0 " + g1 + " " + switches + " " + t + "_done " + g1 +
             ":start condition memcompare " + r + " endevent");
      }
    }
    line("event " + t + "_done updatevalues 0 " + t + " * * 2 endevent");
    line("event " + t + ":busy multiple 0 " + t + "_n else " + t +
         "_next condition memcompare * 0 * endevent");
    // The waiting exit is copied from the "_n" cell before the next line clears its number; the
    // other way round the number would be lost. The loop is started last, on the filled cell.
    line("event " + t + "_next copyvalues 0 " + t + " " + t + "_n endevent");
    line("event " + t + "_next updatevalues 0 " + t + "_n * 0 * endevent");
    line("event " + t + "_next multiple 0 " + t + " " + t + ":loop endevent");
    line("");
  }

  line("");
  line(std::string("//komórki torów przy semaforach wjazdowych"_cp));
  line("");
  return out;
}
