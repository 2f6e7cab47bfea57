// How file names and messages are shown. A name is whatever bytes the file system holds; text
// for people shows bytes that are not UTF-8, and control characters, as \xHH, and JSON shows
// bytes that are not UTF-8 as the lone surrogate escapes \udc80..\udcff (the form Python's
// surrogateescape reads back into the same bytes), so every line stays valid UTF-8.
#pragma once

#include <string>

namespace cli {

std::string ShownText(const std::string& bytes);

// A JSON string literal, quotes included.
std::string JsonString(const std::string& bytes);

}  // namespace cli
