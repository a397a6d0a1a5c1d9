/*
 * Converts UTF-8 text to code page 932 through iconv, taking the output in 256-byte chunks; when
 * no converter opens, the input comes back unchanged.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <cerrno>

std::string ToAnsiCodePage(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out;
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    // E2BIG only means the chunk filled, so the loop keeps it and goes on; any other failure skips
    // the offending sequence.
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // Skip one undecodable or unmappable character (one UTF-8 sequence).
      out += '?';
      do {
        ++in;
        --inLeft;
      } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
  }
  iconv_close(cd);
  return out;
}
