// The simulated board: a 74Kf core, RAM full of junk, the UART, and a stand-in for the first stage.
// The core is the Unicorn engine, which has no caches, so their operations are only recorded.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "image/files.h"

struct uc_struct;

// Words as they lie in the board's memory.
byte_vector big_endian(const std::vector<uint32_t>& words);

enum class ending {
  hand_off,      // the kernel's first instruction is next
  halt,          // a branch to itself
  stray_access,  // see board::fault
  exception,     // likewise
  budget_used_up,
  breakpoint,
  returned,  // from board::call
};
std::ostream& operator<<(std::ostream& out, ending end);

// One thing that the code did to the platform.
struct operation {
  enum { cp0_write, ehb, sync, cache, uart_status, uart_transmit, store } kind;
  uint32_t target = 0;  // the CP0 register (plus 32 for each select), or an address
  uint32_t value = 0;   // the word read or written, or the code of a cache operation

  bool operator==(const operation&) const = default;
};
std::ostream& operator<<(std::ostream& out, const operation& done);

struct address_range {
  uint32_t start = 0;
  uint32_t end = 0;  // exclusive

  bool holds(uint32_t address, uint32_t length) const {
    return address >= start && uint64_t{address} + length <= end;
  }
};

namespace reg {
enum { at = 1, v0, a0 = 4, a1, a2, a3, t0, t1, t2, t3, t9 = 25, sp = 29, ra = 31 };
}
using register_file = std::array<uint32_t, 32>;

class board {
 public:
  board();

  // The first stage. Loading an image also points the core at its entry.
  void load_boot_image(const elf_file& image);
  void load_flat_image(const byte_vector& image, uint32_t address);
  void set_register(int number, uint32_t value);

  // Most bits of Config are read-only, so this returns what it then holds.
  uint32_t set_status_and_config(uint32_t status, uint32_t config);

  // Runs on from where the core stands. A run that ended at the hand-off or at the breakpoint can
  // be continued.
  ending run();

  // Loads the loader at its link address and runs one routine of it, with o32 arguments.
  ending call(const elf_file& linked, const std::string& routine,
              const std::vector<uint32_t>& arguments);

  register_file registers() const;
  byte_vector read(uint32_t address, uint32_t length) const;
  uint32_t read_word(uint32_t address) const;
  void write(uint32_t address, const byte_vector& bytes);

  // What to hold a run to.
  uint64_t instruction_budget = 10'000'000'000;  // ample for the largest kernel
  std::optional<uint32_t> breakpoint;            // never in a delay slot
  std::vector<address_range> readable;           // all of RAM at first; covers fetches too
  std::vector<address_range> writable;           // all of RAM at first
  address_range watched;                         // stores here are recorded as operations
  uint32_t uart_busy_reads = 2;  // of the line status, at the start and after each character

  // What the runs so far have done.
  std::string console;
  std::vector<operation> operations;
  uint64_t instructions = 0;
  uint32_t lowest_sp = UINT32_MAX;
  std::string fault;

 private:
  uint8_t* ram_at(uint32_t address, uint32_t length) const;
  uint32_t get_register(int number) const;
  void stop(ending end);
  void fail(ending end, const char* what, uint32_t address);

  void on_instruction(uint32_t address);
  void record(uint32_t instruction);
  void on_access(bool is_store, uint32_t address, uint32_t length, uint32_t value);
  uint32_t read_uart_status();
  void transmit(uint32_t word);

  std::unique_ptr<uint8_t, void (*)(uint8_t*)> ram_;
  std::unique_ptr<uc_struct, void (*)(uc_struct*)> core_;
  uint32_t pc_ = 0;
  uint64_t run_start_ = 0;
  uint64_t reads_since_transmit_ = 0;
  std::optional<ending> ending_;
};
