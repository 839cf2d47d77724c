// Stands in for console/uart.cpp on QEMU's Malta board, whose 16550 has byte-wide registers.

#include "console/uart.h"

namespace {

constexpr uintptr_t transmit_holding = 0xb80003f8;
constexpr uintptr_t line_status = transmit_holding + 5;

}  // namespace

uint32_t uart_read_line_status() {
  return *reinterpret_cast<volatile uint8_t*>(line_status);
}

void uart_write_transmit(int32_t character) {
  *reinterpret_cast<volatile uint8_t*>(transmit_holding) = character;
}
