#pragma once
// The simulator's binary models (E3D) turned into OBJ text for a look at their triangles.
// Only the vertex chunks are read; everything else is stepped over by its length.
#include <cstddef>
#include <cstdint>
#include <string>

// Appends the OBJ lines of an E3D file's bytes to `obj`. False when the file does not start with
// an "E3D0" chunk (nothing is appended). A chunk length below 8 or past the end stops the walk.
// A triangle holding a number that is not writable (NaN, an infinity, 1e30) is left out and
// counted in `skipped`.
bool E3dToObj(const uint8_t* data, size_t size, std::string& obj, int* skipped = nullptr);
