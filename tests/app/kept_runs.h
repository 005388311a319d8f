#pragma once
// Whole runs kept as literal bytes in runs/<name>/: the keys typed ("keys",
// entries ended by LF, then the key that ends the final wait), what the run
// printed ("screen") and the file it wrote ("E.TXT").

#include <string>
#include <vector>

#include "support/sandbox.h"

namespace breltomi::tests {

inline std::string kept_run(const std::string& name, const std::string& file) {
  return file_bytes(std::string(BRELTOMI_RUNS_DIR) + "/" + name + "/" + file);
}

// The entries of a kept run's keys, each without its LF.
inline std::vector<std::string> kept_entries(const std::string& name) {
  const std::string keys = kept_run(name, "keys");
  std::vector<std::string> entries;
  for (std::size_t start = 0, end; (end = keys.find('\n', start)) != std::string::npos;
       start = end + 1) {
    entries.push_back(keys.substr(start, end - start));
  }
  return entries;
}

}  // namespace breltomi::tests
