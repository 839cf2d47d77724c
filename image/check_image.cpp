// Host side: refuses an image that would not boot. The loader tests almost nothing at run time,
// so this is where the promises about its payload and its memory map are kept.
//
// Usage: check_image NAME_TO_SHOW PAYLOAD LINKED_ELF RAM_SIZE

#include <LzmaDec.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "image/files.h"
#include "image/lzma_header.h"
#include "image/memory_map.h"

namespace {

constexpr auto compress_remedy = "Pass the raw kernel as KERNEL=, or compress it with lzma_alone.";

// Reports the pieces of `fault`, then the remedy on a line of its own.
template <typename... pieces>
[[noreturn]] void refuse(std::string_view remedy, const pieces&... fault) {
  std::ostringstream message;
  (message << ... << fault) << ".\n       " << remedy;
  throw std::runtime_error(message.str());
}

uint64_t parse_ram_size(std::string_view text) {
  const uint64_t unit = text.ends_with('M') ? 1024 * 1024 : text.ends_with('K') ? 1024 : 1;
  const bool hexadecimal = text.starts_with("0x");
  const char* first = text.data() + (hexadecimal ? 2 : 0);
  const char* last = text.data() + text.size() - (unit > 1 ? 1 : 0);
  uint32_t count = 0;
  const auto [end, error] = std::from_chars(first, last, count, hexadecimal ? 16 : 10);
  if (error != std::errc{} || end != last || count == 0) {
    refuse("Give it in bytes or with a K or M suffix, as in RAM_SIZE=64M.", "'", text,
           "' is not a size");
  }
  return count * unit;
}

lzma_header check_header(const byte_vector& payload) {
  lzma_header header;
  if (payload.size() < sizeof header) {
    refuse(compress_remedy, "its ", payload.size(), " bytes are fewer than the ", sizeof header,
           " of an LZMA header");
  }
  std::memcpy(&header, payload.data(), sizeof header);

  if (header.properties() >= lzma_header::properties_limit) {
    refuse(compress_remedy, "not an LZMA stream: its properties byte is ", header.properties(),
           " and must be below ", lzma_header::properties_limit);
  }
  const uint64_t size = uint64_t{header.unpacked_size_high()} << 32 | header.unpacked_size_low();
  if (size == UINT64_MAX) {
    refuse(compress_remedy, "the header gives no unpacked size (xz and lzma leave it out)");
  }
  if (header.unpacked_size_high() != 0) {
    refuse(compress_remedy, "hardly an LZMA stream: its header gives ", size, " bytes, and only ",
           KERNEL_REGION_SIZE, " fit below the loader");
  }
  if (size == 0) {
    refuse("Pass a kernel that is not empty.", "the unpacked size is 0 bytes");
  }
  if (size > KERNEL_REGION_SIZE) {
    refuse("Make the kernel smaller. KERNEL= takes a raw image and PAYLOAD= an LZMA stream.",
           "the unpacked size is ", size, " bytes, but only ", KERNEL_REGION_SIZE,
           " fit below the loader");
  }
  return header;
}

// Strict where the loader is lenient: at the header's size the stream must have an end marker or a
// code value of zero. That is all that the format can tell: without a marker, a last byte of zero
// more or less may look the same.
void check_stream(const byte_vector& payload, const lzma_header& header) {
  ISzAlloc heap = {[](void*, size_t size) { return std::malloc(size); },
                   [](void*, void* block) { std::free(block); }};
  byte_vector kernel(header.unpacked_size_low());
  SizeT produced = kernel.size();
  SizeT input_length = payload.size() - sizeof header;
  ELzmaStatus status;
  const SRes result =
      LzmaDecode(kernel.data(), &produced, payload.data() + sizeof header, &input_length,
                 header.bytes, LZMA_PROPS_SIZE, LZMA_FINISH_END, &status, &heap);

  if (result == SZ_ERROR_MEM) {
    throw std::bad_alloc();
  }
  if (result == SZ_ERROR_INPUT_EOF) {
    refuse(compress_remedy, "the stream is cut short: it gives ", produced, " of the header's ",
           kernel.size(), " bytes and has no proper end");
  }
  if (result != SZ_OK) {
    refuse(compress_remedy, "the stream is damaged, or does not end at the header's size of ",
           kernel.size(), " bytes");
  }
  if (produced != kernel.size()) {
    refuse(compress_remedy, "the stream ends after ", produced, " bytes, but the header gives ",
           kernel.size());
  }
}

void check_memory_map(const elf_file& linked, const lzma_header& header, uint64_t ram_size) {
  // The start-up copies upward, so the first copy must end below the place that it moves to.
  const uint32_t copied = linked.symbols.at("state_area_start") - LINK_ADDRESS;
  if (copied > KERNEL_REGION_SIZE) {
    refuse("Make the kernel or its initramfs smaller.", "the loader image takes ", copied,
           " bytes, but only ", KERNEL_REGION_SIZE,
           " fit between its load address and its link address");
  }

  const uint64_t ram_needed =
      linked.symbols.at("stack_top") - RAM_START +
      probability_cell_count(header.lc(), header.lp()) * sizeof(probability_cell);
  if (ram_needed > ram_size) {
    refuse("Set RAM_SIZE= if the board has more. If not, use a smaller kernel, lc or lp.",
           "with its probability array (lc ", header.lc(), ", lp ", header.lp(),
           ") the loader needs ", ram_needed, " bytes of RAM, but RAM_SIZE is ", ram_size);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: check_image NAME_TO_SHOW PAYLOAD LINKED_ELF RAM_SIZE\n";
    return 2;
  }
  std::string subject = "RAM_SIZE";
  try {
    const uint64_t ram_size = parse_ram_size(argv[4]);
    subject = argv[1];
    const byte_vector payload = read_file(argv[2]);
    const lzma_header header = check_header(payload);
    check_stream(payload, header);
    check_memory_map(read_elf_file(argv[3]), header, ram_size);
  } catch (const std::exception& refusal) {
    std::cerr << "error: " << subject << ": " << refusal.what() << "\n";
    return 1;
  }
}
