// One number as a field of text. Division yields the last digit first, so the field is built
// backwards and then turned round in place.

#include "console/console.h"

namespace {

char digit_character(uint32_t digit, bool upper_case) {
  return digit < 10 ? '0' + digit : (upper_case ? 'A' : 'a') + digit - 10;
}

void reverse(char* text, int32_t length) {
  for (char *left = text, *right = text + length - 1; left < right; ++left, --right) {
    const char saved = *left;
    *left = *right;
    *right = saved;
  }
}

}  // namespace

int32_t format_number(char* buffer, uint32_t value, uint32_t base, int32_t negative, int32_t width,
                      int32_t left_justify, char pad_char, int32_t upper_case) {
  int32_t length = 0;
  do {
    buffer[length++] = digit_character(value % base, upper_case);
    value /= base;
  } while (value != 0);

  if (negative) {
    // Zeros go between the sign and the digits. Any other fill stands before the sign.
    if (!left_justify && pad_char == '0') {
      while (length + 1 < width) {
        buffer[length++] = '0';
      }
    }
    buffer[length++] = '-';
  }

  const int32_t number_length = length;
  while (length < width) {
    buffer[length++] = left_justify ? ' ' : pad_char;
  }
  reverse(buffer, left_justify ? number_length : length);
  return length;
}
