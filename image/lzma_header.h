// The header of an LZMA-alone stream, as both the build's check and the loader read it.
#pragma once

#include <stdint.h>

struct lzma_header {
  // Offset 0: the properties byte, lc + 9 lp + 45 pb.
  // Offset 1: the dictionary size, 32 bits, little-endian.
  // Offset 5: the unpacked size, 64 bits, little-endian.
  uint8_t bytes[13];

  static constexpr uint32_t properties_limit = 9 * 5 * 5;

  uint32_t properties() const { return bytes[0]; }
  uint32_t lc() const { return properties() % 9; }
  uint32_t lp() const { return properties() % 45 / 9; }
  uint32_t pb() const { return properties() / 45; }

  uint32_t unpacked_size_low() const { return word_at(5); }
  uint32_t unpacked_size_high() const { return word_at(9); }

  uint32_t word_at(int at) const {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
  }
};
static_assert(sizeof(lzma_header) == 13);

// The decoder's model: a fixed set of cells, then a block for each literal context.
using probability_cell = uint32_t;

constexpr uint32_t probability_cell_count(uint32_t lc, uint32_t lp) {
  return 1846 + (768 << (lc + lp));
}
