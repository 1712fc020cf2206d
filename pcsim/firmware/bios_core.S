// The core of the BIOS ROM (segment F000h, offset 0000h): the timer tick,
// the equipment and memory services, the default handlers, and the entry
// points of the services whose work is done by the host through traps
// (disk, serial, system, printer, time of day, bootstrap).
//
// The image starts with a table of 16-bit entry offsets; the machine's
// power-on code reads it (pcsim/bios/core_bios.cpp keeps the same order).
#include "pcsim/firmware/firmware.inc"

    .text
entries:
    .word default_iret      // 0
    .word default_irq       // 1  unexpected hardware interrupt
    .word int08             // 2  timer tick (IRQ 0)
    .word int11             // 3  equipment
    .word int12             // 4  memory size
    .word int13             // 5  disk
    .word int14             // 6  serial
    .word int15             // 7  system services
    .word int17             // 8  printer
    .word int19             // 9  bootstrap
    .word int1a             // 10 time of day
    .word int05             // 11 print screen
    .word divide_error      // 12 exception 0
    .word invalid_opcode    // 13 exception 6
    .word no_coprocessor    // 14 exception 7
    .word wait_halt         // 15 the idle loop of a service that takes time
    .word reset             // 16 target of the reset vector
    .word int18             // 17 boot failure
    .word diskette_table    // 18 diskette parameters (vector 1Eh)
    .word wait_then_iret    // 19
    .word idle              // 20 where the processor waits when nothing is loaded
    .word serial_done       // 21 end of a serial request
    .word default_irq_slave // 22 unexpected interrupt on the second controller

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
    TRAP 0x113
    jmp wait_then_iret

int15:
    sti
    TRAP 0x115
    jmp wait_then_iret

wait_then_iret:
    TRAP 0x1f0              // drops the deadline when it has passed, else goes to wait_halt
    iret
wait_halt:
    hlt
    jmp wait_then_iret

// Serial: the host starts the request and leaves a deadline on the stack;
// a request that waits for the line (send, receive) is tried again after
// each short pause until it is done or the time is up.
int14:
    sti
    TRAP 0x114
2:  TRAP 0x1f2              // done: drops the deadline and goes to serial_done
    push %cx
    mov $64, %cx
1:  loop 1b
    pop %cx
    jmp 2b
serial_done:
    iret

int17:
    sti
    TRAP 0x117
    iret

int1a:
    sti
    TRAP 0x11a
    iret

int19:
    TRAP 0x119
    iret

int18:
    TRAP 0x118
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
    TRAP 0x180
    iret
invalid_opcode:
    TRAP 0x186
    iret
no_coprocessor:
    TRAP 0x187
    iret

idle:
    sti
    hlt
    jmp idle

reset:
    TRAP 0x1f1
    hlt
    jmp reset

// Vector 1Eh: the parameters of a 1.44 MB diskette drive.
diskette_table:
    .byte 0xdf, 0x02, 0x25, 0x02, 0x12, 0x1b, 0xff, 0x6c, 0xf6, 0x0f, 0x08
