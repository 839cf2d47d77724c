// The simulated board from the command line, behind `make run` and `make bench`.
//
// Usage: board boot|demo|bench FOLDER, where FOLDER holds loader.elf and linked.elf.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "board/board.h"
#include "image/lzma_header.h"
#include "image/memory_map.h"

namespace {

// Runs on, shows what the console has received, and insists on one way of ending.
void run_until(board& machine, ending expected) {
  const ending end = machine.run();
  std::erase(machine.console, '\r');  // The host's terminal adds its own.
  std::cout << std::exchange(machine.console, "") << std::flush;
  if (end != expected) {
    std::ostringstream message;
    message << "no " << expected << ". The run ended in: " << end << " " << machine.fault;
    throw std::runtime_error(message.str());
  }
}

void show_cost(const board& machine, const elf_file& linked) {
  const uint32_t payload_start = linked.symbols.at("payload_start");
  lzma_header header;
  std::ranges::copy(machine.read(payload_start, sizeof header), header.bytes);

  std::printf("kernel:       %u bytes, from a payload of %u\n", header.unpacked_size_low(),
              linked.symbols.at("payload_end") - payload_start);
  std::printf("instructions: %.2f for each kernel byte, from entry to hand-off\n",
              double(machine.instructions) / header.unpacked_size_low());
  std::printf("loader:       %u bytes without the payload\n", payload_start - LINK_ADDRESS);
  std::printf("stack:        %u bytes at the deepest\n",
              linked.symbols.at("stack_top") - machine.lowest_sp);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc == 3 ? argv[1] : "";
  if (command != "boot" && command != "demo" && command != "bench") {
    std::cerr << "usage: board boot|demo|bench FOLDER\n";
    return 2;
  }
  try {
    const std::string folder = argv[2];
    board machine;
    machine.load_boot_image(read_elf_file(folder + "/loader.elf"));

    const register_file given = machine.registers();
    std::printf("[board] Entering the loader with a0=%08x a1=%08x a2=%08x a3=%08x\n",
                given[reg::a0], given[reg::a1], given[reg::a2], given[reg::a3]);
    run_until(machine, ending::hand_off);

    if (command == "demo") {
      run_until(machine, ending::halt);
    } else if (command == "bench") {
      show_cost(machine, read_elf_file(folder + "/linked.elf"));
    } else {
      std::printf("[board] Hand-off reached. The kernel itself is not run.\n");
    }
  } catch (const std::exception& failure) {
    std::cerr << "error: " << failure.what() << "\n";
    return 1;
  }
}
