/*
 * Builds the route table by walking the topology from each station track and turning every walk
 * into rows. SearchRoutes starts both directions of a track, AddRouteWalks repeats the trace with
 * the mask the last one returned, and AppendRouteRows formats the result. One TopoRoute and one
 * walk budget are shared by the whole search, so early tracks can use up what later ones need.
 */
#include "viewer/Routetable.h"

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"

// The first column shows the caption and the other six take RouteRow::sub by position, so this
// order and the rows built below must change together.
const RouteColumn kRouteColumns[7] = {{"Nazwa przebiegu", 100},
                                      {"Sygnał"_cp.data(), 60},
                                      {"Stany rozjazdów"_cp.data(), 300},
                                      {"Izolacje g/z", 100},
                                      {"Tor", 40},
                                      {"Blokada liniowa", 100},
                                      {"K.", 20}};

namespace {

void RemoveAll(std::string& s, const std::string& part) {
  // An empty part would be found again at the same place for ever.
  if (part.empty()) return;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at)) s.erase(at, part.size());
}

}  // namespace

void AppendRouteRows(TopoRoute route, std::vector<RouteRow>& rows) {
  if (route.LineBlock.empty()) return;
  // The prefix runs up to and including the first underscore: "KO_It1" gives "KO_". The route is a
  // copy, so stripping it does not touch the caller's.
  const size_t u = route.StartIsolation.find('_');
  const std::string prefix = u == std::string::npos ? std::string() : route.StartIsolation.substr(0, u + 1);
  RemoveAll(route.SwitchStates, prefix);
  RemoveAll(route.EndTrack, prefix);
  RemoveAll(route.LineBlock, prefix);
  RemoveAll(route.KmDirection, prefix);

  std::string destination = route.LineBlock;
  if (route.EndTrack != route.LineBlock) {
    const size_t h = route.LineBlock.find('-');
    if (h != std::string::npos) {
      const std::string code = prefix.empty() ? std::string() : prefix.substr(0, prefix.size() - 1);
      const size_t s = code.empty() ? std::string::npos : route.LineBlock.find(code);
      if (s == std::string::npos || s < h)
        destination = route.LineBlock.substr(h + 1);  // "KO-XY": what follows the dash
      else                                            // "XY-KO": the dash and the code go
        destination = std::string(route.LineBlock).erase(h, prefix.size() + 1);
    }
  }

  if (route.Signal != "-")
    rows.push_back(
        {route.StartIsolation + ">" + destination,
         {route.Signal, route.SwitchStates, route.GroupIsolations, route.EndTrack,
          route.EndTrack != route.LineBlock ? route.LineBlock : std::string(), route.KmDirection}});
  if (route.EndTrack != route.LineBlock) {
    const size_t it = route.EndTrack.find("_It");
    const size_t from = it == std::string::npos ? 2 : it + 3;
    // For "KO_It3" the prefix is already gone, leaving "It3"; without "_It" the text is taken from
    // index 2, so the entry reads "KO_3".
    const std::string entry =
        prefix + (from < route.EndTrack.size() ? route.EndTrack.substr(from, 10) : std::string());
    // The arrival runs the other way, so 1 and 2 change places through 3 - km; text that is no
    // number counts as 1.
    long long km = 1;
    if (!plat::StrictToInt(route.KmDirection, km)) km = 1;
    RouteRow back{route.StartIsolation + "<" + destination,
                  {entry, route.SwitchStates, route.GroupIsolations, route.EndTrack, route.LineBlock,
                   std::to_string(3 - km)}};
    rows.push_back(back);
    const std::string& s = route.SwitchStates;
    if (s.find(":-") == std::string::npos && s.find(":bc") == std::string::npos &&
        s.find(":ad") == std::string::npos) {
      back.caption = route.StartIsolation + "=" + destination;
      rows.push_back(std::move(back));
    }
  }
}

void AddRouteWalks(SymTopologia& topology, const TopoEntry& track, int32_t mask, int32_t& budget,
                   TopoRoute& route, std::vector<RouteRow>& rows) {
  // Each walk's result is a larger mask, so the alternatives of one track come to an end.
  while (budget > 0) {
    --budget;
    // The route is reused between walks, so the start is set anew each time.
    route.StartIsolation = track.text;
    const int32_t next = topology.TraceRoute(track.item, mask, route);
    // Rows are added before the mask is tested, so the last alternative is kept too.
    AppendRouteRows(route, rows);
    if (next <= 0) return;
    mask = next;
  }
}

std::vector<RouteRow> SearchRoutes(SymTopologia& topology, const TopoList& tracks, int32_t budget) {
  std::vector<RouteRow> rows;
  TopoRoute route;
  for (int i = 0; i < tracks.Count(); ++i) {
    AddRouteWalks(topology, tracks.At(i), 0, budget, route, rows);
    AddRouteWalks(topology, tracks.At(i), 1, budget, route, rows);
  }
  return rows;
}
