// Host side: reading whole files, and the big-endian ELF32 files that the build makes.

#include "image/files.h"

#include <elf.h>
#include <endian.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

byte_vector slice(const byte_vector& file, size_t offset, size_t length) {
  if (offset + length > file.size()) {
    throw std::runtime_error("an ELF file is cut short");
  }
  return {file.begin() + offset, file.begin() + offset + length};
}

// Entry `index` of a table in the file. Its fields are still big-endian.
template <typename record>
record record_at(const byte_vector& file, size_t table, size_t index = 0) {
  record result;
  std::memcpy(&result, slice(file, table + index * sizeof result, sizeof result).data(),
              sizeof result);
  return result;
}

std::map<std::string, uint32_t> read_symbols(const byte_vector& file, const Elf32_Ehdr& header) {
  const auto section = [&](size_t index) {
    return record_at<Elf32_Shdr>(file, be32toh(header.e_shoff), index);
  };
  std::map<std::string, uint32_t> symbols;
  for (size_t s = 0; s < be16toh(header.e_shnum); ++s) {
    const Elf32_Shdr table = section(s);
    if (be32toh(table.sh_type) != SHT_SYMTAB) {
      continue;
    }
    const size_t names = be32toh(section(be32toh(table.sh_link)).sh_offset);
    for (size_t i = 0; i < be32toh(table.sh_size) / sizeof(Elf32_Sym); ++i) {
      const auto symbol = record_at<Elf32_Sym>(file, be32toh(table.sh_offset), i);
      std::string name;
      for (size_t at = names + be32toh(symbol.st_name); file.at(at) != 0; ++at) {
        name += file[at];
      }
      symbols[name] = be32toh(symbol.st_value);
    }
  }
  return symbols;
}

}  // namespace

byte_vector read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path);
  }
  return {std::istreambuf_iterator<char>(file), {}};
}

elf_file read_elf_file(const std::string& path) {
  const byte_vector file = read_file(path);
  const auto header = record_at<Elf32_Ehdr>(file, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS32 ||
      header.e_ident[EI_DATA] != ELFDATA2MSB) {
    throw std::runtime_error(path + " is not a big-endian ELF32 file");
  }
  const auto segment = record_at<Elf32_Phdr>(file, be32toh(header.e_phoff));
  return {.entry = be32toh(header.e_entry),
          .load_address = be32toh(segment.p_paddr),
          .segment = slice(file, be32toh(segment.p_offset), be32toh(segment.p_filesz)),
          .symbols = read_symbols(file, header)};
}
