// The keyboard BIOS: int 09h (one byte from the keyboard controller) and
// int 16h (the keyboard services).  Loaded at F000:6000; the work on the key
// tables and the buffer is done by the host through traps, the rest (port
// traffic, the intercept and break calls, waiting) here as a BIOS does it.
#include "pcsim/firmware/firmware.inc"

    .set BASE, 0x6000              // offset of this image in segment F000h
    .set TRAP_SCAN_CODE, 0x0300    // AL = byte read; returns BL = what is left to do
    .set TRAP_INT16, 0x0301        // int 16h with the caller's registers
    .set TRAP_STORE_BREAK, 0x0302  // puts 0000h into the key buffer

    .text
entries:
    .word int09
    .word int16
    .word beep_length

// ---------------------------------------------------------------- int 09h
int09:
    sti
    pusha
    push %ds
    push %es
    cld
    in $0x60, %al
    // Acknowledge the byte: pulse bit 7 of port 61h.
    mov %al, %ah
    in $0x61, %al
    or $0x80, %al
    out %al, $0x61
    and $0x7F, %al
    out %al, $0x61
    mov %ah, %al
    // Keyboard intercept: a handler may change AL, or take the byte (CF clear).
    mov $0x4F, %ah
    stc
    int $0x15
    jnc .Leoi
    cli
    TRAP TRAP_SCAN_CODE
    cmp $1, %bl
    je .Lbreak
    cmp $2, %bl
    je .Lprint_screen
    cmp $3, %bl
    je .Lpause
    cmp $4, %bl
    je .Lfull
    cmp $5, %bl
    je .Lsysreq_make
    cmp $6, %bl
    je .Lsysreq_break
    cmp $7, %bl
    je .Lstored
.Leoi:
    cli
    mov $0x20, %al
    out %al, $0x20
.Lexit:
    pop %es
    pop %ds
    popa
    iret

// A key is in the buffer: tell whoever waits for one (interrupt complete).
.Lstored:
    cli
    mov $0x20, %al
    out %al, $0x20
    mov $0x9102, %ax
    int $0x15
    jmp .Lexit

// Ctrl-Break: the buffer is already empty and 0040:0071 bit 7 set.
.Lbreak:
    int $0x1B
    cli
    TRAP TRAP_STORE_BREAK
    jmp .Leoi

.Lprint_screen:
    cli
    mov $0x20, %al
    out %al, $0x20
    sti
    int $0x05
    jmp .Lexit

// Pause: wait, interrupts enabled, until the next key clears the flag.
.Lpause:
    cli
    mov $0x20, %al
    out %al, $0x20
    mov $0x40, %ax
    mov %ax, %ds
1:  cli
    testb $0x08, 0x18
    jz .Lexit
    sti
    hlt
    jmp 1b

// The buffer was full: the key is lost, and the user hears it.
.Lfull:
    cli
    mov $0x20, %al
    out %al, $0x20
    sti
    mov $678, %bx                   // 1760 Hz
    movl %cs:(BASE + beep_length), %ecx
    call beep
    jmp .Lexit

.Lsysreq_make:
    cli
    mov $0x20, %al
    out %al, $0x20
    sti
    mov $0x8500, %ax
    int $0x15
    jmp .Lexit

.Lsysreq_break:
    cli
    mov $0x20, %al
    out %al, $0x20
    sti
    mov $0x8501, %ax
    int $0x15
    jmp .Lexit

// ---------------------------------------------------------------- int 16h
int16:
    sti
    cmp $0x00, %ah
    je .Lwait
    cmp $0x10, %ah
    je .Lwait
    TRAP TRAP_INT16
    lret $2

// 00h / 10h: take a key, waiting for one with interrupts enabled.
.Lwait:
    push %ax
    cli
    TRAP TRAP_INT16
    jnz .Lgot
    sti
    mov $0x9002, %ax            // device busy: the keyboard
    int $0x15
1:  pop %ax
    push %ax
    cli
    TRAP TRAP_INT16
    jnz .Lgot
    sti
    hlt
    jmp 1b
.Lgot:
    add $2, %sp
    iret

// ---------------------------------------------------------------- beep
// beep (BX = channel 2 divisor, ECX = length) and beep_length.
    BEEP_ROUTINE
