#include "platform/runtime/Runtime.h"

#include <cmath>
#include <utility>
#include <vector>

RuntimeError::RuntimeError(ErrorNumber number, const std::string& message, std::string where)
    : std::runtime_error(message), number_(number), where_(std::move(where)) {}

void RaiseOverflow() { throw RuntimeError(ErrorNumber::Overflow, "Overflow"); }

// From floor and exact differences only, so the result does not depend on the current
// floating-point rounding mode.
double RoundHalfEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;  // exact: the bits below the units
  if (fraction < 0.5) return below;
  if (fraction > 0.5) return below + 1;
  return std::fmod(below, 2.0) == 0 ? below : below + 1;  // NaN and infinities fall through
}

namespace {
// A 24-bit linear congruential generator: small, fast, the same every run.
constexpr std::uint32_t kRndSeed = 0x50000;
std::uint32_t rndState = kRndSeed;
std::uint64_t rndDraws = 0;
}  // namespace

float Rnd() {
  rndState = (rndState * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  ++rndDraws;
  return static_cast<float>(rndState) / 16777216.0f;
}

void ResetRnd() {
  rndState = kRndSeed;
  rndDraws = 0;
}

std::uint64_t RndDrawCount() { return rndDraws; }

std::string Format(long long number, const std::string& picture) {
  const bool negative = number < 0;
  std::string digits = std::to_string(negative ? -number : number);
  std::size_t places = 0;
  for (char c : picture) places += (c == '0');
  if (places == 0) return picture;
  if (digits.size() < places) digits.insert(0, places - digits.size(), '0');

  // The extra digits of a number wider than the picture go into the first place.
  std::string out;
  std::size_t next = 0;
  bool first = true;
  for (char c : picture) {
    if (c != '0') {
      out += c;
      continue;
    }
    if (first) {
      if (negative) out += '-';
      const std::size_t lead = digits.size() - places + 1;
      out.append(digits, 0, lead);
      next = lead;
      first = false;
    } else {
      out += digits[next++];
    }
  }
  return out;
}

std::string KeyChar(Integer keyCode) {
  if (keyCode < 0 || keyCode > 255) return {};
  return std::string(1, static_cast<char>(keyCode));
}
