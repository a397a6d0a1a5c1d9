#pragma once
// The language runtime the game was written against: its integer types with their
// range checks, rounding, random numbers, number formatting and runtime errors.
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

using Integer = std::int16_t;  // 16-bit signed
using Byte = std::uint8_t;     // 8-bit unsigned
using Long = std::int32_t;     // 32-bit signed

// Error numbers the runtime raises.
enum class ErrorNumber : int {
  InvalidProcedureCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  InternalError = 51,
  FileNotFound = 53,
  PermissionDenied = 70,
  PathNotFound = 76,
  InvalidPicture = 481,
};

// An error raised by the runtime. No handler of the game catches it: the forms
// runtime reports it and ends the program.
class RuntimeError : public std::runtime_error {
 public:
  // `where` tells a player at a terminal what the error concerns (which file); it goes to
  // stderr after the message, never into the message box.
  RuntimeError(ErrorNumber number, const std::string& message, std::string where = {});
  ErrorNumber Number() const { return number_; }
  const std::string& Where() const { return where_; }

 private:
  ErrorNumber number_;
  std::string where_;
};

[[noreturn]] void RaiseOverflow();

// A wide intermediate result narrowed to T, range-checked.
template <typename T>
T Narrow(long long value) {
  if (value < static_cast<long long>(std::numeric_limits<T>::min()) ||
      value > static_cast<long long>(std::numeric_limits<T>::max())) {
    RaiseOverflow();
  }
  return static_cast<T>(value);
}

// Range-checked arithmetic in the width of T: Add<Integer>(x, 15).
template <typename T>
T Add(long long a, long long b) { return Narrow<T>(a + b); }
template <typename T>
T Sub(long long a, long long b) { return Narrow<T>(a - b); }
template <typename T>
T Mul(long long a, long long b) { return Narrow<T>(a * b); }

// A real number converted to an integer type: nearest, halves to even, range-checked.
double RoundHalfEven(double value);
template <typename T>
T Round(double value) {
  const double r = RoundHalfEven(value);
  if (!(r >= static_cast<double>(std::numeric_limits<T>::min()) &&
        r <= static_cast<double>(std::numeric_limits<T>::max()))) {
    RaiseOverflow();  // NaN lands here too
  }
  return static_cast<T>(r);
}

// The next number of the one unseeded uniform sequence in [0, 1), single precision.
// Every run draws the same sequence.
float Rnd();
// Starts the sequence again, as at program start.
void ResetRnd();
// How many numbers have been drawn since the sequence (re)started.
std::uint64_t RndDrawCount();

// A number written into a digit picture: each '0' is a digit place (leading zeros, more
// digits when the number needs them); every other character is copied. UTF-8 in and out.
std::string Format(long long number, const std::string& picture);

// The one-character string whose code is the key code; no character (an empty string)
// for a code that is no single-byte character, so it matches no letter.
std::string KeyChar(Integer keyCode);
