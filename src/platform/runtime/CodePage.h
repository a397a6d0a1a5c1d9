#pragma once
// Text in the system's ANSI code page (932, Japanese), as the A-suffixed calls take it.
#include <string>
#include <string_view>

// UTF-8 text converted to code page 932 bytes; a character with no such byte form
// becomes '?'.
std::string ToAnsiCodePage(std::string_view utf8);

// Code page 932 bytes converted to UTF-8; a byte that starts no character becomes '?'.
std::string FromAnsiCodePage(std::string_view bytes);
