// The core of the BIOS ROM (segment F000h, offset 0000h): the timer tick,
// the equipment and memory services, the default handlers, and the entry
// points of the services whose work is done by the host through traps
// (disk, serial, system, printer, time of day, bootstrap).
//
// The image starts with a table of 16-bit entry offsets; the machine's
// power-on code reads it, in the order interface.h gives.
#include "pcsim/firmware/firmware.inc"

    .text
entries:
    ENTRY entries, 2*CORE_ENTRY_IRET, default_iret
    ENTRY entries, 2*CORE_ENTRY_DEFAULT_IRQ, default_irq
    ENTRY entries, 2*CORE_ENTRY_INT08, int08
    ENTRY entries, 2*CORE_ENTRY_INT11, int11
    ENTRY entries, 2*CORE_ENTRY_INT12, int12
    ENTRY entries, 2*CORE_ENTRY_INT13, int13
    ENTRY entries, 2*CORE_ENTRY_INT14, int14
    ENTRY entries, 2*CORE_ENTRY_INT15, int15
    ENTRY entries, 2*CORE_ENTRY_INT17, int17
    ENTRY entries, 2*CORE_ENTRY_INT19, int19
    ENTRY entries, 2*CORE_ENTRY_INT1A, int1a
    ENTRY entries, 2*CORE_ENTRY_INT05, int05
    ENTRY entries, 2*CORE_ENTRY_DIVIDE_ERROR, divide_error
    ENTRY entries, 2*CORE_ENTRY_INVALID_OPCODE, invalid_opcode
    ENTRY entries, 2*CORE_ENTRY_NO_COPROCESSOR, no_coprocessor
    ENTRY entries, 2*CORE_ENTRY_WAIT_HALT, wait_halt
    ENTRY entries, 2*CORE_ENTRY_RESET, reset
    ENTRY entries, 2*CORE_ENTRY_INT18, int18
    ENTRY entries, 2*CORE_ENTRY_DISKETTE_TABLE, diskette_table
    ENTRY entries, 2*CORE_ENTRY_WAIT_THEN_IRET, wait_then_iret
    ENTRY entries, 2*CORE_ENTRY_IDLE, idle
    ENTRY entries, 2*CORE_ENTRY_SERIAL_DONE, serial_done
    ENTRY entries, 2*CORE_ENTRY_DEFAULT_IRQ_SLAVE, default_irq_slave

default_iret:
    iret

// An interrupt request on a level nobody handles: record the levels in
// service at 0040:006B, mask them and end the interrupt, so the level cannot
// block the ones below it (as the AT BIOS does).
default_irq:
    push %ds
    push %ax
    mov $0x40, %ax
    mov %ax, %ds
    mov $0x0b, %al          // OCW3: read the in-service register
    out %al, $0x20
    in $0x20, %al
    mov %al, 0x6b
    or %al, %al
    jz 1f
    mov %al, %ah
    in $0x21, %al
    or %ah, %al
    out %al, $0x21
    mov $0x20, %al
    out %al, $0x20
1:  mov $0x0a, %al          // reads of port 20h return the IRR again
    out %al, $0x20
    pop %ax
    pop %ds
    iret

// The same for IRQ 8-15: mask the level at the second controller and end
// the interrupt at both (the first has the cascade level 2 in service).
default_irq_slave:
    push %ds
    push %ax
    mov $0x40, %ax
    mov %ax, %ds
    mov $0x0b, %al
    out %al, $0xa0
    in $0xa0, %al
    or %al, %al
    jz 1f
    mov %al, %ah
    in $0xa1, %al
    or %ah, %al
    out %al, $0xa1
    movb $0x04, 0x6b        // seen through the cascade level
    mov $0x20, %al
    out %al, $0xa0
    out %al, $0x20
1:  mov $0x0a, %al
    out %al, $0xa0
    pop %ax
    pop %ds
    iret

// IRQ 0: count the tick at 0040:006C, roll over at midnight (1800B0h ticks)
// setting the flag at 0040:0070, call the user tick interrupt 1Ch, then end
// the interrupt.
int08:
    sti
    push %ds
    push %ax
    mov $0x40, %ax
    mov %ax, %ds
    incw 0x6c
    jnz 1f
    incw 0x6e
1:  cmpw $0x18, 0x6e
    jne 2f
    cmpw $0xb0, 0x6c
    jne 2f
    movw $0, 0x6e
    movw $0, 0x6c
    movb $1, 0x70
2:  int $0x1c
    cli
    mov $0x20, %al
    out %al, $0x20
    pop %ax
    pop %ds
    iret

int11:
    sti
    push %ds
    mov $0x40, %ax
    mov %ax, %ds
    mov 0x10, %ax
    pop %ds
    iret

int12:
    sti
    push %ds
    mov $0x40, %ax
    mov %ax, %ds
    mov 0x13, %ax
    pop %ds
    iret

// Services done by the host.  Each of these leaves a deadline on the stack
// (four words of machine clock); the caller stays inside the BIOS, with
// interrupts enabled, until that time has come.
int13:
    sti
    TRAP TRAP_CORE_DISK
    jmp wait_then_iret

int15:
    sti
    TRAP TRAP_CORE_SYSTEM
    jmp wait_then_iret

wait_then_iret:
    TRAP TRAP_CORE_WAIT_CHECK              // drops the deadline when it has passed, else goes to wait_halt
    iret
wait_halt:
    hlt
    jmp wait_then_iret

// Serial: the host starts the request and leaves a deadline on the stack;
// a request that waits for the line (send, receive) is tried again after
// each short pause until it is done or the time is up.
int14:
    sti
    TRAP TRAP_CORE_SERIAL
2:  TRAP TRAP_CORE_SERIAL_RETRY              // done: drops the deadline and goes to serial_done
    push %cx
    mov $64, %cx
1:  loop 1b
    pop %cx
    jmp 2b
serial_done:
    iret

int17:
    sti
    TRAP TRAP_CORE_PRINTER
    iret

int1a:
    sti
    TRAP TRAP_CORE_TIME_OF_DAY
    iret

int19:
    TRAP TRAP_CORE_BOOTSTRAP
    iret

int18:
    TRAP TRAP_CORE_BOOT_FAILURE
    iret

// Print screen: with no printer the status byte at 0050:0000 says error.
int05:
    sti
    push %ds
    push %ax
    mov $0x50, %ax
    mov %ax, %ds
    movb $0xff, 0
    pop %ax
    pop %ds
    iret

divide_error:
    TRAP TRAP_CORE_DIVIDE_ERROR
    iret
invalid_opcode:
    TRAP TRAP_CORE_INVALID_OPCODE
    iret
no_coprocessor:
    TRAP TRAP_CORE_NO_COPROCESSOR
    iret

idle:
    sti
    hlt
    jmp idle

reset:
    TRAP TRAP_CORE_RESET
    hlt
    jmp reset

// Vector 1Eh: the parameters of a 1.44 MB diskette drive.
diskette_table:
    .byte 0xdf, 0x02, 0x25, 0x02, 0x12, 0x1b, 0xff, 0x6c, 0xf6, 0x0f, 0x08
