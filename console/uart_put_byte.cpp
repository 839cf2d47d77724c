// One character to the UART, paced by the line.

#include "console/console.h"
#include "console/uart.h"

namespace {

constexpr uint32_t transmitter_ready = 0x20;  // LSR.THRE

void wait_for_transmitter() {
  while (!(uart_read_line_status() & transmitter_ready)) {
  }
}

}  // namespace

void uart_put_byte(int32_t character) {
  wait_for_transmitter();  // The first stage may have left a character behind.
  uart_write_transmit(character);
  wait_for_transmitter();  // The kernel may reset the UART and lose one that is still waiting.
}
