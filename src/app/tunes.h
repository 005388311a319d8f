#pragma once
// The run's three tunes as music strings: the first plays in the background
// while the eigenvalues are computed, the other two in the foreground after
// they are printed.

#include <string_view>

namespace breltomi::app {

inline constexpr std::string_view first_tune = "mbo4cccl2el4o3bgeafdfal2gl4";
inline constexpr std::string_view second_tune = "mfo3dedego4co3bo4cdc";
inline constexpr std::string_view third_tune = "mfo3bo4cdl2cl4";

}  // namespace breltomi::app
