#pragma once
// The floating-point unit as the numeric phases need it: 64-bit significand
// precision and rounding to nearest for every extended operation.

namespace breltomi::platform {

// Puts the x87 unit into extended precision with rounding to nearest and all
// exceptions masked (faults are found by explicit checks instead). Returns
// false when the unit does not take the setting.
bool set_up_floating_point();

}  // namespace breltomi::platform
