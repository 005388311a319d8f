#pragma once
// The place in the program that called an operation, for the address of an
// error report. The same interface as std::source_location, built on the
// compiler builtins that both g++ and clang++ provide (clang's libFuzzer
// builds cannot use the standard one with this standard library).

#include <cstdint>

namespace breltomi {

class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          std::uint_least32_t line = __builtin_LINE()) noexcept {
    return SourceLocation(file, line);
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }

 private:
  constexpr SourceLocation(const char* file, std::uint_least32_t line) : file_(file), line_(line) {}
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
};

}  // namespace breltomi
