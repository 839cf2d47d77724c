// What the tests share: the build as a user runs it, payloads, and the text and operations that
// are expected of a boot. The tests run from the project's root.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/board.h"

constexpr uint32_t kernel_address = 0x80060000;
constexpr uint32_t link_address = 0x81800000;
constexpr uint32_t largest_kernel = 24'772'608;

// ---- Files and commands

// A path in a folder that lasts as long as the test program.
std::string scratch(const std::string& name);

// Writes a scratch file and returns its path.
std::string write_scratch(const std::string& name, const byte_vector& bytes);

struct command_result {
  int status;
  std::string output;  // both streams
};
command_result shell(const std::string& command);

// Runs make with O= set to scratch("out"), unless the arguments set it again.
command_result make(const std::string& arguments);
testing::AssertionResult succeeded(const command_result& result);

// The link step alone, which takes any payload: the refusals come after it.
elf_file link_with(const byte_vector& payload);

// ---- Payloads

byte_vector bytes_of(const std::string& text);

// Repeatable bytes that do not compress, and ones that compress into all kinds of symbol.
byte_vector noise(size_t length);
byte_vector sample_kernel(size_t length);

byte_vector compress(const byte_vector& kernel, const std::string& options = "-lc1 -lp2 -pb2");
byte_vector compress_with_xz(const byte_vector& kernel, const std::string& options = "lc=3");

// Copies of a payload with one thing changed.
byte_vector with_byte(byte_vector payload, size_t offset, uint8_t value);
byte_vector with_size(byte_vector payload, uint64_t unpacked_size);
byte_vector with_length(byte_vector payload, size_t length);

// ---- Boots

// Boots a linked image from the usual address. Once the start-up is done, it is a stray access to
// touch anything but the moved image (which is read-only), the state area, the stack below the
// initial sp, and as much of the probability array and the kernel region as the header asks for.
ending boot_confined(board& machine, const elf_file& linked);

// All of the console text, for each of the three ends of a boot.
extern const std::string booted_text, bad_header_text, data_error_text;

// What making the lines from `start` up to `end` coherent takes.
std::vector<operation> cache_pass(uint32_t start, uint32_t end);
