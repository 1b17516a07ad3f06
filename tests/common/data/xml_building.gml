<?xml version="1.0" encoding="UTF-8"?>
<!-- A two-building city model; the second wall has two rings. -->
<core:CityModel xmlns:core="http://www.opengis.net/citygml/2.0" xmlns:gml="http://www.opengis.net/gml"
    xmlns:bldg="http://www.opengis.net/citygml/building/2.0">
  <gml:name>Ulica Łódzka &amp; okolice</gml:name>
  <core:cityObjectMember>
    <bldg:Building gml:id="B1">
      <bldg:measuredHeight uom="m">12.5</bldg:measuredHeight>
      <bldg:boundedBy>
        <bldg:WallSurface gml:id="W1">
          <gml:Polygon gml:id="P1">
            <gml:exterior>
              <gml:LinearRing>
                <gml:pos>0 0 0</gml:pos>
                <gml:pos>10 0 0</gml:pos>
                <gml:pos>10 0 12.5</gml:pos>
              </gml:LinearRing>
            </gml:exterior>
          </gml:Polygon>
        </bldg:WallSurface>
      </bldg:boundedBy>
    </bldg:Building>
  </core:cityObjectMember>
  <core:cityObjectMember>
    <bldg:Building gml:id='B2'>
      <bldg:boundedBy>
        <bldg:RoofSurface gml:id="R2">
          <gml:Polygon gml:id="P2">
            <gml:exterior><gml:LinearRing><gml:posList>1 2 3 4 5 6</gml:posList></gml:LinearRing></gml:exterior>
            <gml:interior><gml:LinearRing><gml:posList>7 8 9</gml:posList></gml:LinearRing></gml:interior>
          </gml:Polygon>
        </bldg:RoofSurface>
      </bldg:boundedBy>
    </bldg:Building>
  </core:cityObjectMember>
</core:CityModel>
