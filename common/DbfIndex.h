#pragma once
// The collation of DBF index tables: one order over Windows-1250 text, ignoring case, used both
// to sort an index column and to search it, so a binary search always agrees with the sort.
//
// Order: blank, control characters, punctuation and symbols (in code order), digits, then the
// letters alphabetically in Polish order (A Ą B C Ć ... Ł ... Ó ... Ś ... Z Ź Ż), each accented
// letter of other Central European languages right after the letters of its base; small and
// capital letters count alike. A text that is a prefix of another sorts first.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The weight of each byte: a different weight for each character once case is folded, 0 for
// the blank.
const std::array<uint8_t, 256>& CollationWeights1250();

// <0, 0, >0. Zero exactly when the texts are equal but for the case of their letters.
int CollateNoCase1250(std::string_view a, std::string_view b);
