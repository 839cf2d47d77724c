// Every fixed address and size of the memory map. They are macros so that the assembly, the link
// descriptions, the loader and the host tools can all include this one file.
#pragma once

// RAM is reached through kseg0, the cached and unmapped view of physical memory.
#define RAM_START 0x80000000

// The first stage places the boot image here. Later the kernel is unpacked and entered here.
#define KERNEL_LOAD_ADDRESS 0x80060000

// The loader moves itself here, out of the kernel's way.
#define LINK_ADDRESS 0x81800000

// The room below the loader. It must hold the boot image first and the unpacked kernel afterwards.
#define KERNEL_REGION_SIZE (LINK_ADDRESS - KERNEL_LOAD_ADDRESS)

// The line size of both primary caches, which is not read from the processor, and the two
// operations that together turn a line of stored data into code that can be fetched.
#define CACHE_LINE_SIZE 32
#define HIT_WRITEBACK_INV_D 0x15
#define HIT_INVALIDATE_I 0x10

#define STATE_AREA_SIZE 32
#define STACK_SIZE 0x2000

// What an o32 caller leaves above sp for its callee to store a0 to a3 in.
#define ARGUMENT_AREA_SIZE 16
