// The simulated board itself. The other tests rely on it to notice a run that goes wrong.

#include "tests/support.h"

namespace {

TEST(board, tells_how_a_run_ended) {
  constexpr uint32_t start = 0x80100000;
  constexpr uint32_t halt = 0x1000ffff, nop = 0;
  constexpr uint32_t lw = 0x8d090000, sw = 0xad090000, sb = 0xa1090000;  // t1, 0(t0)
  constexpr uint32_t jr = 0x01000008;                                    // t0
  const struct {
    const char* name;
    uint32_t instruction;
    uint32_t t0;
    ending end;
  } cases[] = {
      {"allowed load", lw, start + 0xfc, ending::halt},
      {"load past the range", lw, start + 0x100, ending::stray_access},
      {"store to a read-only range", sw, start, ending::stray_access},
      {"load from nothing", lw, 0x90000000, ending::stray_access},
      {"UART", sw, 0xb8020000, ending::halt},
      {"UART by the byte", sb, 0xb8020000, ending::stray_access},
      {"UART through the cache", sw, 0x98020000, ending::stray_access},
      {"another UART register", lw, 0xb8020004, ending::stray_access},
      {"jump to the kernel", jr, kernel_address, ending::hand_off},
      {"jump out of the range", jr, start + 0x100, ending::stray_access},
      {"jump to nothing", jr, 0x90000000, ending::stray_access},
      {"loop", jr, start, ending::budget_used_up},
      {"break", 0x0000000d, 0, ending::exception},
  };
  for (const auto& [name, instruction, t0, end] : cases) {
    board machine;
    machine.load_flat_image(big_endian({instruction, nop, halt, nop}), start);
    machine.set_register(reg::t0, t0);
    machine.readable = {{start, start + 0x100}};
    machine.writable = {};
    machine.instruction_budget = 101;
    EXPECT_EQ(machine.run(), end) << name;
  }
}

}  // namespace
