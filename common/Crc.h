#pragma once
// CRC-32 (the reflected polynomial 0xEDB88320 of ZIP and PNG) over buffers and files.
#include <cstdint>
#include <filesystem>

// Runs the register from `start` over `count` bytes and returns its complement; callers pass
// 0xFFFFFFFF to get the standard CRC-32. A count of 0 or less gives ~start.
uint32_t Crc32Update(const void* bytes, int64_t count, uint32_t start);

// How Crc32Update runs, slowest first: by tables, or by folding with the processor's carry-less
// multiplication (PCLMULQDQ or PMULL on 128 bits; VPCLMULQDQ on 512). It takes the fastest the
// processor has whose answers agreed with the tables on a first probe; all give the same values.
enum class Crc32Method { Tables, CarrylessMultiply, WideCarrylessMultiply };
Crc32Method Crc32ActiveMethod();
// Caps the method, for tests and for a machine whose instructions mislead. The environment
// variable VARNOLET_CRC_TABLES=1, read at the first CRC, keeps every CRC on the tables.
void Crc32LimitMethod(Crc32Method most);
// CRC-32 of a whole file; 0 when it cannot be opened or read (also the CRC of an empty file).
uint32_t FileCrc32(const std::filesystem::path& path);
// The same, telling an unreadable file (false) from a CRC that happens to be 0.
bool FileCrc32(const std::filesystem::path& path, uint32_t& crc);
// The same over an open file, from its current position to its end (`size` is a hint, -1 for
// none); the file stays open.
bool FileCrc32(int fd, int64_t size, uint32_t& crc);
