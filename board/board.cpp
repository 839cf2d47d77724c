// The simulated board. It sees each instruction and each memory access through Unicorn's hooks.

#include "board/board.h"

#include <endian.h>
#include <sys/mman.h>
#include <unicorn/unicorn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>

#include "image/memory_map.h"

namespace {

// Enough for the largest image together with the largest probability array.
constexpr uint32_t ram_size = 64 << 20;
constexpr address_range all_ram = {RAM_START, RAM_START + ram_size};

// The hardware's addresses are stated here anew, so that a wrong one in the loader shows.
constexpr uint32_t uart_transmit_address = 0xb8020000;
constexpr uint32_t uart_status_address = 0xb8020014;
constexpr uint32_t uart_ready = 0x20;

// The first stage's own code, and the place in it that a called routine returns to.
constexpr uint32_t boot_rom = 0xbfc00000;
constexpr uint32_t return_address = boot_rom + 0x100;
constexpr uint32_t page_size = 0x1000;

constexpr uint32_t branch_to_itself = 0x1000ffff;

constexpr uint32_t physical(uint32_t address) {
  return address & 0x1fffffff;
}

void check(uc_err error) {
  if (error != UC_ERR_OK) {
    throw std::runtime_error(std::string("Unicorn: ") + uc_strerror(error));
  }
}

// Tests make hundreds of boards, so all share one file of junk and copy only the pages they write.
uint8_t* map_junk() {
  static const int file = [] {
    std::vector<uint64_t> junk(ram_size / sizeof(uint64_t));
    std::generate(junk.begin(), junk.end(), std::mt19937_64{});
    const int created = memfd_create("junk", MFD_CLOEXEC);
    return write(created, junk.data(), ram_size) == ram_size ? created : -1;
  }();
  void* ram = mmap(nullptr, ram_size, PROT_READ | PROT_WRITE, MAP_PRIVATE, file, 0);
  if (ram == MAP_FAILED) {
    throw std::runtime_error("no memory for the board's RAM");
  }
  return static_cast<uint8_t*>(ram);
}

uc_engine* open_core() {
  uc_engine* core;
  check(uc_open(UC_ARCH_MIPS, uc_mode(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &core));
  check(uc_ctl_set_cpu_model(core, UC_CPU_MIPS32_74KF));
  return core;
}

bool any_holds(const std::vector<address_range>& ranges, uint32_t address, uint32_t length) {
  for (const address_range& range : ranges) {
    if (range.holds(address, length)) {
      return true;
    }
  }
  return false;
}

}  // namespace

byte_vector big_endian(const std::vector<uint32_t>& words) {
  byte_vector bytes;
  for (uint32_t word : words) {
    for (int shift : {24, 16, 8, 0}) {
      bytes.push_back(word >> shift);
    }
  }
  return bytes;
}

std::ostream& operator<<(std::ostream& out, ending end) {
  constexpr const char* names[] = {
      "hand-off",   "halt",    "stray access", "exception", "instruction budget used up",
      "breakpoint", "returned"};
  return out << names[static_cast<int>(end)];
}

std::ostream& operator<<(std::ostream& out, const operation& done) {
  constexpr const char* names[] = {"mtc0", "ehb", "sync", "cache", "LSR", "THR", "store"};
  return out << names[done.kind] << std::hex << " " << done.target << " " << done.value << std::dec;
}

board::board()
    : readable{all_ram},
      writable{all_ram},
      ram_(map_junk(), [](uint8_t* ram) { munmap(ram, ram_size); }),
      core_(open_core(), [](uc_engine* core) { uc_close(core); }) {
  const uc_cb_mmio_read_t uart_read = [](uc_engine*, uint64_t, unsigned, void* self) -> uint64_t {
    return static_cast<board*>(self)->read_uart_status();
  };
  const uc_cb_mmio_write_t uart_write = [](uc_engine*, uint64_t, unsigned, uint64_t word,
                                           void* self) {
    static_cast<board*>(self)->transmit(word);
  };
  check(uc_mem_map_ptr(core_.get(), physical(RAM_START), ram_size, UC_PROT_ALL, ram_.get()));
  check(uc_mem_map(core_.get(), physical(boot_rom), page_size, UC_PROT_ALL));
  check(uc_mmio_map(core_.get(), physical(uart_transmit_address), page_size, uart_read, this,
                    uart_write, this));

  const uc_cb_hookcode_t code = [](uc_engine*, uint64_t address, uint32_t, void* self) {
    static_cast<board*>(self)->on_instruction(address);
  };
  const uc_cb_hookmem_t access = [](uc_engine*, uc_mem_type type, uint64_t address, int length,
                                    int64_t value, void* self) {
    static_cast<board*>(self)->on_access(type == UC_MEM_WRITE, address, length, value);
  };
  uc_hook hook;
  check(uc_hook_add(core_.get(), &hook, UC_HOOK_CODE, reinterpret_cast<void*>(code), this, 1, 0));
  check(uc_hook_add(core_.get(), &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                    reinterpret_cast<void*>(access), this, 1, 0));

  // A different value in each register, so that a lost or swapped one shows.
  for (int number = 1; number < 32; ++number) {
    set_register(number, 0x01010101 * number);
  }
}

// ---- The first stage

void board::load_boot_image(const elf_file& image) {
  write(image.load_address, image.segment);
  pc_ = image.entry;
}

void board::load_flat_image(const byte_vector& image, uint32_t address) {
  write(address, image);
  pc_ = address;
}

void board::set_register(int number, uint32_t value) {
  check(uc_reg_write(core_.get(), UC_MIPS_REG_0 + number, &value));
}

// Unicorn offers no way to Config but through the core itself.
uint32_t board::set_status_and_config(uint32_t status, uint32_t config) {
  const byte_vector code = big_endian({
      0x40886000,  // mtc0 t0, Status
      0x40898000,  // mtc0 t1, Config
      0x40098000,  // mfc0 t1, Config
  });
  set_register(reg::t0, status);
  set_register(reg::t1, config);
  check(uc_mem_write(core_.get(), physical(boot_rom), code.data(), code.size()));
  check(uc_emu_start(core_.get(), boot_rom, boot_rom + code.size(), 0, 0));
  return get_register(reg::t1);
}

ending board::run() {
  ending_.reset();
  run_start_ = instructions;
  const uc_err error = uc_emu_start(core_.get(), pc_, 0, 0, 0);
  if (!ending_) {
    const bool unmapped = error == UC_ERR_READ_UNMAPPED || error == UC_ERR_WRITE_UNMAPPED ||
                          error == UC_ERR_FETCH_UNMAPPED;
    fail(unmapped ? ending::stray_access : ending::exception, uc_strerror(error), pc_);
  }
  return *ending_;
}

ending board::call(const elf_file& linked, const std::string& routine,
                   const std::vector<uint32_t>& arguments) {
  load_boot_image(linked);
  pc_ = linked.symbols.at(routine);

  // Each argument has a slot above sp, but the first four travel in registers.
  const uint32_t sp = (linked.symbols.at("stack_top") - 4 * arguments.size() - 16) & ~7;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i < 4) {
      set_register(reg::a0 + i, arguments[i]);
    } else {
      write(sp + 4 * i, big_endian({arguments[i]}));
    }
  }
  set_register(reg::sp, sp);
  set_register(reg::ra, return_address);
  return run();
}

// ---- Registers and RAM

uint32_t board::get_register(int number) const {
  uint32_t value = 0;
  check(uc_reg_read(core_.get(), UC_MIPS_REG_0 + number, &value));
  return value;
}

register_file board::registers() const {
  register_file values;
  for (int number = 0; number < 32; ++number) {
    values[number] = get_register(number);
  }
  return values;
}

uint8_t* board::ram_at(uint32_t address, uint32_t length) const {
  if (!all_ram.holds(address, length)) {
    throw std::out_of_range("outside the board's RAM");
  }
  return ram_.get() + physical(address);
}

byte_vector board::read(uint32_t address, uint32_t length) const {
  const uint8_t* start = ram_at(address, length);
  return {start, start + length};
}

uint32_t board::read_word(uint32_t address) const {
  uint32_t word;
  std::memcpy(&word, ram_at(address, sizeof word), sizeof word);
  return be32toh(word);
}

void board::write(uint32_t address, const byte_vector& bytes) {
  std::copy(bytes.begin(), bytes.end(), ram_at(address, bytes.size()));
}

// ---- Watching the core

// The core may take a few more steps before it stops. The first reason holds.
void board::stop(ending end) {
  ending_ = ending_.value_or(end);
  uc_emu_stop(core_.get());
}

void board::fail(ending end, const char* what, uint32_t address) {
  if (!ending_) {
    std::ostringstream text;
    text << std::hex << what << " at " << address << ", pc " << pc_;
    fault = text.str();
  }
  stop(end);
}

void board::on_instruction(uint32_t address) {
  if (ending_) {
    return stop(*ending_);
  }
  if (address >= boot_rom && address < return_address && instructions == 0) {
    return;  // The first stage is still at work.
  }
  pc_ = address;

  // A boot begins at the kernel's address too, and a continued run begins where it stopped.
  if (instructions != run_start_) {
    if (address == KERNEL_LOAD_ADDRESS) {
      return stop(ending::hand_off);
    }
    if (address == breakpoint) {
      return stop(ending::breakpoint);
    }
    if (address == return_address) {
      return stop(ending::returned);
    }
  }
  if (!any_holds(readable, address, 4)) {
    return fail(ending::stray_access, "fetch", address);
  }
  if (instructions >= instruction_budget) {
    return stop(ending::budget_used_up);
  }
  const uint32_t instruction = read_word(address);
  if (instruction == branch_to_itself) {
    return stop(ending::halt);
  }
  ++instructions;
  record(instruction);
}

void board::record(uint32_t instruction) {
  const uint32_t opcode = instruction >> 26;
  const uint32_t rs = instruction >> 21 & 31;
  const uint32_t rt = instruction >> 16 & 31;
  const uint32_t rd = instruction >> 11 & 31;
  const int16_t immediate = instruction;

  constexpr uint32_t addiu = 0x09, cop0 = 0x10, move_to = 4, cache = 0x2f;
  constexpr uint32_t sync = 0x0000000f, ehb = 0x000000c0;

  if (opcode == cache) {
    operations.push_back({operation::cache, get_register(rs) + immediate, rt});
  } else if (opcode == cop0 && rs == move_to) {
    operations.push_back({operation::cp0_write, rd + 32 * (instruction & 7), get_register(rt)});
  } else if (instruction == sync) {
    operations.push_back({operation::sync});
  } else if (instruction == ehb) {
    operations.push_back({operation::ehb});
  } else if (opcode == addiu && rs == reg::sp && rt == reg::sp) {
    lowest_sp = std::min(lowest_sp, get_register(reg::sp) + immediate);  // as every frame is made
  }
}

// Addresses are virtual here, so the UART is good only through kseg1 and RAM only through kseg0.
void board::on_access(bool is_store, uint32_t address, uint32_t length, uint32_t value) {
  const bool is_uart =
      length == 4 && address == (is_store ? uart_transmit_address : uart_status_address);
  if (!is_uart && !any_holds(is_store ? writable : readable, address, length)) {
    fail(ending::stray_access, is_store ? "store" : "load", address);
  } else if (is_store && watched.holds(address, length)) {
    operations.push_back({operation::store, address, value});
  }
}

// ---- The UART

// While it is busy every other bit is set, so that testing the wrong one shows.
uint32_t board::read_uart_status() {
  const uint32_t status = reads_since_transmit_++ < uart_busy_reads ? ~uart_ready : uart_ready;
  operations.push_back({operation::uart_status, 0, status});
  return status;
}

// A character written to a busy UART is lost.
void board::transmit(uint32_t word) {
  operations.push_back({operation::uart_transmit, 0, word});
  if (reads_since_transmit_ >= uart_busy_reads) {
    console += static_cast<char>(word);
  }
  reads_since_transmit_ = 0;
}
