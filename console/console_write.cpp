// Counted runs of bytes to the UART, with the line ends that a terminal needs.

#include "console/console.h"

void console_write(uint32_t /*unused*/, const char* buffer, int32_t length) {
  const bool is_end_mark = length == 1 && buffer[0] == '\0';
  if (is_end_mark) {
    return;
  }
  for (int32_t i = 0; i < length; ++i) {
    const int8_t byte = buffer[i];
    uart_put_byte(byte);
    if (byte == '\n') {
      uart_put_byte('\r');
    }
  }
}
