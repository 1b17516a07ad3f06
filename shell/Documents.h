#pragma once
// Documents and web pages open through the desktop (DocumentOpenerRef), never a program.
#include <filesystem>
#include <string>

// Whether the desktop opener refuses an address. A web page (http, https) and a mail address pass;
// a local file (a file: URL, or a path without a scheme, which the desktop would take for one)
// passes unless it is a program by its name or by its mode, a link judged by where it leads too;
// any other scheme is refused, as its handler may run what it is given.
bool RefusedDocument(const std::string& url);

// A file the desktop would run rather than show: a program's or a script's extension, or a mode
// that lets it run (a folder is none).
bool IsProgramFile(const std::filesystem::path& file);
