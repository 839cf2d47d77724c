// The cache pass over the kernel. The decoder's stores are in the data cache, and the instruction
// cache may still hold the start-up, which ran at the same addresses.

#include "image/memory_map.h"
#include "loader/loader.h"

namespace {

uint32_t line_of(uint32_t address) {
  return address & ~(CACHE_LINE_SIZE - 1);
}

template <int operation>
void cache(uint32_t address) {
  asm volatile("cache %0, 0(%1)" : : "i"(operation), "r"(address) : "memory");
}

}  // namespace

void make_caches_coherent(uint32_t start, uint32_t size) {
  const uint32_t last_line = line_of(start + size - 1);
  for (uint32_t line = line_of(start);; line += CACHE_LINE_SIZE) {
    cache<HIT_WRITEBACK_INV_D>(line);
    cache<HIT_INVALIDATE_I>(line);
    if (line == last_line) {
      break;
    }
  }
}
