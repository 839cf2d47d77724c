/* The demo kernel, entered at its first byte. Goes through the preprocessor. */

#include "image/memory_map.h"

ENTRY(demo_kernel)

SECTIONS {
  .text KERNEL_LOAD_ADDRESS : { *(.entry) *(.text .text.*) *(.rodata .rodata.*) }
  /DISCARD/ : { *(.MIPS.abiflags .reginfo) }
}
