/*
 * Turns the options of a line between two posts into scenery text, one block of memcell and event
 * lines per track. The typed count is read leniently here and clamped by the generator, while
 * LineBlockCountValid applies the stricter field rule. LineBlockLines does not call
 * LineBlockRefusal or LineBlockCountValid, so a caller wanting those checks makes them first.
 */
#include "launcher/Lineblocks.h"

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "scenery/Symword.h"

namespace launcher {

long long LineBlockTrackText(std::string_view text) {
  // Blanks around the number are allowed, as the form's integer edits allow them.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  long long n = 0;
  // Values outside the 32-bit range are treated like text that is no number.
  if (!plat::StrictToInt(text, n) || n > 2147483647LL || n < -2147483648LL) return 0;
  return n;
}

const plat::NumberField& LineBlockCountField() {
  static const plat::NumberField field{"Liczba torów"_cp, 1, 10, false, {}, true};
  return field;
}

bool LineBlockCountValid(std::string_view text) { return plat::ReadNumberField(text, LineBlockCountField()).has_value(); }

namespace {

// Each run of two or more blanks becomes one.
std::string CollapseBlanks(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

}  // namespace

// The first post is checked first, so its message wins when both are refused.
std::string LineBlockRefusal(const LineBlockOptions& o) {
  std::string why = SceneryWordRefusal("Posterunek od"_cp, o.from);
  return why.empty() ? SceneryWordRefusal("Posterunek do"_cp, o.to) : why;
}

std::vector<std::string> LineBlockLines(const LineBlockOptions& o) {
  long long n = LineBlockTrackText(o.tracks);
  // "-3" gives one track and "25" gives ten, but 0 is left alone, so text that is no number yields
  // the header line only.
  if (n < 0) n = 1;
  if (n > 10) n = 10;
  std::vector<std::string> lines;
  std::string header =
      "//szlak " + o.from + " - " + o.to + std::string(", liczba torów "_cp) + std::to_string(n);
  if (o.sbl) header += ", SBL";
  lines.push_back(header);
  const std::string& f = o.from;
  const std::string& t = o.to;
  std::string comment;  // replaced at the rows that set it, only while comments are on
  auto say = [&](std::string text) {
    if (o.comments) comment = std::move(text);
  };
  for (long long i = 1; i <= n; ++i) {
    const std::string num = std::to_string(i);
    // With the default posts, track 1 is named "Lis1-Kwc1". The cell and its events share this
    // name, so every row must build it the same way.
    const std::string T = f + num + "-" + t + num;
    // Odd tracks get 1 and even tracks 2, as the cell's middle value.
    const std::string v = (i % 2) ? "1" : "2";
    say(std::string(" //zajętość toru "_cp) + num + " szlaku z " + f + " do " + t);
    if (o.sbl)
      lines.push_back("node -1 0 " + T + " memcell 0 0 0 SBL" + v + " " + v + " 0 none endmemcell" + comment);
    else
      lines.push_back("node -1 0 " + T + " memcell 0 0 0 free " + v + " 0 none endmemcell" + comment);
    lines.push_back("event    ++" + T + "    addvalues 0 " + T + " * * 1 endevent");
    lines.push_back("event    --" + T + "    addvalues 0 " + T + " * * -1 endevent");
    if (!o.sbl) {
      // A second event under the "--" name: it sets the text to "free" only when the third value,
      // the one the ++ and -- rows change, equals 0.
      lines.push_back("event    --" + T + " updatevalues 0 " + T +
                      " free * * condition memcompare * * 0 endevent");
      say(std::string(" //pobranie nazwy rozkładu (zastępuje nazwę toru, który zarezerwował blokadę)"_cp));
      lines.push_back("event      " + T + "_whois  whois 0 " + T + " 1 endevent" + comment);
    }
    if (o.directions) {
      say(" //rezerwacja toru szlakowego");
      // Direction is stored in the cell's second value: "Lis1>Kwc1" writes 1 and "Kwc1>Lis1"
      // writes 2, leaving the text and the count as they are.
      lines.push_back("event      " + f + num + ">" + t + num + " updatevalues 0 " + T + " * 1 * endevent" +
                      comment);
      say(" //rezerwacja toru szlakowego");
      lines.push_back("event      " + t + num + ">" + f + num + " updatevalues 0 " + T + " * 2 * endevent" +
                      comment);
    }
    if (o.sbl) {
      for (const std::string* post : {&f, &t}) {
        // Each end has its own cell, "Lis_Lis1-Kwc1" and "Kwc_Lis1-Kwc1", so one end can be
        // released without changing the other.
        const std::string cell = *post + "_" + T;
        say(" //skrajny od strony " + *post);
        lines.push_back("node -1 0 " + cell + " memcell 0 0 0 free " + v + " 0 none endmemcell" + comment);
        say(" //zwolnienie rezerwacji");
        lines.push_back("event " + cell + "_free updatevalues 0 " + cell + " free * 0 endevent" + comment);
      }
    } else {
      say(" //szlak jest wolny");
      lines.push_back("event " + T + ":free updatevalues 0 " + T +
                      " free * * condition memcompare * * 0 endevent" + comment);
    }
  }
  // Works on finished lines, comments and header included: "event    ++" becomes "event ++".
  if (!o.keepSpaces)
    for (std::string& line : lines) line = CollapseBlanks(line);
  return lines;
}

}  // namespace launcher
