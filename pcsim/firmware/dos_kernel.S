// The resident part of the DOS kernel: loaded into low memory as one
// segment that holds its code and its data (the segment that function 34h
// reports).  The interrupt entries keep the caller's registers in a frame on
// the caller's stack and hand the work to the host through traps; the host
// answers each trap with an action in SI that this code carries out in
// emulated code (a BIOS call, the wait for a key with the idle interrupt,
// the slow-disk wait, the Ctrl-C interrupt) before it traps again.
#include "pcsim/firmware/firmware.inc"

// The caller's registers as int 21h saves them: the frame the host reads and
// writes (AX at the lowest address, ES at the highest).
.macro SAVE_CALLER_FRAME
    pushw %es
    pushw %ds
    pushw %bp
    pushw %di
    pushw %si
    pushw %dx
    pushw %cx
    pushw %bx
    pushw %ax
.endm

.macro RESTORE_CALLER_FRAME
    popw %ax
    popw %bx
    popw %cx
    popw %dx
    popw %si
    popw %di
    popw %bp
    popw %ds
    popw %es
.endm

// Trap numbers (the host's dos/kernel.h has the same list).
#define T_START   0x1100
#define T_RESUME  0x1101
#define T_QUICK   0x1102
#define T_POLL    0x1103
#define T_SHELL   0x1104
#define T_LINE    0x1105
#define T_FAIL    0x1106
#define T_ABSDISK 0x1107
#define T_REENTER 0x1108

// Actions (SI after a trap).
#define A_DONE    0
#define A_INT10   1
#define A_INT16   2
#define A_INT14   3
#define A_INT17   4
#define A_WAITKEY 5
#define A_BUSY    6
#define A_BREAK   7
#define A_CRIT    8

// The shell's data, in its own PSP segment.
#define SHELL_PARAMS 0x100
#define SHELL_FILE   0x110
#define SHELL_PROMPT 0x1E0
#define SHELL_INPUT  0x220

    .text
    .globl _start
_start:
// Table of entry points and data offsets read by the host loader.
header:
    .ascii "DOSK"
    .word int21_entry       // 04
    .word int20_entry       // 06
    .word int22_entry       // 08
    .word int23_entry       // 0A
    .word int24_entry       // 0C
    .word int25_entry       // 0E
    .word int26_entry       // 10
    .word int27_entry       // 12
    .word int28_entry       // 14
    .word int29_entry       // 16
    .word int2f_entry       // 18
    .word int1b_entry       // 1A
    .word shell_entry       // 1C
    .word wait_check        // 1E
    .word patch_area        // 20
    .word indos             // 22
    .word error_mode        // 24
    .word error_mode_v2     // 26
    .word break_flag        // 28
    .word prompt_poll       // 2A
    .word break_exit        // 2C
    .word int24_action      // 2E
    .word code_end          // 30
    .word image_end         // 32
    .word shell_loop        // 34

// DOS's variables.  The critical-error flag of DOS 3 and later is the byte
// before InDOS; DOS 2 keeps it in the byte after.
error_mode:     .byte 0
indos:          .byte 0
error_mode_v2:  .byte 0
break_flag:     .byte 0     // Ctrl-Break seen by int 1Bh
prompt_poll:    .byte 0     // the shell's prompt is reading a line
break_exit:     .byte 0     // the next termination is a Ctrl-C abort
break_sp:       .word 0

// Twelve bytes reserved for patches of the kernel image (NOPs by default;
// never executed).
patch_area:
    .byte 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90
    ret

// ---------------------------------------------------------------------------
// int 21h
int21_entry:
    // The PSP and break-flag functions work without touching InDOS.
    cmpb $0x50, %ah
    je quick
    cmpb $0x51, %ah
    je quick
    cmpb $0x62, %ah
    je quick
    cmpb $0x33, %ah
    je quick
    sti
    SAVE_CALLER_FRAME
    incb %cs:indos
    TRAP T_START
dispatch:
    cmpw $A_DONE, %si
    je done
    cmpw $A_INT10, %si
    je do_int10
    cmpw $A_INT16, %si
    je do_int16
    cmpw $A_WAITKEY, %si
    je do_waitkey
    cmpw $A_BUSY, %si
    je do_busy
    cmpw $A_INT14, %si
    je do_int14
    cmpw $A_INT17, %si
    je do_int17
    cmpw $A_BREAK, %si
    je do_break
    cmpw $A_CRIT, %si
    je do_crit
done:
    decb %cs:indos
    RESTORE_CALLER_FRAME
    iret

quick:
    TRAP T_QUICK
    iret

do_int10:
    int $0x10
    jmp resume
do_int16:
    int $0x16
    jmp resume
do_int14:
    int $0x14
    jmp resume
do_int17:
    int $0x17
    jmp resume

// A critical error: int 24h runs on the caller's stack with the frame of
// the call on it, as the handler expects (AX BX CX DX SI DI BP DS ES, then
// the caller's IP CS FLAGS); AL comes back with its answer.
do_crit:
    int $0x24
resume:
    TRAP T_RESUME
    jmp dispatch

// The character-input wait: polls the keyboard through int 16h and, while
// no key is waiting and no critical error is being handled, issues the idle
// interrupt 28h with interrupts enabled.
do_waitkey:
    pushw %ds
    pushw %cs
    popw %ds
    sti
wait_loop:
    movb $0x01, %ah
    int $0x16
    jnz wait_have
    sti
    cmpb $0, prompt_poll
    je wait_check
    TRAP T_POLL
    jc wait_fed
wait_check:
    .byte 0x80, 0x3E        // cmp byte [error_mode], 0
    .word error_mode
    .byte 0x00
    .byte 0x75, 0x02        // jnz past the int 28h
    .byte 0xCD, 0x28        // int 28h
    jmp wait_loop
wait_have:
    movb $0x00, %ah
    int $0x16
wait_fed:
    popw %ds
    jmp resume

// The slow disk: CX timer ticks pass with interrupts enabled.
do_busy:
    pushw %ds
    movw $0x40, %ax
    movw %ax, %ds
    sti
busy_tick:
    movw 0x6C, %ax
busy_wait:
    hlt
    cmpw 0x6C, %ax
    je busy_wait
    loop busy_tick
    popw %ds
    jmp resume

// Ctrl-C: the caller's registers go back, InDOS drops, and int 23h runs.
// A handler that returns with IRET (or RETF with carry clear) has the call
// restarted; RETF with carry set ends the program.
do_break:
    decb %cs:indos
    RESTORE_CALLER_FRAME
    movw %sp, %cs:break_sp
    int $0x23
    jnc 1f
    cmpw %cs:break_sp, %sp
    je 2f
    addw $2, %sp
    movb $1, %cs:break_exit
    movw $0x4C00, %ax
    jmp int21_entry
1:  cmpw %cs:break_sp, %sp
    je 2f
    addw $2, %sp
2:  jmp int21_entry

// ---------------------------------------------------------------------------
// The other DOS interrupts.
int20_entry:
    movb $0x00, %ah
    jmp int21_entry

int27_entry:
    // DX bytes from the PSP, rounded up to paragraphs, stay resident.
    addw $15, %dx
    rcrw $1, %dx
    shrw $1, %dx
    shrw $1, %dx
    shrw $1, %dx
    movw $0x3100, %ax
    jmp int21_entry

int22_entry:
    // The terminate address of the shell itself: start its loop again.
    TRAP T_REENTER

int23_entry:
    // Ctrl-C at the shell: end the running program.
    stc
    lret

int24_entry:
    .byte 0xB0              // mov al, action
int24_action:
    .byte 0x03
    iret

int25_entry:
int26_entry:
    // Absolute disk access: drive C: is a host directory, so there are no
    // sectors to give; the drive answers "not ready" after the disk's time.
    sti
    pushw %ds
    pushw %cx
    TRAP T_ABSDISK
    jcxz 2f
    movw $0x40, %ax
    movw %ax, %ds
1:  movw 0x6C, %ax
3:  hlt
    cmpw 0x6C, %ax
    je 3b
    loop 1b
2:  popw %cx
    popw %ds
    movw $0x8002, %ax
    stc
    lret                    // the flags word stays on the stack

int28_entry:
    iret

int29_entry:
    pushw %ax
    pushw %bx
    movb $0x0E, %ah
    movw $0x0007, %bx
    int $0x10
    popw %bx
    popw %ax
    iret

int2f_entry:
    iret

int1b_entry:
    movb $1, %cs:break_flag
    iret

// ---------------------------------------------------------------------------
// The shell: runs the queued programs one after another with function 4Bh,
// sitting at its prompt (function 0Ah) in between when asked to.
shell_entry:
shell_loop:
    TRAP T_SHELL
    cmpw $1, %ax
    je shell_exec
    movb $0x09, %ah
    movw $SHELL_PROMPT, %dx
    int $0x21
    movb $0x0A, %ah
    movw $SHELL_INPUT, %dx
    int $0x21
    movb $0x02, %ah
    movb $0x0A, %dl
    int $0x21
    TRAP T_LINE
    testw %ax, %ax
    jz shell_loop
shell_exec:
    pushw %ds
    popw %es
    movw $SHELL_PARAMS, %bx
    movw $SHELL_FILE, %dx
    movw $0x4B00, %ax
    int $0x21
    jnc shell_loop
    TRAP T_FAIL
    jmp shell_loop

code_end:
    .balign 16
image_end:
