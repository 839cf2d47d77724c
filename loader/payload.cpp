// The cursor over the payload, and the stream's header.

#include "loader/loader.h"
#include "loader/state_area.h"

// From the link description, so these are in the moved copy, which the kernel does not overwrite.
extern "C" const uint8_t payload_start[], payload_end[];

[[gnu::noinline]] uint32_t payload_next_byte() {
  --state.payload_cursor.bytes_left;
  return *state.payload_cursor.read_pointer++;
}

bool read_payload_header() {
  state.payload_cursor.read_pointer = payload_start;
  state.payload_cursor.bytes_left = uintptr_t(payload_end) - uintptr_t(payload_start);

  lzma_header header;
  for (uint8_t& byte : header.bytes) {
    byte = payload_next_byte();
  }
  state.unpacked_size = header.unpacked_size_low();

  // A larger kernel would overwrite the running loader. An empty one has no last cache line, and
  // the cache pass would go through the whole address space in search of it.
  const bool kernel_fits = state.unpacked_size != 0 && state.unpacked_size <= KERNEL_REGION_SIZE;
  if (header.properties() >= lzma_header::properties_limit || !kernel_fits) {
    return false;
  }

  state.decoder_state.pb = header.pb();
  state.decoder_state.lp = header.lp();
  state.decoder_state.lc = header.lc();
  return true;
}
