// The format engine. Literal text goes out straight from the format; each converted field is
// built in a work buffer and goes out in one piece.

#include "console/console.h"
#include "console/halt.h"

namespace {

constexpr int32_t longest_piece = 256;

// Its own section makes it the first of the image's texts, and not the tail of another one.
[[gnu::section(".rodata.end_mark")]] constexpr char end_mark[] = "";
constexpr char fatal_text[] = "fatal error in lp_Print!";

struct directive {
  bool left_justify;
  char pad_char;
  int32_t width;
  char conversion;
};

void halt_if_too_long(int32_t length) {
  if (length > longest_piece) {
    console_write(0, fatal_text, sizeof fatal_text - 1);
    halt();
  }
}

// The count of bytes before the first `stop` or NUL.
int32_t length_up_to(const char* text, char stop) {
  int32_t length = 0;
  while (text[length] != stop && text[length] != '\0') {
    ++length;
  }
  return length;
}

bool skip(const char*& format, char expected) {
  const bool found = *format == expected;
  format += found;
  return found;
}

// Wraps round at 32 bits, so a long enough number reads as negative.
int32_t read_decimal(const char*& format) {
  uint32_t value = 0;
  while (*format >= '0' && *format <= '9') {
    value = value * 10 + (*format++ - '0');
  }
  return value;
}

// Moves `format` from the "%" to the conversion character.
directive read_directive(const char*& format) {
  directive field;
  skip(format, '%');
  skip(format, 'l');
  field.left_justify = skip(format, '-');
  field.pad_char = skip(format, '0') ? '0' : ' ';
  field.width = read_decimal(format);
  if (skip(format, '.')) {
    read_decimal(format);
  }
  field.conversion = *format;
  return field;
}

void print_number(char* buffer, const directive& field, uint32_t value, uint32_t base,
                  bool negative = false) {
  halt_if_too_long(field.width);  // The sign and the digits alone always fit.
  const int32_t length = format_number(buffer, value, base, negative, field.width,
                                       field.left_justify, field.pad_char, field.conversion == 'X');
  console_write(0, buffer, length);
}

void print_text(char* buffer, const directive& field, const char* text, int32_t text_length) {
  const int32_t length = field.width > text_length ? field.width : text_length;
  halt_if_too_long(length);
  const int32_t start = field.left_justify ? 0 : length - text_length;
  for (int32_t i = 0; i < length; ++i) {
    buffer[i] = i >= start && i < start + text_length ? text[i - start] : ' ';
  }
  console_write(0, buffer, length);
}

// Takes one argument and prints it. False, with nothing taken, if the conversion is none of ours.
bool print_argument(const directive& field, va_list& arguments) {
  char buffer[longest_piece];
  switch (field.conversion) {
    case 'd':
    case 'D': {
      const int32_t number = va_arg(arguments, int32_t);
      const uint32_t bits = number;
      print_number(buffer, field, number < 0 ? 0 - bits : bits, 10, number < 0);
      return true;
    }
    case 'u':
    case 'U':
      print_number(buffer, field, va_arg(arguments, uint32_t), 10);
      return true;
    case 'o':
    case 'O':
      print_number(buffer, field, va_arg(arguments, uint32_t), 8);
      return true;
    case 'b':
      print_number(buffer, field, va_arg(arguments, uint32_t), 2);
      return true;
    case 'x':
    case 'X':
      print_number(buffer, field, va_arg(arguments, uint32_t), 16);
      return true;
    case 'c': {
      const char character = va_arg(arguments, int32_t);
      print_text(buffer, field, &character, 1);
      return true;
    }
    case 's': {
      const char* text = va_arg(arguments, const char*);
      print_text(buffer, field, text, length_up_to(text, '\0'));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void lp_Print(const char* format, va_list arguments) {
  for (;;) {
    const int32_t run_length = length_up_to(format, '%');
    halt_if_too_long(run_length);
    console_write(0, format, run_length);
    format += run_length;
    if (*format == '\0') {
      break;
    }

    const directive field = read_directive(format);
    if (field.conversion == '\0') {
      continue;  // The format ends inside the directive.
    }
    if (!print_argument(field, arguments)) {
      console_write(0, format, 1);
    }
    ++format;
  }
  console_write(0, end_mark, 1);
}
