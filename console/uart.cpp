// The SoC's UART: 16550 registers, one in each 32-bit word.

#include "console/uart.h"

namespace {

// Physical 0x18020000 through kseg1. Uncached, every access reaches the device, and in order.
constexpr uintptr_t uart_address = 0xb8020000;

constexpr int transmit_holding = 0;  // THR
constexpr int line_status = 5;       // LSR

volatile uint32_t& uart_register(int number) {
  return reinterpret_cast<volatile uint32_t*>(uart_address)[number];
}

}  // namespace

uint32_t uart_read_line_status() {
  return uart_register(line_status);
}

void uart_write_transmit(int32_t character) {
  uart_register(transmit_holding) = character;
}
