#pragma once
// Text in the system's ANSI code page (932, Japanese), as the A-suffixed calls take it.
#include <string>

// UTF-8 text converted to code page 932 bytes; a character with no such byte form
// becomes '?'.
std::string ToAnsiCodePage(const std::string& utf8);
