// The body of boot_kernel. A boot ends in one of the two halts below, or by returning to
// boot_kernel.S, which jumps to the kernel.

#include "console/console.h"
#include "console/halt.h"
#include "loader/loader.h"
#include "loader/state_area.h"

uint32_t load_kernel() {
  console_print("\n\nSarvelt kernel loader for AR7XXX/AR9XXX\n");
  console_print("Second stage: unpacks an LZMA kernel and starts it.\n");
  state.kernel_load_address = KERNEL_LOAD_ADDRESS;

  if (!read_payload_header()) {
    console_print("Incorrect LZMA stream properties!\n");
    console_print("\nSystem halted!\n");
    halt();
  }

  console_print("Decompressing kernel... ");
  set_up_workspace();
  if (!decode_payload()) {
    console_print("failed, ");
    console_print("data error!\n");
    console_print("\nSystem halted!\n");
    halt();
  }
  console_print("done!\n");

  const uint32_t kernel = state.kernel_load_address;
  make_caches_coherent(kernel, state.unpacked_size);
  console_print("Starting kernel at %08x...\n\n", kernel);
  return kernel;
}
