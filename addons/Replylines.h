#pragma once
// The command lines of the web service's replies to the version check, the solve query and the
// survey answers: a line's letter (G fetch a file, V a new version, X the survey identity), its
// argument, where a fetch comes from and the local name it goes to; and the rules that keep what
// the service names inside its own hosts and inside the simulator's folder. No windows, no
// network. Texts are Windows-1250.
#include <string>

// Lines longer than this are shown but never acted on: no name the service sends is that long.
inline constexpr size_t kMaxReplyLine = 1000;

struct ReplyLine {
  char letter = 0;       // 0 for an empty or over-long line
  std::string argument;  // the rest of the line
  bool url = false;      // the argument names its own host ("http://" or "https://")
  std::string host;      // the host (with a port when the address gives one)
  std::string path;      // the path on that host, ";" part kept; may be empty
  std::string localName;  // the file inside the simulator's folder, "\"-separated
};

// Splits a reply line; a bare path is on `requestHost`. The local name of an address is
// "download\" and its last path element; a bare path is its own local name. The local name is
// cut before its first ";", every "/" becomes "\" and one leading "\" is dropped.
ReplyLine ParseReplyLine(const std::string& line, const std::string& requestHost);

// Whether `hostPort` ("host" or "host:port") is the service's domain or one of its sites. A port
// it names must be the service's (`port`, or `schemePort` when that is -1).
bool IsServiceHost(const std::string& hostPort, const std::string& domain, int port, int schemePort);

// Why the service may not write a file of this local name, empty when it may: the name must stay
// inside the simulator's folder, name a file, and be no program, script or settings file.
std::string RefusedReplyName(const std::string& localName);

// The archive of a new version: "download\" and the last element of the local name; empty when
// that is no ".7z" or ".zip" archive name.
std::string VersionArchiveName(const std::string& localName);
