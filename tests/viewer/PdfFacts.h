#pragma once
// What a PDF file made by the tests says of itself, read from its bytes.
#include <regex>
#include <string>

namespace pdf_check {

// What a PDF file says of itself, read from its bytes: pages, the first page's media box and the
// document title (as Qt writes it: UTF-16 with its byte-order mark).
struct Facts {
  int pages = 0;
  double width = 0, height = 0;
  std::string title;
};

inline Facts Read(const std::string& bytes) {
  Facts f;
  for (size_t at = 0; (at = bytes.find("/Type /Page", at)) != std::string::npos; at += 11)
    if (bytes.compare(at, 12, "/Type /Pages") != 0) ++f.pages;
  std::smatch m;
  static const std::regex box(R"(/MediaBox \[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
  if (std::regex_search(bytes, m, box)) f.width = std::stod(m[1]), f.height = std::stod(m[2]);
  const size_t t = bytes.find("/Title");
  if (t != std::string::npos) {
    const size_t open = bytes.find('(', t), close = bytes.find(')', open);
    std::string raw = bytes.substr(open + 1, close - open - 1);
    // UTF-16BE after FE FF: keep the low bytes of ASCII characters.
    for (size_t i = 2; i + 1 < raw.size(); i += 2) f.title += raw[i + 1];
  }
  return f;
}

}  // namespace pdf_check
