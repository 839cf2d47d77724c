// The steps of a boot, in their order. They pass their results on through the state area.
#pragma once

#include <stdint.h>

// Everything between boot_kernel's entry and its jump. Returns the kernel's entry, or halts.
extern "C" uint32_t load_kernel();

// Leaves the cursor behind the header and records the unpacked size. If the header is one that
// the loader can boot, also records lc, lp and pb and returns true.
bool read_payload_header();

// Takes one byte at the cursor. It does not test for the payload's end.
extern "C" uint32_t payload_next_byte();

// Lays out the probability array.
void set_up_workspace();

// Unpacks the data at the cursor to the kernel load address. False on a data error.
bool decode_payload();

// Lets instruction fetches see the `size` bytes, at least one, that were stored from `start`.
void make_caches_coherent(uint32_t start, uint32_t size);
