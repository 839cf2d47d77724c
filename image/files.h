// Host side: reading whole files, and the big-endian ELF32 files that the build makes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using byte_vector = std::vector<uint8_t>;

// Throws std::runtime_error if the file cannot be read.
byte_vector read_file(const std::string& path);

// As much of an executable as a first stage and a debugger look at.
struct elf_file {
  uint32_t entry;
  uint32_t load_address;  // of the first segment, the only one in our files
  byte_vector segment;
  std::map<std::string, uint32_t> symbols;
};

// Throws a std::exception if the file is not such an executable.
elf_file read_elf_file(const std::string& path);
