#pragma once
// The traffic-control script of one station, written from the route table, the station's switch
// groups and tracks and the isolation list. The script works with memory cells named after the
// sections: a route event writes the destination into its start track's cell, loops poll the
// cells, and "_go", "_done", "_free", ":busy" and "_next" events hand a route from the throat to
// the track and back. The lines are Windows-1250; the user copies them from the window.
#include <string>
#include <vector>

#include "viewer/Routetable.h"

class SymTopologia;

std::vector<std::string> WriteControlScript(const std::vector<RouteRow>& rows,
                                            const std::vector<std::string>& groups,
                                            const std::vector<std::string>& tracks,
                                            const SymTopologia& topology);
