#include "console/console.h"

#include <cassert>

namespace breltomi::console {
namespace {
Console* installed = nullptr;
}

Console::Console(platform::Terminal& terminal_, platform::FileSystem& files_)
    : terminal(terminal_), files(files_), screen(terminal_) {
  previous_ = installed;
  installed = this;
}

Console::~Console() {
  installed = previous_;
}

Console* installed_console() {
  return installed;
}

Console& console() {
  assert(installed != nullptr && "no console installed");
  return *installed;
}

}  // namespace breltomi::console
