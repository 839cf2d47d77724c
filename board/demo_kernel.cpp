// Target side: the kernel of `make run`. It shows the arguments that it was handed, through a copy
// of the console of its own, and borrows the loader's stack to do so.

#include "console/console.h"
#include "console/halt.h"

extern "C" [[gnu::section(".entry")]] void demo_kernel(uint32_t a0, uint32_t a1, uint32_t a2,
                                                       uint32_t a3) {
  console_print("Demo kernel: a0=%08x a1=%08x a2=%08x a3=%08x\n", a0, a1, a2, a3);
  halt();
}
