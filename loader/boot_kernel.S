// The frame of the main routine, whose steps are in load_kernel.cpp, and the hand-off.
//
// The kernel must find a0 to a3, s0 to s7, fp, ra and sp as they are on entry here, and C++ cannot
// ask for such a jump. So load_kernel returns, which gives back s0 to s7 and fp by the calling
// convention, and this frame keeps the rest.

#include "image/memory_map.h"

#define SAVED(n)        (ARGUMENT_AREA_SIZE + 4 * (n))($sp)
#define FRAME_SIZE      (ARGUMENT_AREA_SIZE + 24)       // Five words, and sp stays 8-aligned.

        .set    noreorder               // An indented instruction fills a delay slot.
        .section .text.boot_kernel, "ax"
        .globl  boot_kernel
        .type   boot_kernel, @function
boot_kernel:
        // Keep what a callee is free to change.
        addiu   $sp, $sp, -FRAME_SIZE
        sw      $a0, SAVED(0)
        sw      $a1, SAVED(1)
        sw      $a2, SAVED(2)
        sw      $a3, SAVED(3)
        sw      $ra, SAVED(4)

        // Comes back only when the kernel is ready to run, with its entry in v0.
        la      $t9, load_kernel
        jalr    $t9
         nop

        // Hand off.
        move    $t9, $v0
        lw      $a0, SAVED(0)
        lw      $a1, SAVED(1)
        lw      $a2, SAVED(2)
        lw      $a3, SAVED(3)
        lw      $ra, SAVED(4)
        jr      $t9
         addiu  $sp, $sp, FRAME_SIZE
        .size   boot_kernel, . - boot_kernel
