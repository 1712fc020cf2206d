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

    .text
    .globl _start
_start:
// Table of entry points and data offsets read by the host loader.
header:
    .ascii "DOSK"
    ENTRY header, DOS_HEADER_INT21, int21_entry
    ENTRY header, DOS_HEADER_INT20, int20_entry
    ENTRY header, DOS_HEADER_INT22, int22_entry
    ENTRY header, DOS_HEADER_INT23, int23_entry
    ENTRY header, DOS_HEADER_INT24, int24_entry
    ENTRY header, DOS_HEADER_INT25, int25_entry
    ENTRY header, DOS_HEADER_INT26, int26_entry
    ENTRY header, DOS_HEADER_INT27, int27_entry
    ENTRY header, DOS_HEADER_INT28, int28_entry
    ENTRY header, DOS_HEADER_INT29, int29_entry
    ENTRY header, DOS_HEADER_INT2F, int2f_entry
    ENTRY header, DOS_HEADER_INT1B, int1b_entry
    ENTRY header, DOS_HEADER_SHELL, shell_entry
    ENTRY header, DOS_HEADER_WAIT_CHECK, wait_check
    ENTRY header, DOS_HEADER_PATCH_AREA, patch_area
    ENTRY header, DOS_HEADER_INDOS, indos
    ENTRY header, DOS_HEADER_ERROR_MODE, error_mode
    ENTRY header, DOS_HEADER_ERROR_MODE_V2, error_mode_v2
    ENTRY header, DOS_HEADER_BREAK_FLAG, break_flag
    ENTRY header, DOS_HEADER_PROMPT_POLL, prompt_poll
    ENTRY header, DOS_HEADER_BREAK_EXIT, break_exit
    ENTRY header, DOS_HEADER_INT24_ACTION, int24_action
    ENTRY header, DOS_HEADER_CODE_END, code_end
    ENTRY header, DOS_HEADER_IMAGE_END, image_end
    ENTRY header, DOS_HEADER_SHELL_LOOP, shell_loop

// DOS's variables.  The critical-error flag of DOS 3 and later is the byte
// before InDOS; DOS 2 keeps it in the byte after.
error_mode:     .byte 0
indos:          .byte 0
error_mode_v2:  .byte 0
break_flag:     .byte 0     // Ctrl-Break seen by int 1Bh
prompt_poll:    .byte 0     // the shell's prompt is reading a line
break_exit:     .byte 0     // the next termination is a Ctrl-C abort
break_sp:       .word 0
poll_wait:      .byte 0     // turns of the key wait before the prompt's next poll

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
    TRAP TRAP_DOS_START
dispatch:
    cmpw $DOS_ACTION_DONE, %si
    je done
    cmpw $DOS_ACTION_INT10, %si
    je do_int10
    cmpw $DOS_ACTION_INT16, %si
    je do_int16
    cmpw $DOS_ACTION_WAIT_KEY, %si
    je do_waitkey
    cmpw $DOS_ACTION_BUSY, %si
    je do_busy
    cmpw $DOS_ACTION_INT14, %si
    je do_int14
    cmpw $DOS_ACTION_INT17, %si
    je do_int17
    cmpw $DOS_ACTION_BREAK, %si
    je do_break
    cmpw $DOS_ACTION_CRITICAL, %si
    je do_crit
done:
    decb %cs:indos
    RESTORE_CALLER_FRAME
    iret

quick:
    TRAP TRAP_DOS_QUICK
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
// the caller's IP CS FLAGS); AL comes back with its answer.  The host
// leaves AH, AL, DI and BP for the handler, and in DX the offset of the
// device header that goes to SI (which held the action until here).
do_crit:
    movw %dx, %si
    int $0x24
resume:
    TRAP TRAP_DOS_RESUME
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
    // The host is asked on every turn while it types a line, and every
    // 64th while it has none: each question costs a return to the host.
    cmpb $0, poll_wait
    je 1f
    decb poll_wait
    jmp wait_check
1:  TRAP TRAP_DOS_POLL
    jc wait_fed
    movb $63, poll_wait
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
    TRAP TRAP_DOS_REENTER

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
    TRAP TRAP_DOS_ABSDISK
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
// sitting at its prompt (function 0Ah) in between when asked to; a line
// typed there is a built-in command or a program to start.
shell_entry:
shell_loop:
    TRAP TRAP_DOS_SHELL
    cmpw $1, %ax
    je shell_exec
    movb $0x09, %ah
    movw $DOS_SHELL_PROMPT, %dx
    int $0x21
    movb $0x0A, %ah
    movw $DOS_SHELL_INPUT, %dx
    int $0x21
    movb $0x02, %ah
    movb $0x0A, %dl
    int $0x21
    TRAP TRAP_DOS_LINE
shell_step:
    cmpw $1, %ax
    je shell_exec
    cmpw $3, %ax
    je shell_print
    cmpw $4, %ax
    je shell_clear
    jmp shell_loop
// A built-in command prints CX bytes at DOS_SHELL_OUTPUT on standard output.
shell_print:
    movb $0x40, %ah
    movw $1, %bx
    movw $DOS_SHELL_OUTPUT, %dx
    int $0x21
    TRAP TRAP_DOS_SHELL_NEXT
    jmp shell_step
// CLS: the video mode set again clears the screen and homes the cursor.
shell_clear:
    movb $0x0F, %ah
    int $0x10
    movb $0x00, %ah
    int $0x10
    TRAP TRAP_DOS_SHELL_NEXT
    jmp shell_step
shell_exec:
    pushw %ds
    popw %es
    movw $DOS_SHELL_PARAMS, %bx
    movw $DOS_SHELL_FILE, %dx
    movw $0x4B00, %ax
    int $0x21
    jnc shell_loop
    TRAP TRAP_DOS_FAIL
    jmp shell_loop

code_end:
    .balign 16
image_end:
