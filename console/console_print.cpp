// The one way in to the console.

#include "console/console.h"

void console_print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  lp_Print(format, arguments);
  va_end(arguments);
}
