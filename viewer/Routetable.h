#pragma once
// The route table of the traffic-control generator: one route walk turned into its rows, and the
// search over the station tracks with its walk budget. Rows are read back by the script writer.
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/Topolog.h"

// One row of the table: the caption (start track, a sign, the destination) and the sub-items of
// the columns "Sygnał", "Stany rozjazdów", "Izolacje g/z", "Tor", "Blokada liniowa", "K.".
struct RouteRow {
  std::string caption;
  std::vector<std::string> sub;
  std::string Sub(size_t i) const { return i < sub.size() ? sub[i] : std::string(); }
};

// Column captions and widths of the table, in order.
struct RouteColumn {
  const char* caption;  // Windows-1250
  int width;
};
extern const RouteColumn kRouteColumns[7];

inline constexpr int kRouteBudget = 200;

// The rows of one finished walk: ">" (departure), "<" (arrival) and "=" (arrival with every
// switch straight). Nothing when the walk entered no line block.
void AppendRouteRows(TopoRoute route, std::vector<RouteRow>& rows);

// The walks of one station track from `mask` on, each alternative in turn, while the budget
// lasts (one walk each).
void AddRouteWalks(SymTopologia& topology, const TopoEntry& track, int32_t mask, int32_t& budget,
                   TopoRoute& route, std::vector<RouteRow>& rows);

// The whole search: both directions of every track in list order, sharing one budget.
std::vector<RouteRow> SearchRoutes(SymTopologia& topology, const TopoList& tracks,
                                   int32_t budget = kRouteBudget);
