#pragma once
// A shared library opened when it is first needed, on the calling thread, so
// that the program starts as fast without it and plays without sound where
// it is not installed; and its functions looked up by name into a table.
//
//   #define ALSA_FUNCTIONS(X) X(snd_pcm_open) X(snd_pcm_close)
//   struct Alsa { ALSA_FUNCTIONS(BRELTOMI_FUNCTION_POINTER) };
//   static Alsa alsa;
//   bool found = load_library("libasound.so.2", [](void* library, Alsa& table) {
//     bool all = true;
//     ALSA_FUNCTIONS(BRELTOMI_FIND_FUNCTION)
//     return all;
//   }, alsa) != nullptr;

#include <dlfcn.h>

namespace breltomi::platform {

// A pointer to the function `name` of the library's header, null until found.
#define BRELTOMI_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
// Inside a lookup given `library` and `table`: finds `name`, and clears `all`
// when it is missing.
#define BRELTOMI_FIND_FUNCTION(name) \
  all = ::breltomi::platform::find_function(library, #name, table.name) && all;

template <typename Function>
bool find_function(void* library, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(::dlsym(library, name));
  return function != nullptr;
}

// Opens `file` and fills `table` with `find(library, table)`; the library's
// handle, or null when it is not there or lacks a function. The library
// stays loaded for good: a thread may be left behind inside it at the end.
template <typename Table, typename Find>
void* load_library(const char* file, Find find, Table& table) {
  void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  return find(library, table) ? library : nullptr;
}

}  // namespace breltomi::platform
