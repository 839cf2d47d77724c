// The loader's only variables: eight words above the image, zeroed by the start-up.
#pragma once

#include <stdint.h>

#include "image/lzma_header.h"
#include "image/memory_map.h"

struct state_area {
  struct {
    uint32_t bytes_left;
    const uint8_t* read_pointer;
  } payload_cursor;

  struct {
    uint32_t lc;  // literal context bits
    uint32_t lp;  // literal position bits
    uint32_t pb;  // position bits
    probability_cell* probabilities;
  } decoder_state;

  uint32_t unpacked_size;
  uint32_t kernel_load_address;
};
static_assert(sizeof(state_area) == STATE_AREA_SIZE);

// The link description places it, since its address follows from the payload's length.
extern state_area state asm("state_area_start");
