// The start-up, from the first stage's jump to boot_kernel's first instruction.

#include "tests/support.h"

namespace {

const elf_file& image() {
  static const elf_file linked = link_with(noise(1001));  // An odd length leaves a gap.
  return linked;
}

std::vector<operation> control_register_writes(uint32_t status, uint32_t config) {
  constexpr auto mtc0 = operation::cp0_write;
  return {{mtc0, 18, 0},      {mtc0, 19, 0}, {mtc0, 13, 0}, {mtc0, 12, status}, {operation::ehb},
          {mtc0, 16, config}, {mtc0, 9, 0},  {mtc0, 11, 0}, {operation::ehb}};
}

TEST(startup, prepares_the_processor_and_moves_the_image_if_it_must) {
  const uint32_t state_area = image().symbols.at("state_area_start");
  const uint32_t span = state_area - link_address;
  const struct {
    const char* name;
    uint32_t address;
    uint32_t status, config;
    uint32_t status_after;
  } cases[] = {
      {"as usual", kernel_address, 0x00400000, 2, 0x10400000},
      {"in place", link_address, 0x2040ff1f, 7, 0x3040ff00},
      {"just below", link_address - span, 0x10000001, 4, 0x10000000},
      {"above, off a line boundary", 0x81900004, 0x0000a512, 0, 0x1000a500},
  };
  for (const auto& [name, address, status, config, status_after] : cases) {
    SCOPED_TRACE(name);
    board machine;
    const uint32_t config_before = machine.set_status_and_config(status, config);
    ASSERT_EQ(config_before & 7, config);
    machine.load_flat_image(image().segment, address);
    const byte_vector source = machine.read(address, span);
    register_file registers = machine.registers();

    machine.watched = {link_address, state_area + 32};
    machine.writable = {machine.watched};
    machine.readable = {{address, address + span}};
    machine.breakpoint = image().symbols.at("boot_kernel");
    ASSERT_EQ(machine.run(), ending::breakpoint) << machine.fault;

    auto expected = control_register_writes(status_after, config_before - config + 3);
    if (address != link_address) {
      for (uint32_t at = 0; at < span; at += 4) {
        expected.push_back({operation::store, link_address + at, machine.read_word(address + at)});
      }
      std::ranges::copy(cache_pass(link_address, state_area), std::back_inserter(expected));
      expected.push_back({operation::sync});
    }
    for (uint32_t at = 0; at < 32; at += 4) {
      expected.push_back({operation::store, state_area + at, 0});
    }
    EXPECT_EQ(machine.operations, expected);
    EXPECT_EQ(machine.read(link_address, span), source);

    // ra points behind the bal and its delay slot, in the copy that was entered.
    const register_file after = machine.registers();
    EXPECT_EQ(machine.read_word(after[reg::ra] - 8), 0x04110001);
    EXPECT_LT(after[reg::ra] - address, span);
    for (int number : {reg::at, reg::t0, reg::t1, reg::t2, reg::t3, reg::ra}) {
      registers[number] = after[number];
    }
    registers[reg::sp] = state_area + 32 + 0x2000 - 16;
    EXPECT_EQ(after, registers);
  }
}

}  // namespace
