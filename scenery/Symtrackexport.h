#pragma once
// The track exchange files written from a loaded scenery: "TEST.XML" (tracks and switches with
// their curve pieces and connections), "TEST.UTR" with "INCLUDE.TXT" (the line export with the
// signals) and "TEST.TXT" (one list line per chain). Each chain of tracks of one name is written
// by its first track; the texts of single tracks are SymTrack's (Symtrackexport.cpp).
#include <string>
#include <vector>

class SymScenery;
class SymTrack;

// A named chain of the exports: its accepted name and its first track.
struct SymTrackChain {
  std::string name;
  SymTrack* first = nullptr;
};

// Numbers the chains of the tracks not numbered yet, in the order of the track index, and names
// each after its first track: the name alone, else followed by 0, 1, 2 ... until the name is
// neither a chain's already nor, with a number, a track's ("none" always takes a number). A track
// that an earlier export numbered is not collected again. The chains come sorted by name.
std::vector<SymTrackChain> CollectTrackChains(SymScenery& scenery);

// "<scenery>", " <tracks>", the XML element of every chain, " </tracks>", "</scenery>"; LF lines.
std::string TrackXmlFileText(const std::vector<SymTrackChain>& chains);
// The line export of every chain with one track counter for the whole file, starting at 0. The
// signal includes named by the tracks' events are attached to them on the way.
std::string TrackUtrFileText(const std::vector<SymTrackChain>& chains);
// The list line of every chain.
std::string TrackListFileText(const std::vector<SymTrackChain>& chains);
// The scenery's include index, one entry text per line ("INCLUDE.TXT").
std::string IncludeIndexText(const SymScenery& scenery);
// Before the list export: a track whose name an earlier track of the track index already has is
// renamed "a" followed by a counter that starts at 0 and grows with every renaming. The names are
// set in the tracks alone; the index keeps its keys.
void MakeTrackNamesUnique(SymScenery& scenery);
