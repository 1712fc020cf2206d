# MONTIMER.COM's int 1Ch handler (monitor_timer_test.cpp): one DOS call at
# timer time when armed, then on to the previous owner.

    .code16
    .section .text.TimerCallHandler,"ax",@progbits
    .globl  TimerCallHandler
TimerCallHandler:
    cmpb    $0, %cs:TimerCallArmed
    je      1f
    push    %ax
    push    %bx
    push    %dx
    push    %ds
    push    %es
    mov     %cs, %ax
    mov     %ax, %ds
    mov     %ax, %es
    mov     TimerCall+0, %ax
    mov     TimerCall+2, %bx
    mov     TimerCall+4, %dx
    int     $0x21
    mov     %ax, TimerCall+0
    movw    $0, TimerCall+6
    adcw    $0, TimerCall+6
    movb    $0, TimerCallArmed
    pop     %es
    pop     %ds
    pop     %dx
    pop     %bx
    pop     %ax
1:  ljmp    *%cs:TimerPrevious

    .section .data.TimerCall,"aw",@progbits
    .globl  TimerCall
    .globl  TimerCallArmed
    .globl  TimerPrevious
TimerCall:      .word 0, 0, 0, 0
TimerCallArmed: .byte 0
    .balign 2
TimerPrevious:  .word 0, 0

    .section .note.GNU-stack,"",@progbits
