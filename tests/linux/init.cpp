// All of user space in the Linux test: shows the kernel's command line, then ends the run.

#include <stdio.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <termios.h>
#include <unistd.h>

int main() {
  char line[256];
  mount("proc", "/proc", "proc", 0, nullptr);
  FILE* file = fopen("/proc/cmdline", "r");
  if (file && fgets(line, sizeof line, file)) {
    printf("init: the command line is %s", line);
  }
  fflush(stdout);
  tcdrain(STDOUT_FILENO);
  return reboot(RB_AUTOBOOT);
}
