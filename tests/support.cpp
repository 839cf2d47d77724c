// What the tests share.

#include "tests/support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

struct scratch_folder {
  std::string path = std::filesystem::temp_directory_path() / "sarvelt-XXXXXX";

  scratch_folder() {
    if (!mkdtemp(path.data())) {
      throw std::runtime_error("cannot make " + path);
    }
  }
  ~scratch_folder() { std::filesystem::remove_all(path); }
};

void require(const command_result& result) {
  if (result.status != 0) {
    throw std::runtime_error(result.output);
  }
}

const std::string greeting =
    "\n\r\n\rSarvelt kernel loader for AR7XXX/AR9XXX\n\r"
    "Second stage: unpacks an LZMA kernel and starts it.\n\r";

}  // namespace

const std::string booted_text =
    greeting + "Decompressing kernel... done!\n\rStarting kernel at 80060000...\n\r\n\r";
const std::string bad_header_text =
    greeting + "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
const std::string data_error_text =
    greeting + "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";

std::string scratch(const std::string& name) {
  static const scratch_folder folder;
  return folder.path + "/" + name;
}

std::string write_scratch(const std::string& name, const byte_vector& bytes) {
  const std::filesystem::path path = scratch(name);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes.begin(), bytes.end());
  return path;
}

command_result shell(const std::string& command) {
  FILE* pipe = popen(("(" + command + ") 2>&1 </dev/null").c_str(), "r");
  if (!pipe) {
    throw std::runtime_error("cannot run " + command);
  }
  std::string output;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    output += static_cast<char>(c);
  }
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Of the settings of the make that runs the tests, only the choice of tools is to carry over.
command_result make(const std::string& arguments) {
  return shell("unset MAKEFLAGS MAKELEVEL KERNEL PAYLOAD RAM_SIZE; make -j8 O=" + scratch("out") +
               " " + arguments);
}

testing::AssertionResult succeeded(const command_result& result) {
  return testing::AssertionResult(result.status == 0) << result.output;
}

elf_file link_with(const byte_vector& payload) {
  const std::string folder = "out/obj/images/unchecked/";
  std::filesystem::remove_all(scratch(folder));
  write_scratch(folder + "payload.lzma", payload);
  require(make(scratch(folder + "linked.elf")));
  return read_elf_file(scratch(folder + "linked.elf"));
}

byte_vector bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

byte_vector noise(size_t length) {
  byte_vector bytes(length);
  std::ranges::generate(bytes, std::mt19937{1});
  return bytes;
}

byte_vector sample_kernel(size_t length) {
  std::mt19937 random{2};
  byte_vector bytes = noise(16);
  while (bytes.size() < length) {
    const size_t distance = 1 + random() % (random() % 2 ? 16 : bytes.size());
    for (size_t count = random() % 24; count > 0; --count) {
      bytes.push_back(random() % 8 ? bytes[bytes.size() - distance] : random());
    }
  }
  return with_length(bytes, length);
}

byte_vector compress(const byte_vector& kernel, const std::string& options) {
  const std::string raw = write_scratch("raw", kernel);
  require(shell("lzma_alone e " + raw + " " + raw + ".lzma " + options));
  return read_file(raw + ".lzma");
}

byte_vector compress_with_xz(const byte_vector& kernel, const std::string& options) {
  const std::string raw = write_scratch("raw", kernel);
  require(shell("xz --force --format=lzma --lzma1=" + options + " " + raw));
  return read_file(raw + ".lzma");
}

byte_vector with_byte(byte_vector payload, size_t offset, uint8_t value) {
  payload.at(offset) = value;
  return payload;
}

byte_vector with_size(byte_vector payload, uint64_t unpacked_size) {
  for (int i = 0; i < 8; ++i) {
    payload.at(5 + i) = unpacked_size >> 8 * i;
  }
  return payload;
}

byte_vector with_length(byte_vector payload, size_t length) {
  payload.resize(length);
  return payload;
}

ending boot_confined(board& machine, const elf_file& linked) {
  const auto& at = linked.symbols;
  machine.instruction_budget = 400'000'000;
  machine.load_flat_image(linked.segment, kernel_address);
  machine.breakpoint = at.at("boot_kernel");
  if (const ending end = machine.run(); end != ending::breakpoint) {
    return end;
  }

  const byte_vector header = machine.read(at.at("payload_start"), 13);
  const uint32_t size = header[5] | header[6] << 8 | header[7] << 16 | header[8] << 24;
  const uint32_t cells = 1846 + (768 << (header[0] % 9 + header[0] / 9 % 5));
  const uint32_t stack_top = at.at("stack_top");
  machine.writable = {{at.at("state_area_start"), stack_top - 16}};
  if (header[0] < 225 && size >= 1 && size <= largest_kernel) {
    machine.writable.push_back({stack_top, stack_top + 4 * cells});
    machine.writable.push_back({kernel_address, kernel_address + size});
  }
  machine.readable = machine.writable;
  machine.readable.insert(machine.readable.begin(), {link_address, at.at("payload_end")});
  return machine.run();
}

std::vector<operation> cache_pass(uint32_t start, uint32_t end) {
  std::vector<operation> pass;
  for (uint32_t line = start; line < end; line += 32) {
    pass.push_back({operation::cache, line, 0x15});
    pass.push_back({operation::cache, line, 0x10});
  }
  return pass;
}
