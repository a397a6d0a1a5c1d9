#include "platform/runtime/CodePage.h"

#include <iconv.h>

#include <cerrno>

namespace {

// One converter, opened on first use and kept: the game converts text on every tick.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // skipUtf8Sequence: what an unconvertible input unit is, a whole UTF-8 sequence or
  // one byte.
  std::string Convert(std::string_view input, bool skipUtf8Sequence) {
    if (!Valid()) return std::string(input);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char* in = const_cast<char*>(input.data());  // iconv's signature; it does not write
    std::size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
      char* to = buffer;
      std::size_t toLeft = sizeof buffer;
      const std::size_t rc = iconv(cd_, &in, &inLeft, &to, &toLeft);
      out.append(buffer, static_cast<std::size_t>(to - buffer));
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
        out += '?';
        do {
          ++in;
          --inLeft;
        } while (skipUtf8Sequence && inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd_;
};

}  // namespace

std::string ToAnsiCodePage(std::string_view utf8) {
  static Converter converter("CP932", "UTF-8");
  return converter.Convert(utf8, true);
}

std::string FromAnsiCodePage(std::string_view bytes) {
  static Converter converter("UTF-8", "CP932");
  return converter.Convert(bytes, false);
}
