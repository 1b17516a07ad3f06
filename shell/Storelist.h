#pragma once
// Raised when a window that may change store files closes; a window listing the store files reads
// the list again the next time it shows it, and lowers the flag.
extern bool StoreListStale;
