#pragma once
// Base64 of the web-service client's "Authorization: Basic " line.
#include <string>
#include <string_view>

// The standard (RFC 4648) Base64 of the text followed by one zero byte, without '=' padding:
// the form the system's web service expects. "" gives "AA", "abc" gives "YWJjAA".
std::string EncodeBase64(std::string_view text);
