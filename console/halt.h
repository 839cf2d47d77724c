// The end of every failure, once it has been reported.
#pragma once

// One branch to itself. Interrupts are off, so only a reset leaves it.
[[noreturn]] inline void halt() {
  for (;;) {
    asm volatile("");  // C++ lets a compiler assume that a loop without effects ends.
  }
}
