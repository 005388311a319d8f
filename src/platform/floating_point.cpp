/*
 * Sets the x87 control word's precision, rounding and exception masks, then reads back the first
 * two for the result.
 */
#include "platform/floating_point.h"

#include <fpu_control.h>

#include <cfenv>

namespace breltomi::platform {

bool set_up_floating_point() {
  fpu_control_t word = 0;
  _FPU_GETCW(word);
  // Both field constants have all their bits set, so they also serve as masks to clear the old
  // values.
  word = static_cast<fpu_control_t>((word & ~(_FPU_EXTENDED | _FPU_RC_ZERO)) | _FPU_EXTENDED |
                                    _FPU_RC_NEAREST | _FPU_MASK_IM | _FPU_MASK_DM | _FPU_MASK_ZM |
                                    _FPU_MASK_OM | _FPU_MASK_UM | _FPU_MASK_PM);
  _FPU_SETCW(word);
  std::fesetround(FE_TONEAREST);
  fpu_control_t check = 0;
  _FPU_GETCW(check);
  return (check & _FPU_EXTENDED) == _FPU_EXTENDED && std::fegetround() == FE_TONEAREST;
}

}  // namespace breltomi::platform
