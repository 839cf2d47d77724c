// The build: the bytes of its images, what it refuses, and when it builds again.

#include <filesystem>
#include <regex>

#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

command_result build(const byte_vector& payload, const std::string& settings = "") {
  return make("PAYLOAD=" + write_scratch("given.lzma", payload) + " " + settings);
}

byte_vector built(const std::string& name) {
  return read_file(scratch("out/" + name));
}

uint32_t built_symbol(const std::string& name) {
  return read_elf_file(scratch("out/linked.elf")).symbols.at(name);
}

byte_vector built_payload() {
  const byte_vector image = built("loader.bin");
  return {image.begin() + (built_symbol("payload_start") - link_address), image.end()};
}

uint32_t round_up(uint32_t value, uint32_t boundary) {
  return (value + boundary - 1) / boundary * boundary;
}

// Everything but build results, in a folder whose name has a space.
std::string copy_of_project() {
  const std::string copy = scratch("a copy");
  fs::remove_all(copy);
  fs::create_directory(copy);
  for (const char* name : {"Makefile", "startup", "loader", "console", "image", "board", "tests"}) {
    fs::copy(name, copy + "/" + name, fs::copy_options::recursive);
  }
  return "'" + copy + "'";
}

byte_vector expected_boot_image(const byte_vector& image) {
  using namespace std::string_literals;
  const uint32_t length = image.size();
  const uint32_t symtab = round_up(0x1000 + length, 4);
  const uint32_t strtab = symtab + 96, shstrtab = strtab + 81;
  const uint32_t sections = round_up(shstrtab + 33, 4);

  byte_vector file;
  const auto append = [&](const auto& bytes) {
    file.insert(file.end(), bytes.begin(), bytes.end());
  };
  const auto words = [&](const std::vector<uint32_t>& values) { append(big_endian(values)); };

  words({0x7f454c46, 0x01020100, 0, 0, 0x00020008, 1, 0x80060000, 52, sections, 0});
  words({52 << 16 | 32, 1 << 16 | 40, 5 << 16 | 4});
  words({1, 0x1000, 0x80060000, 0x80060000, length, length, 5, 0x1000});
  file.resize(0x1000);
  append(image);
  file.resize(symtab);
  words({0, 0, 0, 0});
  words({0, 0x80060000, 0, 0x03000001});
  words({1, 0x80060000, 0, 0x10000001});
  words({9, length, 0, 0x1000fff1});
  words({33, 0x80060000, 0, 0x10000001});
  words({58, 0x80060000 + length, 0, 0x10000001});
  append("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0"s);
  append("\0.symtab\0.strtab\0.shstrtab\0.text\0"s);
  file.resize(sections + 40);
  words({27, 1, 6, 0x80060000, 0x1000, length, 0, 0, 1, 0});
  words({1, 2, 0, 0, symtab, 96, 3, 2, 4, 16});
  words({9, 3, 0, 0, strtab, 81, 0, 0, 1, 0});
  words({17, 3, 0, 0, shstrtab, 33, 0, 0, 1, 0});
  return file;
}

void expect_refusal(const std::string& arguments, const std::vector<std::string>& words) {
  SCOPED_TRACE(arguments + ", to be refused with: " + words.back());
  fs::remove(scratch("out/loader.bin"));
  fs::remove(scratch("out/loader.elf"));
  const command_result result = make(arguments);
  EXPECT_NE(result.status, 0);
  for (const std::string& word : words) {
    EXPECT_NE(result.output.find(word), std::string::npos) << word << " in:\n" << result.output;
  }
  EXPECT_FALSE(fs::exists(scratch("out/loader.bin")) || fs::exists(scratch("out/loader.elf")));
}

TEST(images, are_exact_on_each_side_of_the_alignments) {
  const byte_vector stream = compress(sample_kernel(500));
  ASSERT_TRUE(succeeded(build(stream)));
  const uint32_t start = built_symbol("payload_start");
  const uint32_t boundary = round_up(start + stream.size() + 1, 32);
  EXPECT_EQ(start % 4, 0);

  // Bytes behind the stream are allowed, so they can move the image's end.
  for (int past_boundary : {-1, 0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(past_boundary);
    byte_vector payload = stream;
    payload.resize(boundary + past_boundary - start, 0xa5);
    ASSERT_TRUE(succeeded(build(payload)));

    EXPECT_EQ(built_payload(), payload);
    EXPECT_EQ(built("loader.bin"), read_elf_file(scratch("out/linked.elf")).segment);
    EXPECT_EQ(built("loader.elf"), expected_boot_image(built("loader.bin")));

    const uint32_t state_area = past_boundary > 0 ? boundary + 32 : boundary;
    EXPECT_EQ(built_symbol("payload_start"), start);
    EXPECT_EQ(built_symbol("payload_end"), boundary + past_boundary);
    EXPECT_EQ(built_symbol("state_area_start"), state_area);
    EXPECT_EQ(built_symbol("state_area_end"), state_area + 32);
    EXPECT_EQ(built_symbol("stack_top"), state_area + 32 + 0x2000);
  }
}

TEST(images, hold_nothing_but_aligned_texts_between_code_and_payload) {
  ASSERT_TRUE(succeeded(build(compress(noise(10)))));
  const byte_vector image = built("loader.bin");
  const std::string code_and_texts(image.begin(), image.end() - built_payload().size());

  // The empty string comes first, then the ten others, each with zeros up to a multiple of 4.
  size_t at = code_and_texts.find(std::string(4, '\0') + "fatal error in lp_Print!");
  ASSERT_EQ(at % 4, 0);
  for (int count = 0; count < 11; ++count) {
    const std::string text = code_and_texts.substr(at).c_str();
    const size_t padded = round_up(text.size() + 1, 4);
    EXPECT_EQ(code_and_texts.substr(at, padded), text + std::string(padded - text.size(), '\0'));
    at += padded;
  }
  EXPECT_EQ(at, code_and_texts.size());
}

TEST(images, refuse_a_payload_that_would_not_boot) {
  const byte_vector kernel = sample_kernel(3000);
  const byte_vector good = compress(kernel);
  const byte_vector marked = compress(kernel, "-eos");
  const struct {
    byte_vector payload;
    std::string fault;
  } cases[] = {
      {{}, "its 0 bytes are fewer than the 13"},
      {with_length(good, 12), "its 12 bytes are fewer than the 13"},
      {with_byte(good, 0, 225), "properties byte is 225"},
      {with_size(good, 0), "size is 0"},
      {with_size(good, largest_kernel + 1), "24772609 bytes, but only 24772608"},
      {with_size(good, (1ull << 32) + 3000), "4294970296 bytes"},
      {compress_with_xz(kernel), "no unpacked size (xz and lzma"},
      {with_length(good, 13), "cut short"},
      {with_length(good, good.size() - 1), "cut short"},
      {with_byte(good, 13, 1), "damaged"},
      {with_byte(good, 100, good[100] ^ 1), "damaged"},
      {with_size(good, 2999), "size of 2999"},
      {with_size(good, 3100), "3100 bytes"},
      {with_size(marked, 3001), "ends after 3000 bytes, but the header gives 3001"},
      {compress(kernel, "-lc8 -lp4"), "but RAM_SIZE is 33554432"},
  };
  for (const auto& [payload, fault] : cases) {
    const std::string file = write_scratch("given.lzma", payload);
    expect_refusal("PAYLOAD=" + file, {"error: " + file + ": ", fault});
  }
  EXPECT_TRUE(succeeded(build(with_size(marked, 3000))));
  EXPECT_TRUE(succeeded(build(compress(kernel, "-lc8 -lp4 -pb4"), "RAM_SIZE=64M")));
}

TEST(images, refuse_wrong_arguments) {
  const std::string good = write_scratch("good.lzma", compress(sample_kernel(100)));
  expect_refusal("PAYLOAD=absent.lzma", {"'absent.lzma' is not a file that can be read"});
  expect_refusal("KERNEL=tests", {"'tests' is not a file that can be read"});
  expect_refusal("KERNEL=", {"'' is not a file that can be read"});
  expect_refusal("KERNEL=" + write_scratch("empty.bin", {}), {"empty.bin: ", "size is 0"});
  expect_refusal("KERNEL=Makefile PAYLOAD=" + good, {"Makefile", good, "only one"});
  expect_refusal("CROSS_COMPILE=absent- PAYLOAD=" + good, {"absent-g++ is missing"});
  expect_refusal("O='~/out' PAYLOAD=" + good, {"O='~/out' will not do"});
  for (std::string size : {"", "M", "lots", "32MB", "1G", "-32M", "0", "99999999999999999999"}) {
    expect_refusal("PAYLOAD=" + good + " RAM_SIZE=" + size, {"'" + size + "' is not a size"});
  }
}

TEST(images, fit_the_load_range_and_the_ram_to_the_byte) {
  const byte_vector stream = compress(sample_kernel(100));
  const std::string again = "PAYLOAD=" + scratch("given.lzma") + " RAM_SIZE=";
  ASSERT_TRUE(succeeded(build(stream)));

  const uint32_t ram = built_symbol("stack_top") - 0x80000000 + 4 * 7990;
  EXPECT_TRUE(succeeded(make(again + std::to_string(ram))));
  expect_refusal(again + std::to_string(ram - 1), {"needs " + std::to_string(ram) + " bytes"});
  EXPECT_TRUE(succeeded(make(again + std::to_string(ram / 1024 + 1) + "K")));
  expect_refusal(again + "0x1800000", {"RAM_SIZE is 25165824"});

  const uint32_t room = largest_kernel - (built_symbol("payload_start") - link_address);
  EXPECT_TRUE(succeeded(build(with_length(stream, room), "RAM_SIZE=64M")));
  write_scratch("given.lzma", with_length(stream, room + 1));
  expect_refusal(again + "64M", {"takes 24772640 bytes, but only 24772608"});
}

TEST(images, follow_the_named_file_whatever_its_age) {
  const byte_vector kernel = sample_kernel(2000), other = compress(noise(50));
  const std::string kernel_file = "KERNEL='" + write_scratch("a \"$kernel\"", kernel) + "'";
  const std::string other_file = write_scratch("old.lzma", other);
  fs::last_write_time(other_file, fs::last_write_time(other_file) - std::chrono::hours(1000));

  ASSERT_TRUE(succeeded(build(compress(noise(60)))));
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(succeeded(make(kernel_file)));
    EXPECT_EQ(built_payload(), compress(kernel, "-lc1 -lp2 -pb2"));
    ASSERT_TRUE(succeeded(make("PAYLOAD=" + other_file)));
    EXPECT_EQ(built_payload(), other);
  }

  // Neither a refusal nor the demo touches the images that are there.
  const byte_vector before = built("loader.elf");
  EXPECT_NE(build(noise(5)).status, 0);
  EXPECT_TRUE(succeeded(make(scratch("out/obj/images/demo/loader.elf"))));
  EXPECT_EQ(built("loader.elf"), before);
  EXPECT_EQ(built_payload(), other);
}

TEST(images, are_the_same_in_any_folder) {
  const std::string kernel = " KERNEL=" + write_scratch("kernel.bin", sample_kernel(2000));
  ASSERT_TRUE(succeeded(make(kernel)));
  ASSERT_TRUE(succeeded(make("-C " + copy_of_project() + " O=other" + kernel)));
  for (std::string name : {"loader.bin", "loader.elf", "linked.elf"}) {
    EXPECT_TRUE(read_file(scratch("a copy/other/" + name)) == built(name)) << name;
  }
}

TEST(images, are_built_again_when_a_setting_or_the_list_of_sources_changes) {
  const std::string arguments = "-C " + copy_of_project() + " O=other KERNEL=Makefile";
  ASSERT_TRUE(succeeded(make(arguments)));
  write_scratch("sdk/LzmaDec.c", bytes_of("#error another SDK"));
  write_scratch("sdk/LzmaDec.h", bytes_of("#error another SDK"));
  write_scratch("sdk/7zVersion.h", bytes_of("#error another SDK"));
  EXPECT_NE(make(arguments + " LZMA_SDK=" + scratch("sdk")).output.find("#error another SDK"),
            std::string::npos);

  ASSERT_TRUE(succeeded(make(arguments)));
  fs::remove(scratch("a copy/loader/cache.cpp"));
  EXPECT_NE(make(arguments).output.find("undefined reference"), std::string::npos);
}

TEST(images, do_not_link_with_writable_data) {
  const std::string arguments = "-C " + copy_of_project() + " O=other KERNEL=Makefile";
  for (const char* source : {"int zeroed;", "int preset = 1;",
                             "struct early { early() { asm(\"nop\"); } } constructed;"}) {
    write_scratch("a copy/loader/extra.cpp", bytes_of(source));
    const command_result result = make(arguments);
    EXPECT_NE(result.status, 0) << source;
    EXPECT_NE(result.output.find("only writable static data"), std::string::npos) << result.output;
  }
}

TEST(images, hold_only_code_that_every_such_core_runs) {
  ASSERT_TRUE(succeeded(build(compress(noise(10)))));
  const command_result listing =
      shell("${CROSS_COMPILE}objdump -d -j .text --no-show-raw-insn " + scratch("out/linked.elf"));
  ASSERT_NE(listing.output.find("<LzmaDec_DecodeToDic>:"), std::string::npos) << listing.output;

  const std::pair<const char*, const char*> forbidden[] = {
      {"gp, k0 or k1", R"(\b(gp|k0|k1)\b)"},
      {"the FPU", R"(\$f\d)"},
      {"a call or jump by address", R"(\t(j|jal|b\w\wzal)\t|\tbal\t(?!\w+ <measure_distance>))"},
      {"branch-likely", R"(\tb(eq|ne|eqz|nez|gez|gtz|lez|ltz|gezal|ltzal)l\t)"},
  };
  for (const auto& [what, pattern] : forbidden) {
    std::smatch found;
    EXPECT_FALSE(std::regex_search(listing.output, found, std::regex(pattern)))
        << what << ": " << found.str();
  }
}

}  // namespace
