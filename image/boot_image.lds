/* The boot image: the finished loader image as one segment, where the first stage is to put it.
   Goes through the preprocessor. */

#include "image/memory_map.h"

ENTRY(startup)

SECTIONS {
  .text KERNEL_LOAD_ADDRESS : {
    startup = .;
    *(.text)
  }
}
