#pragma once
// The process-wide store of the numbers (SymNumber) that have no decimal code, asked as a whole.

namespace symnumberstore {

// True when every number held in the store lies within `limit` (neither infinite nor NaN). A number
// with a decimal code lies below 2^27 anyway, so then every SymNumber of every statement does. One
// pass over the store's slots in memory order, under its lock; a freed slot holds 0.
bool AllWithin(double limit);

}  // namespace symnumberstore
