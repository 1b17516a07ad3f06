//$g PUWG1992 500 250

node -1 0 B1_G triangles asphaltdark1
-10 100 5 0 -1 0 0 0 end
-10 100 13 0 -1 0 0 0 end
-20 100 13 0 -1 0 0 0 endtri
node -1 0 B1_G triangles asphaltdark1
-10 100 5 0 -1 0 0 0 end
-20 100 13 0 -1 0 0 0 end
-20 100 5 0 -1 0 0 0 endtri

