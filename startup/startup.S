// The entry: sets the processor up, moves the image to its link address and jumps to boot_kernel.
//
// This is the only code that works at any address. It has no stack and writes only at, t0 to t3,
// ra and sp, so a0 to a3, the first stage's arguments for the kernel, pass through.

#include "image/memory_map.h"

#define CP0_COUNT       $9
#define CP0_COMPARE     $11
#define CP0_STATUS      $12
#define CP0_CAUSE       $13
#define CP0_CONFIG      $16
#define CP0_WATCHLO     $18
#define CP0_WATCHHI     $19

#define STATUS_CU0              0x10000000
#define STATUS_KSU_ERL_EXL_IE   0x0000001f
#define CONFIG_K0               7
#define CONFIG_K0_WRITE_BACK    3

        .set    noreorder               // An indented instruction fills a delay slot.
        .section .startup, "ax"
        .globl  startup
        .type   startup, @function
startup:
        // Drop any watchpoint and software interrupt that the first stage left.
        mtc0    $zero, CP0_WATCHLO
        mtc0    $zero, CP0_WATCHHI
        mtc0    $zero, CP0_CAUSE

        // Kernel mode, interrupts off, at neither exception nor error level.
        mfc0    $t0, CP0_STATUS
        li      $t1, STATUS_CU0 | STATUS_KSU_ERL_EXL_IE
        or      $t0, $t0, $t1
        xori    $t0, $t0, STATUS_KSU_ERL_EXL_IE
        mtc0    $t0, CP0_STATUS
        ehb

        // Make kseg0, where the loader and the kernel live, cached and write-back.
        mfc0    $t0, CP0_CONFIG
        li      $t1, ~CONFIG_K0
        and     $t0, $t0, $t1
        ori     $t0, $t0, CONFIG_K0_WRITE_BACK
        mtc0    $t0, CP0_CONFIG
        nop

        // Reset the timer. Writing Compare also withdraws its pending interrupt.
        mtc0    $zero, CP0_COUNT
        mtc0    $zero, CP0_COMPARE
        ehb

        // t0 = the relocation distance: where one instruction runs, less where it is linked.
        la      $t0, measure_distance
        bal     measure_distance
         nop
measure_distance:
        subu    $t0, $ra, $t0
        beqz    $t0, zero_state_area
         nop

        // Copy the image upward. The two places must not overlap.
        li      $t1, LINK_ADDRESS
        la      $t2, state_area_start
        addu    $t0, $t1, $t0
copy_word:
        lw      $t3, 0($t0)
        sw      $t3, 0($t1)
        addiu   $t1, $t1, 4
        slt     $t3, $t1, $t2
        bnez    $t3, copy_word
         addiu  $t0, $t0, 4

        // The copy is in the data cache, where instruction fetches do not look. Both ends of it
        // lie on line boundaries, and it is never empty.
        li      $t1, LINK_ADDRESS
flush_line:
        cache   HIT_WRITEBACK_INV_D, 0($t1)
        cache   HIT_INVALIDATE_I, 0($t1)
        addiu   $t1, $t1, CACHE_LINE_SIZE
        bne     $t1, $t2, flush_line
         nop
        sync

        // The state area is in no file, so nobody has cleared it.
zero_state_area:
        la      $t1, state_area_start
        la      $t2, state_area_end
zero_word:
        sw      $zero, 0($t1)
        addiu   $t1, $t1, 4
        bne     $t1, $t2, zero_word
         nop

        // From here on everything runs at its link address.
        la      $sp, stack_top - ARGUMENT_AREA_SIZE
        la      $t0, boot_kernel
        jr      $t0
         nop
        .size   startup, . - startup
