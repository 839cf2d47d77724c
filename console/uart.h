// The two operations that the console needs of a 16550 UART, which the first stage has set up.
#pragma once

#include <stdint.h>

uint32_t uart_read_line_status();
void uart_write_transmit(int32_t character);
