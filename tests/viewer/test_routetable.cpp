// The route table: rows of single walks and the whole search over station KO.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KoStation.h"
#include "viewer/Routetable.h"

namespace {

std::string Dump(const std::vector<RouteRow>& rows) {
  std::string out;
  for (const RouteRow& r : rows) {
    out += r.caption;
    for (const std::string& s : r.sub) out += "|" + s;
    out += "\n";
  }
  return out;
}

TopoRoute Walked(const char* start, const char* signal, const char* switches, const char* groups,
                 const char* end, const char* block, const char* km) {
  return {start, signal, switches, groups, end, block, km};
}

TEST(RouteTable, RowsOfSingleWalks) {
  struct Case {
    TopoRoute route;
    const char* rows;
  } cases[] = {
      // Departure and arrival into a line block; the arrival's "K." is the other direction.
      {Walked("KO_It1", "KO_C", "KO_1:+", "KO_Ig1", "KO_ItA", "KO-XY", "1"),
       "KO_It1>XY|KO_C|1:+|KO_Ig1|ItA|KO-XY|1\nKO_It1<XY|KO_A|1:+|KO_Ig1|ItA|KO-XY|2\n"
       "KO_It1=XY|KO_A|1:+|KO_Ig1|ItA|KO-XY|2\n"},
      // The station code after the dash; no direction found counts as 1.
      {Walked("KO_It1", "KO_C", "KO_1:-", "KO_Ig1", "KO_ItA", "XY-KO", ""),
       "KO_It1>XY|KO_C|1:-|KO_Ig1|ItA|XY-KO|\nKO_It1<XY|KO_A|1:-|KO_Ig1|ItA|XY-KO|2\n"},
      {Walked("KO_It1", "KO_C", "KO_1:+", "KO_Ig1", "KO_ItA", "XY-KO", "2"),
       "KO_It1>XY|KO_C|1:+|KO_Ig1|ItA|XY-KO|2\nKO_It1<XY|KO_A|1:+|KO_Ig1|ItA|XY-KO|1\n"
       "KO_It1=XY|KO_A|1:+|KO_Ig1|ItA|XY-KO|1\n"},
      // A group before any signal: no departure row.
      {Walked("KO_It2", "-", "KO_5:ad", "KO_Ig2", "KO_ItB", "KOXY", "1"),
       "KO_It2<KOXY|KO_B|5:ad|KO_Ig2|ItB|KOXY|2\n"},
      // Another station track: the departure alone, without a line block.
      {Walked("KO_It1", "KO_E", "KO_5a:-", "KO_Ig2", "KO_It3", "KO_It3", "2"),
       "KO_It1>It3|KO_E|5a:-|KO_Ig2|It3||2\n"},
      // No line block: no rows; a start without "_" removes nothing.
      {Walked("KO_It1", "KO_E", "", "KO_Ig2", "KO_ItB", "", "2"), ""},
      {Walked("It1", "S", "a:+", "G", "ItB", "Q-R", "x"),
       "It1>R|S|a:+|G|ItB|Q-R|x\nIt1<R|B|a:+|G|ItB|Q-R|2\nIt1=R|B|a:+|G|ItB|Q-R|2\n"},
  };
  for (const Case& c : cases) {
    std::vector<RouteRow> rows;
    AppendRouteRows(c.route, rows);
    EXPECT_EQ(Dump(rows), c.rows) << c.route.StartIsolation << " " << c.route.LineBlock;
  }
}

TEST(RouteTable, SearchOverStationKoAndTheBudget) {
  KoStation ko;
  SymTopologia topo;
  topo.SetMode(1);
  TopoList tracks;
  tracks.Add("KO_It1", nullptr, ko.It1a);
  tracks.Add("KO_It2", nullptr, ko.It2);
  const char* all =
      "KO_It1>XY|KO_C|12:+,1:+|KO_Ig1|ItA|KO-XY|1\n"
      "KO_It1<XY|KO_A|12:+,1:+|KO_Ig1|ItA|KO-XY|2\n"
      "KO_It1=XY|KO_A|12:+,1:+|KO_Ig1|ItA|KO-XY|2\n"
      "KO_It1>XY|KO_E|5:ac|KO_Ig2|ItB|XY-KO|2\n"
      "KO_It1<XY|KO_B|5:ac|KO_Ig2|ItB|XY-KO|1\n"
      "KO_It1=XY|KO_B|5:ac|KO_Ig2|ItB|XY-KO|1\n"
      "KO_It1>It3|KO_E|5a:-|KO_Ig2|It3||2\n"
      "KO_It2<XY|KO_A|1:-|KO_Ig1|ItA|KO-XY|2\n";
  EXPECT_EQ(Dump(SearchRoutes(topo, tracks)), all);
  ASSERT_EQ(topo.IsolationMap.size(), 1u);  // KO_Iz12 is listed once
  // Six walks in all: with four the second track gets none.
  const std::string partial = Dump(SearchRoutes(topo, tracks, 4));
  EXPECT_EQ(partial, std::string(all).substr(0, std::string(all).find("KO_It2")));
  EXPECT_EQ(Dump(SearchRoutes(topo, tracks, 0)), "");
}

}  // namespace
