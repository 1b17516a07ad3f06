//$g PUWG1992 500 250

node -1 0 B1_G triangles asphaltdark1
-10 100 5 0 -1 0 0 0 end
-10 100 13 0 -1 0 0 0 end
-20 100 13 0 -1 0 0 0 end
-10 100 5 0 -1 0 0 0 end
-20 100 13 0 -1 0 0 0 end
-20 100 5 0 -1 0 0 0 endtri
node -1 0 B1_W0 triangles beton2
-10 100 5 0 0 -1 0 0 end
-20 100 5 0 0 -1 0 0 end
-20 106 5 0 0 -1 0 0 end
-10 100 5 0 0 -1 0 0 end
-20 106 5 0 0 -1 0 0 end
-10 106 5 0 0 -1 0 0 endtri
node -1 0 B1_W1 triangles beton2
-20 100 5 -1 0 0 0 0 end
-20 100 13 -1 0 0 0 0 end
-20 106 13 -1 0 0 0 0 end
-20 100 5 -1 0 0 0 0 end
-20 106 13 -1 0 0 0 0 end
-20 106 5 -1 0 0 0 0 endtri
node -1 0 B1_W2 triangles beton2
-20 100 13 0 0 1 0 0 end
-10 100 13 0 0 1 0 0 end
-10 106 13 0 0 1 0 0 end
-20 100 13 0 0 1 0 0 end
-10 106 13 0 0 1 0 0 end
-20 106 13 0 0 1 0 0 endtri
node -1 0 B1_W3 triangles beton2
-10 100 13 1 0 0 0 0 end
-10 100 5 1 0 0 0 0 end
-10 106 5 1 0 0 0 0 end
-10 100 13 1 0 0 0 0 end
-10 106 5 1 0 0 0 0 end
-10 106 13 1 0 0 0 0 endtri
node -1 0 B1_R triangles roof/karpiowka
-10 106 5 0 1 0 0 0 end
-20 106 5 0 1 0 0 0 end
-20 106 13 0 1 0 0 0 end
-10 106 5 0 1 0 0 0 end
-20 106 13 0 1 0 0 0 end
-10 106 13 0 1 0 0 0 endtri

