//$g PUWG1992 500 250

node -1 0 B1_G triangles asphaltdark1
-10 0 5 0 -1 0 0 0 end
-10 0 13 0 -1 0 0 0 end
-20 0 13 0 -1 0 0 0 end
-10 0 5 0 -1 0 0 0 end
-20 0 13 0 -1 0 0 0 end
-20 0 5 0 -1 0 0 0 endtri
node -1 0 B1_W0 triangles beton2
-10 0 5 0 0 -1 0 0 end
-20 0 5 0 0 -1 0 0 end
-20 6 5 0 0 -1 0 0 end
-10 0 5 0 0 -1 0 0 end
-20 6 5 0 0 -1 0 0 end
-10 6 5 0 0 -1 0 0 endtri
node -1 0 B1_W1 triangles beton2
-20 0 5 -1 0 0 0 0 end
-20 0 13 -1 0 0 0 0 end
-20 6 13 -1 0 0 0 0 end
-20 0 5 -1 0 0 0 0 end
-20 6 13 -1 0 0 0 0 end
-20 6 5 -1 0 0 0 0 endtri
node -1 0 B1_W2 triangles beton2
-20 0 13 0 0 1 0 0 end
-10 0 13 0 0 1 0 0 end
-10 6 13 0 0 1 0 0 end
-20 0 13 0 0 1 0 0 end
-10 6 13 0 0 1 0 0 end
-20 6 13 0 0 1 0 0 endtri
node -1 0 B1_W3 triangles beton2
-10 0 13 1 0 0 0 0 end
-10 0 5 1 0 0 0 0 end
-10 6 5 1 0 0 0 0 end
-10 0 13 1 0 0 0 0 end
-10 6 5 1 0 0 0 0 end
-10 6 13 1 0 0 0 0 endtri
node -1 0 B1_R triangles roof/karpiowka
-10 6 5 0 1 0 0 0 end
-20 6 5 0 1 0 0 0 end
-20 6 13 0 1 0 0 0 end
-10 6 5 0 1 0 0 0 end
-20 6 13 0 1 0 0 0 end
-10 6 13 0 1 0 0 0 endtri

