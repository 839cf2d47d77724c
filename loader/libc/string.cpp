// The decoder copies at most 19 bytes, once, when its input runs out. A byte loop will do.

extern "C" {
#include "loader/libc/string.h"
}

void* memcpy(void* destination, const void* source, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    static_cast<char*>(destination)[i] = static_cast<const char*>(source)[i];
  }
  return destination;
}
