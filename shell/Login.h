#pragma once
// The web-service login of a server profile. The user name stays in VARNOLET.INI beside the
// simulator; the key the service issues is a credential and lives in the user's own registry
// store, which only its owner can read.
#include <string>

// The key of a server profile ("connect<N>" or a name); a key left in VARNOLET.INI by an older
// version is moved into the registry store (and out of the INI) on the way.
std::string ReadServerKey(const std::string& server);
// Stores the key of a server profile; false when the store could not be written.
bool WriteServerKey(const std::string& server, const std::string& key);
