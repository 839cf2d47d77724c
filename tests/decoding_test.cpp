// Which streams the loader unpacks, into what, and which it calls a data error.

#include <random>

#include "tests/stream_writer.h"
#include "tests/support.h"

namespace {

// The kernel region must hold `kernel`, and behind it still what the first stage put there.
void expect_unpacked(const byte_vector& payload, const byte_vector& kernel) {
  const elf_file linked = link_with(payload);
  board untouched, machine;
  untouched.load_flat_image(linked.segment, kernel_address);
  untouched.write(kernel_address, kernel);

  EXPECT_EQ(boot_confined(machine, linked), ending::hand_off) << machine.fault;
  EXPECT_EQ(machine.console, booted_text);
  EXPECT_EQ(machine.read(kernel_address, kernel.size() + 64),
            untouched.read(kernel_address, kernel.size() + 64));
}

byte_vector without_last_byte(const byte_vector& payload) {
  return with_length(payload, payload.size() - 1);
}

// A stream of literals, and perhaps an end marker, whose last byte is or is not one that only the
// final test asks for.
byte_vector stream_ending(bool with_marker, bool last_byte_only_closes) {
  stream_writer literals;
  for (uint32_t count = 1;; ++count) {
    stream_writer stream = literals.literals("a");
    if (with_marker) {
      stream.end_marker();
    }
    if (stream.last_byte_only_closes() == last_byte_only_closes) {
      return stream.payload(count + with_marker);
    }
  }
}

TEST(decoding, unpacks_what_real_encoders_write) {
  const byte_vector kernel = sample_kernel(50'000);
  for (const char* options : {"-lc0 -lp0 -pb0", "-lc1 -lp2 -pb2", "-lc8 -lp4 -pb4"}) {
    SCOPED_TRACE(options);
    expect_unpacked(compress(kernel, options), kernel);
  }
  for (const char* options : {"lc=3,lp=0,pb=2", "lc=0,lp=4,pb=1"}) {
    SCOPED_TRACE(options);
    expect_unpacked(with_size(compress_with_xz(kernel, options), kernel.size()), kernel);
  }
}

TEST(decoding, accepts_what_a_strict_decoder_would_not) {
  const byte_vector abc = stream_writer().literals("abc").payload(3);
  const byte_vector marked = stream_writer().literals("abc").end_marker().payload(50);
  const std::string far = "xy" + std::string(5000, '.');
  const struct {
    const char* name;
    byte_vector payload;
    std::string kernel;
  } cases[] = {
      {"first start byte not zero", with_byte(abc, 13, 0xff), "abc"},
      {"high half of the size", with_size(abc, 0x0403020100000003), "abc"},
      {"beyond the dictionary", stream_writer().literals(far).match(5002, 2).payload(5004),
       far + "xy"},
      {"early end marker", marked, "abc"},
      {"end marker first", stream_writer().end_marker().payload(50), ""},
      {"end marker leaves a code value", with_byte(marked, marked.size() - 1, marked.back() + 1),
       "abc"},
      {"size reached before a cut end marker", with_size(without_last_byte(marked), 3), "abc"},
      {"size reached inside a match", stream_writer().literals("a").match(1, 9).payload(6),
       "aaaaaa"},
      {"repeats before any match",
       stream_writer().literals("ab").repeat(false).repeat(true).payload(5), "abbbb"},
  };
  for (const auto& [name, payload, kernel] : cases) {
    SCOPED_TRACE(name);
    expect_unpacked(payload, bytes_of(kernel));
  }
}

TEST(decoding, reports_each_data_error) {
  const byte_vector real = compress(sample_kernel(1000));
  const std::pair<const char*, byte_vector> cases[] = {
      {"one start byte", with_length(real, 14)},
      {"four start bytes", with_length(real, 17)},
      {"input ends early", with_length(real, real.size() / 2)},
      {"input ends in the last symbol", without_last_byte(stream_ending(false, false))},
      {"input ends at the close", without_last_byte(stream_ending(false, true))},
      {"input ends at the close of an end marker", without_last_byte(stream_ending(true, true))},
      {"short repeat first", stream_writer().repeat(false).payload(1)},
      {"long repeat first", stream_writer().repeat(true).payload(2)},
      {"distance too far", stream_writer().literals("a").match(2, 2).payload(3)},
      {"one short of an end marker", stream_writer().literals("a").match(UINT32_MAX, 2).payload(3)},
  };
  for (const auto& [name, payload] : cases) {
    SCOPED_TRACE(name);
    board machine;
    EXPECT_EQ(boot_confined(machine, link_with(payload)), ending::halt) << machine.fault;
    EXPECT_EQ(machine.console, data_error_text);
  }

  // It is only the missing byte that fails these.
  for (bool with_marker : {false, true}) {
    board machine;
    EXPECT_EQ(boot_confined(machine, link_with(stream_ending(with_marker, true))),
              ending::hand_off);
  }
}

TEST(decoding, keeps_within_its_memory_whatever_the_damage) {
  std::mt19937 random{20261226};
  const byte_vector whole = with_size(compress(sample_kernel(1500), "-lc1 -lp2 -eos"), 1500);
  std::map<std::string, int> ends;

  // Cuts need a link of their own. The rest is patched into the image.
  for (int cut = 0; cut < 20; ++cut) {
    const size_t length = cut % 2 ? 13 + random() % (whole.size() - 13) : whole.size() - cut / 2;
    const elf_file linked = link_with(with_length(whole, length));
    for (int round = 0; round < 25; ++round) {
      elf_file damaged = linked;
      uint8_t* payload = &damaged.segment[damaged.segment.size() - length];
      if (round % 2) {
        payload[random() % 13] = random();
      }
      for (int flips = round % 3; flips > 0; --flips) {
        payload[random() % length] ^= 1 << random() % 8;
      }

      SCOPED_TRACE("cut " + std::to_string(cut) + ", round " + std::to_string(round));
      board machine;
      const ending end = boot_confined(machine, damaged);
      ASSERT_EQ(end, machine.console == booted_text ? ending::hand_off : ending::halt)
          << machine.fault << machine.console;
      ++ends[machine.console];
    }
  }
  for (const std::string& text : {booted_text, bad_header_text, data_error_text}) {
    EXPECT_EQ(ends.erase(text), 1) << "never seen: " << text;
  }
  EXPECT_TRUE(ends.empty()) << testing::PrintToString(ends);
}

}  // namespace
