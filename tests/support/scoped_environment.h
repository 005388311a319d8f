#pragma once
// Environment variables set for a scope and put back as they were after it.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace breltomi::tests {

// A sound server address nothing answers on, for runs that must play on the
// ALSA device even where the user's own server runs.
inline constexpr const char* no_sound_server = "unix:/nonexistent/breltomi-no-server";

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace breltomi::tests
