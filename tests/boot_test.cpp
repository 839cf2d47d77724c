// Whole boots: the three ends, the header, the state words, the caches and the hand-off.

#include <set>

#include "tests/support.h"

namespace {

std::vector<uint32_t> state_words(const board& machine, const elf_file& linked) {
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < 8; ++i) {
    words.push_back(machine.read_word(linked.symbols.at("state_area_start") + 4 * i));
  }
  return words;
}

// All that boot_kernel did to the platform apart from the UART, and how many characters it had
// sent before each such operation.
struct platform_log {
  std::vector<operation> operations;
  std::set<size_t> text_lengths;
};

platform_log after_startup(const board& machine) {
  platform_log log;
  size_t sent = 0;
  for (const operation& done : machine.operations) {
    if (done.kind == operation::uart_transmit) {
      ++sent;
    } else if (done.kind != operation::uart_status && sent > 0) {
      log.operations.push_back(done);
      log.text_lengths.insert(sent);
    }
  }
  return log;
}

TEST(boot, hands_off_with_the_registers_that_boot_kernel_was_given) {
  const byte_vector kernel = sample_kernel(70'001);
  ASSERT_TRUE(succeeded(make("KERNEL=" + write_scratch("kernel.bin", kernel))));
  const elf_file linked = read_elf_file(scratch("out/linked.elf"));

  board machine;
  machine.load_boot_image(read_elf_file(scratch("out/loader.elf")));
  machine.breakpoint = linked.symbols.at("boot_kernel");
  ASSERT_EQ(machine.run(), ending::breakpoint);
  const register_file given = machine.registers();
  ASSERT_EQ(machine.run(), ending::hand_off) << machine.console;

  EXPECT_EQ(machine.console, booted_text);
  EXPECT_TRUE(machine.read(kernel_address, kernel.size()) == kernel);

  // a0 to a3; s0 to s7; k0, k1, gp, sp, fp and ra.
  const register_file received = machine.registers();
  for (int number : {4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29, 30, 31}) {
    EXPECT_EQ(received[number], given[number]) << "register " << number;
  }
  EXPECT_EQ(received[reg::t9], kernel_address);

  const uint32_t data = linked.symbols.at("payload_start") + 13;
  EXPECT_EQ(state_words(machine, linked),
            (std::vector<uint32_t>{linked.symbols.at("payload_end") - data, data, 1, 2, 2,
                                   linked.symbols.at("stack_top"), 70'001, kernel_address}));
}

TEST(boot, makes_exactly_the_kernels_lines_coherent_between_the_last_two_messages) {
  for (uint32_t size : {1u, 32u, 33u, largest_kernel}) {
    SCOPED_TRACE(size);
    const byte_vector kernel(size, 0x5a);
    ASSERT_TRUE(succeeded(make("KERNEL=" + write_scratch("kernel.bin", kernel))));
    board machine;
    ASSERT_EQ(boot_confined(machine, read_elf_file(scratch("out/linked.elf"))), ending::hand_off)
        << machine.fault;
    EXPECT_TRUE(machine.read(kernel_address, size) == kernel);

    const platform_log log = after_startup(machine);
    EXPECT_EQ(log.operations, cache_pass(kernel_address, kernel_address + size));
    EXPECT_EQ(log.text_lengths, std::set{booted_text.find("Starting")});
  }
}

TEST(boot, covers_the_headers_size_after_an_early_end_marker) {
  board machine;
  const elf_file linked = link_with(with_size(compress(noise(10), "-eos"), 1000));
  ASSERT_EQ(boot_confined(machine, linked), ending::hand_off);
  EXPECT_EQ(after_startup(machine).operations, cache_pass(kernel_address, kernel_address + 1000));
}

TEST(boot, halts_on_a_bad_header_once_it_is_read) {
  const byte_vector good = compress(sample_kernel(100));
  const uint32_t data_length = good.size() - 13;
  const std::pair<uint8_t, uint64_t> cases[] = {
      {225, 100}, {255, 100}, {0x6d, 0}, {0x6d, largest_kernel + 1}, {0x6d, UINT64_MAX},
  };
  for (const auto& [properties, size] : cases) {
    SCOPED_TRACE(std::to_string(properties) + ", size " + std::to_string(size));
    const elf_file linked = link_with(with_size(with_byte(good, 0, properties), size));
    board machine;
    EXPECT_EQ(boot_confined(machine, linked), ending::halt) << machine.fault;
    EXPECT_EQ(machine.console, bad_header_text);
    EXPECT_TRUE(after_startup(machine).operations.empty());
    EXPECT_EQ(state_words(machine, linked),
              (std::vector<uint32_t>{data_length, linked.symbols.at("payload_start") + 13, 0, 0, 0,
                                     0, uint32_t(size), kernel_address}));
  }
}

TEST(boot, halts_on_a_data_error_with_the_workspace_set_up) {
  // A header alone, for lc 3, lp 1 and pb 4: the decoder never gets to change a cell.
  const elf_file linked = link_with(with_size(with_byte(byte_vector(13), 0, 192), 0x010203a4));
  const uint32_t stack_top = linked.symbols.at("stack_top");
  board machine;
  EXPECT_EQ(boot_confined(machine, linked), ending::halt) << machine.fault;
  EXPECT_EQ(machine.console, data_error_text);
  EXPECT_TRUE(after_startup(machine).operations.empty());
  EXPECT_EQ(state_words(machine, linked),
            (std::vector<uint32_t>{0, linked.symbols.at("payload_end"), 3, 1, 4, stack_top,
                                   0x010203a4, kernel_address}));
  const byte_vector cells = big_endian(std::vector<uint32_t>(1846 + 768 * 16, 0x400));
  EXPECT_TRUE(machine.read(stack_top, cells.size()) == cells);
}

TEST(boot, make_run_shows_the_first_stages_arguments_arriving) {
  const command_result result = make("run");
  EXPECT_TRUE(succeeded(result));
  EXPECT_TRUE(result.output.ends_with(
      "80060000...\n\nDemo kernel: a0=04040404 a1=05050505 a2=06060606 a3=07070707\n"))
      << result.output;
}

TEST(boot, make_run_takes_another_kernel_to_the_hand_off_or_fails) {
  const command_result result = make("run KERNEL=" + write_scratch("kernel.bin", noise(100)));
  EXPECT_TRUE(succeeded(result));
  EXPECT_NE(result.output.find("80060000...\n\n[board] Hand-off reached"), std::string::npos)
      << result.output;

  // The build lets no such image through, so it is patched: the properties byte is made 255.
  const uint32_t payload = read_elf_file(scratch("out/linked.elf")).symbols.at("payload_start");
  write_scratch("damaged/loader.elf", with_byte(read_file(scratch("out/loader.elf")),
                                                0x1000 + payload - link_address, 255));
  const command_result halted =
      shell(scratch("out/obj/host/board/board") + " boot " + scratch("damaged"));
  EXPECT_EQ(halted.status, 1);
  EXPECT_NE(halted.output.find("System halted!\nerror: no hand-off"), std::string::npos)
      << halted.output;
}

}  // namespace
