// A real Linux through the loader, on the simulated board and on a second, independent emulator.

#include <cstdlib>

#include "tests/support.h"

namespace {

std::string built_by_make(const std::string& variable) {
  const char* path = std::getenv(variable.c_str());
  if (!path) {
    throw std::runtime_error(variable + " is not set. Run the tests with `make test`.");
  }
  return path;
}

TEST(real_linux, reaches_user_space_with_its_command_line) {
  const std::string command_line = "console=ttyS0 handed=through-a0-to-a3";
  const command_result result = shell(
      "timeout 120 qemu-system-mips -M malta -cpu 74Kf -m 64 -nographic -no-reboot -nic none "
      "-vga none -kernel " +
      built_by_make("MALTA_IMAGE") + " -append '" + command_line + "'");
  ASSERT_TRUE(succeeded(result));

  size_t at = 0;
  for (const std::string& text : {booted_text, std::string("Linux version 6.1"),
                                  "init: the command line is " + command_line}) {
    at = result.output.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << " is missing or out of order:\n" << result.output;
  }
}

TEST(real_linux, is_unpacked_byte_for_byte_by_the_image_that_ships) {
  const std::string file = built_by_make("LINUX_KERNEL");
  const byte_vector kernel = read_file(file);
  ASSERT_TRUE(succeeded(make("KERNEL=" + file)));

  board machine;
  machine.load_boot_image(read_elf_file(scratch("out/loader.elf")));
  ASSERT_EQ(machine.run(), ending::hand_off) << machine.fault;
  EXPECT_EQ(machine.console, booted_text);
  EXPECT_TRUE(machine.read(kernel_address, kernel.size()) == kernel);
}

}  // namespace
