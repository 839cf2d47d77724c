// The serial console, from the top layer down. It is polled, write-only and keeps no state.
#pragma once

#include <stdarg.h>
#include <stdint.h>

extern "C" {

// Prints a format whose arguments are 32 bits each. A directive reads, in this order,
//
//     % [l] [-] [0] [width] [.digits] conversion
//
// where "l" and ".digits" have no effect. The conversions are d D u U o O b x X c s; any other
// byte prints itself. A literal run or a field of more than 256 bytes halts the loader.
void console_print(const char* format, ...);
void lp_Print(const char* format, va_list arguments);

// Writes one number, filled up to `width`, and returns the field's length. No NUL follows the
// field, and the caller sees to it that `buffer` has room. `base` is 2 to 36.
int32_t format_number(char* buffer, uint32_t value, uint32_t base, int32_t negative, int32_t width,
                      int32_t left_justify, char pad_char, int32_t upper_case);

// Sends `length` bytes, with a carriage return after each line feed. A lone NUL is dropped.
void console_write(uint32_t unused, const char* buffer, int32_t length);

// Sends the low byte of `character` and waits, with no time-out, until the UART has taken it.
void uart_put_byte(int32_t character);
}
