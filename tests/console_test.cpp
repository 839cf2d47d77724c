// The console's routines, called one by one in the image that ships.

#include <variant>

#include "tests/support.h"

namespace {

using namespace std::string_literals;
using argument = std::variant<int64_t, std::string>;

constexpr uint32_t text_area = 0x80100000;
const std::string fatal = "fatal error in lp_Print!";

const elf_file& image() {
  static const elf_file linked = link_with(noise(20));
  return linked;
}

// A string is placed in RAM, with a NUL, and passed by its address.
ending call(board& machine, const std::string& routine, const std::vector<argument>& arguments) {
  std::vector<uint32_t> words;
  for (const argument& given : arguments) {
    if (const auto* text = std::get_if<std::string>(&given)) {
      words.push_back(text_area + 0x1000 * words.size());
      machine.write(words.back(), bytes_of(*text + '\0'));
    } else {
      words.push_back(std::get<int64_t>(given));
    }
  }
  machine.instruction_budget = 200'000;
  return machine.call(image(), routine, words);
}

std::string times(size_t count, char character) {
  return std::string(count, character);
}

struct print_case {
  std::vector<argument> arguments;  // the format first
  std::string text;
};

void expect_printed(const std::vector<print_case>& cases, ending end = ending::returned) {
  for (const auto& [arguments, text] : cases) {
    SCOPED_TRACE(std::get<std::string>(arguments[0]));
    board machine;
    machine.writable = {{image().symbols.at("state_area_end"), image().symbols.at("stack_top")}};
    EXPECT_EQ(call(machine, "console_print", arguments), end) << machine.fault;
    EXPECT_EQ(machine.console, text);
  }
}

TEST(console, prints_numbers) {
  expect_printed({
      {{"%08x", 0x80060000}, "80060000"},
      {{"%x %X %06X", 0xfab, 0xfab, 0x1f}, "fab FAB 00001F"},
      {{"%d %d %D %d", 0, 2147483647, -7, 0x80000000}, "0 2147483647 -7 -2147483648"},
      {{"%u %U", 0xffffffff, 42}, "4294967295 42"},
      {{"%o %O", 0xffffffff, 8}, "37777777777 10"},
      {{"%06b %b", 5, 0xffffffff}, "000101 " + times(32, '1')},
      {{"%5d|%05d|%-5d|%-05d|", -5, -5, -5, -5}, "   -5|-0005|-5   |-5   |"},
      {{"%5d|%05d|%-5d|%-05d|", 42, 42, 42, 42}, "   42|00042|42   |42   |"},
      {{"%1d %02d %03d", 42, -5, -5}, "42 -5 -05"},
      {{"%015d", 0x80000000}, "-00002147483648"},
  });
}

TEST(console, prints_characters_and_strings) {
  expect_printed({
      {{"%c|%3c|%-3c|%03c", 0x141, 'B', 'E', 'D'}, "A|  B|E  |  D"},
      {{"%5s|%-5s|%05s|%2s", "abc", "abc", "abc", "abc"}, "  abc|abc  |  abc|abc"},
      {{"%s|%3s|%.1s|%s", "", "", "abc", "5%d"}, "|   |abc|5%d"},
      {{"%c%1c|%3c", 0, 0, 0}, "|  \0"s},
      {{"a\n%s%c", "b\n", '\n'}, "a\n\rb\n\r\n\r"},
  });
}

TEST(console, reads_a_directive_in_one_fixed_order) {
  expect_printed({
      {{"%ld|%l-5d|%005d|%00d", 5, 5, 5, 5}, "5|5    |00005|5"},
      {{"%.3d|%5.2d|%0.5d|%.d", 5, 7, 5, 5}, "5|    7|5|5"},
      {{"%%|%5%|%q|%i|%p|%B%d", 9}, "%|%|q|i|p|B9"},
      {{"%5ld|%lld|%0-5d|%--5d|%.abc"}, "ld|ld|-5d|-5d|abc"},
      {{"abc%"}, "abc"},
      {{"abc%08\0beyond"s}, "abc"},
      {{"%4294967301d", 7}, "    7"},
      {{"%2147483648d|%4294967295s|%2147483648c|%-4294967295c", 7, "ab", 'c', 'd'}, "7|ab|c|d"},
      {{"%02147483648d", -7}, "-7"},
      {{"%300q"}, "q"},
  });
}

TEST(console, prints_pieces_of_256_bytes) {
  const std::string run = times(256, 'r');
  expect_printed({
      {{run + "%d" + run, 7}, run + "7" + run},
      {{"%s", run}, run},
      {{"%0256d", -7}, "-" + times(254, '0') + "7"},
      {{"%-256x", 10}, "a" + times(255, ' ')},
      {{"%256c", 'c'}, times(255, ' ') + "c"},
      {{"%-256s", "s"}, "s" + times(255, ' ')},
  });
}

// The very long ones would run off the stack if any of them were placed before the test.
TEST(console, halts_on_a_longer_piece) {
  const std::string run = times(257, 'r');
  expect_printed(
      {
          {{run}, fatal},
          {{"%d" + run, 7}, "7" + fatal},
          {{"a%sb", run}, "a" + fatal},
          {{"%257d", 7}, fatal},
          {{"%257c", 'c'}, fatal},
          {{"%-257s", "s"}, fatal},
          {{"%s", times(3000, 's')}, fatal},
          {{"%2147483647x", 7}, fatal},
          {{"%2147483647c", 'c'}, fatal},
      },
      ending::halt);
}

TEST(console, hands_each_piece_on_in_one_call) {
  const std::string end_mark = "\0"s;
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"at %08x...\n", {"at ", "80060000", "...\n", end_mark}},
      {"", {"", end_mark}},
      {"%u%q%", {"", "2147876864", "", "q", "", "", end_mark}},
  };
  for (const auto& [format, expected] : cases) {
    board machine;
    machine.breakpoint = image().symbols.at("console_write");
    std::vector<std::string> pieces;
    const std::string slots = "\x80\x06\0\0"s;
    ending end = call(machine, "lp_Print", {format, slots});
    for (; end == ending::breakpoint; end = machine.run()) {
      const register_file given = machine.registers();
      const byte_vector piece = machine.read(given[reg::a1], given[reg::a2]);
      pieces.emplace_back(piece.begin(), piece.end());
      EXPECT_EQ(given[reg::a0], 0);
    }
    EXPECT_EQ(end, ending::returned) << format;
    EXPECT_EQ(pieces, expected) << format;
  }
}

TEST(console, formats_numbers_that_no_format_asks_for) {
  const struct {
    int64_t value, base, negative, width, left_justify, pad_char, upper_case;
    std::string field;
  } cases[] = {
      {0, 10, 1, 4, 0, '0', 0, "-000"},
      {7, 10, 1, 3, 0, '*', 0, "*-7"},
      {0xffffffff, 2, 1, 0, 0, ' ', 0, "-" + times(32, '1')},
      {35 * 36 + 10, 36, 0, 0, 0, ' ', 0, "za"},
      {35 * 36 + 10, 36, 0x100, 5, 0x200, '*', 0x400, "-ZA  "},
  };
  for (const auto& c : cases) {
    board machine;
    machine.writable = {{text_area, text_area + uint32_t(c.field.size())},
                        {image().symbols.at("state_area_end"), image().symbols.at("stack_top")}};
    ASSERT_EQ(call(machine, "format_number",
                   {text_area, c.value, c.base, c.negative, c.width, c.left_justify, c.pad_char,
                    c.upper_case}),
              ending::returned)
        << c.field << ": " << machine.fault;
    EXPECT_EQ(machine.read(text_area, machine.registers()[reg::v0]), bytes_of(c.field));
  }
}

TEST(console, sends_a_run_word_by_word_and_waits_on_both_sides) {
  const struct {
    argument buffer;
    int64_t length;
    std::vector<uint32_t> words;
  } cases[] = {
      {"a\nb", 3, {'a', '\n', '\r', 'b'}},
      {"\r\n\n", 3, {'\r', '\n', '\r', '\n', '\r'}},
      {"\xe9\x8a", 2, {0xffffffe9, 0xffffff8a}},
      {"\0\0"s, 2, {0, 0}},
      {"\0"s, 1, {}},
      {0, 0, {}},
      {0, -1, {}},
      {0, 0x80000000, {}},
  };
  const operation busy = {operation::uart_status, 0, 0xffffffdf};
  const operation ready = {operation::uart_status, 0, 0x20};
  for (const auto& [buffer, length, words] : cases) {
    SCOPED_TRACE(testing::PrintToString(buffer) + ", length " + std::to_string(length));
    board machine;
    machine.uart_busy_reads = 3;
    EXPECT_EQ(call(machine, "console_write", {0x1234, buffer, length}), ending::returned);

    std::vector<operation> expected(words.empty() ? 0 : 3, busy);
    for (uint32_t word : words) {
      const operation transmit = {operation::uart_transmit, 0, word};
      expected.insert(expected.end(), {ready, transmit, busy, busy, busy, ready});
    }
    EXPECT_EQ(machine.operations, expected);
  }
}

TEST(console, waits_for_ever_for_a_dead_uart) {
  board machine;
  machine.uart_busy_reads = UINT32_MAX;
  EXPECT_EQ(call(machine, "uart_put_byte", {'A'}), ending::budget_used_up);
  EXPECT_EQ(std::ranges::count(machine.operations, operation::uart_transmit, &operation::kind), 0);
}

}  // namespace
