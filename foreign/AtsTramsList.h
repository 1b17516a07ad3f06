#pragma once
// The tram models of an ATS 2009 root ("data\trams\<country>\<city>\<year>\<model>.txt") with the
// pictures beside them, and what the tram page computes without its window: the parts of a tram's
// model path, where its bogies stand on a track segment, and which trams a consist picture shows.
#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "foreign/Ats2009.h"

namespace foreign {

class AtsTramsList {
 public:
  // Pictures larger than this (either side, in pixels) are not decoded: a tram picture is a strip
  // some hundred pixels wide.
  static constexpr int kMaxPictureSide = 4096;

  struct Picture {
    std::string model;  // the model's path, as in Models
    QImage image;
  };

  // Scans "data\trams\" of the root three folder levels deep (names beginning with '.' left out,
  // folder links followed only where they stay inside the root), taking every "*.txt" of the third
  // level; its ".jpg" beside it is its picture when it decodes within the size limit.
  AtsTramsList();

  // The distinct countries of the models, normalised, in the order first met.
  void FillCountries(std::vector<std::string>& list) const;
  // "usa" -> "USA"; any other name lower-cased with its first letter upper-cased.
  static std::string NormaliseCountry(const std::string& name);
  // The picture of a model path (matched without case), none when it has none.
  const Picture* PictureOf(const std::string& model) const;

  std::vector<std::string> Models;  // "data\trams\...\x.txt", sorted without case
  std::vector<Picture> Pictures;
};

// The trams a consist picture of tram a shows, left to right: the consist is walked back along
// the A links to its first tram (none when two trams' A links name each other, a tram's B link
// names itself, or the A links come round again), then drawn along the B links until a link
// names no tram of the count or a tram already drawn. Empty when tram a or its A link lies outside
// the count.
std::vector<int> AtsConsist(const AtsTrams& trams, int a);

// Places both bogies of a tram on its polyline (bogie 1's polyline and segment words): each its
// distance from vertex S towards vertex S + 1, both turned along the segment (degrees, 0 north,
// clockwise). False, nothing changed, when the polyline or segment lies outside the set.
bool PlaceAtsBogies(const AtsKomplet& lines, AtsTram& tram);

}  // namespace foreign
