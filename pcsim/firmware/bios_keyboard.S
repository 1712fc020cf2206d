// The keyboard BIOS: int 09h (one byte from the keyboard controller) and
// int 16h (the keyboard services).  Loaded at F000:6000; the work on the key
// tables and the buffer is done by the host through traps, the rest (port
// traffic, the intercept and break calls, waiting) here as a BIOS does it.
#include "pcsim/firmware/firmware.inc"

    .set BASE, ROM_KEYBOARD_OFFSET  // offset of this image in segment F000h

    .text
entries:
    ENTRY entries, 2*KEYBOARD_ENTRY_INT09, int09
    ENTRY entries, 2*KEYBOARD_ENTRY_INT16, int16
    ENTRY entries, 2*KEYBOARD_ENTRY_BEEP_LENGTH, beep_length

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
    TRAP TRAP_KEYBOARD_SCAN_CODE
    cmp $KEY_ACTION_BREAK, %bl
    je .Lbreak
    cmp $KEY_ACTION_PRINT_SCREEN, %bl
    je .Lprint_screen
    cmp $KEY_ACTION_PAUSE, %bl
    je .Lpause
    cmp $KEY_ACTION_BEEP, %bl
    je .Lfull
    cmp $KEY_ACTION_SYSREQ_MAKE, %bl
    je .Lsysreq_make
    cmp $KEY_ACTION_SYSREQ_BREAK, %bl
    je .Lsysreq_break
    cmp $KEY_ACTION_STORED, %bl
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
    TRAP TRAP_KEYBOARD_STORE_BREAK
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

// The buffer was full: the key is lost, and the user hears it.  The beep
// runs with interrupts disabled: keys keep coming while it sounds, and
// with interrupts enabled each would nest another int 09h and another
// beep on the interrupted program's stack until it overflowed.  Held off,
// the next key waits in the controller and gets a beep of its own after
// this one; a full buffer costs the key and the beep, nothing more.
.Lfull:
    cli
    mov $0x20, %al
    out %al, $0x20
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
    cmp $0x01, %ah
    je .Lpeek
    cmp $0x11, %ah
    je .Lpeek
.Lservice:
    TRAP TRAP_KEYBOARD_INT16
    lret $2

// 01h / 11h with the buffer empty (head = tail): ZF set and AX as it was,
// answered here, since programs poll it without end; a key waiting goes
// to the host, which has the key tables.
.Lpeek:
    push %ds
    push %bx
    mov $0x40, %bx
    mov %bx, %ds
    cli
    mov 0x1A, %bx
    cmp 0x1C, %bx
    sti
    pop %bx
    pop %ds
    jne .Lservice
    lret $2

// 00h / 10h: take a key, waiting for one with interrupts enabled.
.Lwait:
    push %ax
    cli
    TRAP TRAP_KEYBOARD_INT16
    jnz .Lgot
    sti
    mov $0x9002, %ax            // device busy: the keyboard
    int $0x15
1:  pop %ax
    push %ax
    cli
    TRAP TRAP_KEYBOARD_INT16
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
