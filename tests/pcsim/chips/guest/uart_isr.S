// The interrupt handler of the loopback test: counts its entries, keeps the
// IIR it read (which clears a THR empty interrupt) and ends the interrupt.
    .code16
    .text
    .globl uart_isr, uart_isr_count, uart_isr_iir, uart_isr_base
uart_isr:
    push %ax
    push %dx
    mov %cs:uart_isr_base, %dx
    add $2, %dx
    in %dx, %al
    mov %al, %cs:uart_isr_iir
    incw %cs:uart_isr_count
    mov $0x20, %al
    out %al, $0x20
    pop %dx
    pop %ax
    iret

    .data
uart_isr_count: .word 0
uart_isr_base:  .word 0
uart_isr_iir:   .byte 0
    .section .note.GNU-stack,"",@progbits
