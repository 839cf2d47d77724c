/* The loader image, and the RAM above it that belongs to no file. Goes through the preprocessor. */

#include "image/memory_map.h"

ENTRY(startup)

PHDRS { image PT_LOAD FLAGS(5); }

SECTIONS {
  . = LINK_ADDRESS;
  .text : { *(.startup) *(.text .text.*) } :image
  .rodata ALIGN(4) : SUBALIGN(4) { *(.rodata.end_mark) *(.rodata .rodata.*) }
  .payload ALIGN(4) : {
    payload_start = .;
    KEEP(*(.payload))
    payload_end = .;
  }

  /* On a line boundary, so that the start-up's cache pass reaches the last byte it copied. */
  state_area_start = ALIGN(CACHE_LINE_SIZE);
  state_area_end = state_area_start + STATE_AREA_SIZE;

  /* The stack grows down from here and the probability array up, so the two never meet. */
  stack_top = state_area_end + STACK_SIZE;

  /DISCARD/ : { *(.MIPS.abiflags .reginfo) }

  /* Whatever else asks for memory would lie on top of the state area. */
  .unplaced : {
    KEEP(*(.data* .bss* .ctors* .init_array*))
    INPUT_SECTION_FLAGS(SHF_ALLOC) *(*)
  } :NONE
}

ASSERT(SIZEOF(.unplaced) == 0,
       "the state area is the only writable static data: make the new data constant or local")
ASSERT(startup == LINK_ADDRESS,
       "the first stage enters at the first byte: keep startup first in section .startup")
