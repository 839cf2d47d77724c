// All that the LZMA SDK's decoder needs of a C library.
#pragma once

#include <stddef.h>

void* memcpy(void* destination, const void* source, size_t length);
