#pragma once
// Documents and web pages open through the desktop (DocumentOpenerRef), never a program.
#include <string>

// Whether the desktop opener refuses an address. A web page (http, https) and a mail address pass;
// a local file (a file: URL, or a path without a scheme, which the desktop would take for one)
// passes unless it is a program by its name or by its mode, a link judged by where it leads too;
// any other scheme is refused, as its handler may run what it is given.
bool RefusedDocument(const std::string& url);
