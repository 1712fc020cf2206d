# Helpers of the monitor's start test: starting a program with EXEC, a spy
# on interrupt 21h standing behind the monitor, and a timer handler that
# makes a DOS call of its own while the monitor's routine pauses.
    .code16

# uint16_t ExecProgram(const char* name, ExecBlock* block), cdecl: 0, or
# the DOS error code.  EXEC keeps no register but CS:IP, so the stack is
# kept here in the code segment.
    .section .text.ExecProgram,"ax",@progbits
    .globl  ExecProgram
ExecProgram:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs
    movl    28(%esp), %edx
    movl    32(%esp), %ebx
    mov     %sp, %cs:exec_sp
    mov     %ss, %cs:exec_ss
    mov     $0x4B00, %ax
    int     $0x21
    cli
    mov     %cs:exec_ss, %ss
    movzwl  %cs:exec_sp, %esp
    sti
    jc      1f
    xor     %ax, %ax
1:  movzwl  %ax, %eax
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    cld
    retl

# The spy: for each call while SpyOn is set it notes AH and, as row 1
# shows at that moment, the characters of columns 1, 10 and 11 and the
# attribute of column 1 (SpyEntry, 4 bytes); then DOS gets the call.
    .section .text.Spy21,"ax",@progbits
    .globl  Spy21
Spy21:
    cmpb    $0, %cs:SpyOn
    je      2f
    push    %ax
    push    %bx
    push    %ds
    mov     %cs:SpyCount, %bx
    cmp     $64, %bx
    jae     1f
    shl     $2, %bx
    mov     %ah, %cs:SpyLog(%bx)
    mov     $0xB800, %ax
    mov     %ax, %ds
    mov     0, %al
    mov     %al, %cs:SpyLog+1(%bx)
    mov     18, %al
    mov     %al, %cs:SpyLog+2(%bx)
    mov     20, %al
    mov     %al, %cs:SpyLog+3(%bx)
    incw    %cs:SpyCount
1:  pop     %ds
    pop     %bx
    pop     %ax
2:  ljmp    *%cs:SpyPrevious

# The timer handler: once armed, on the first tick at which row 1 shows
# "Service: 3D" (the monitor describing an open and pausing), it calls DOS
# function 30h itself.
    .section .text.Tick08,"ax",@progbits
    .globl  Tick08
Tick08:
    pushf
    lcall   *%cs:TickPrevious
    cmpb    $0, %cs:TickArmed
    je      1f
    push    %ax
    push    %ds
    mov     $0xB800, %ax
    mov     %ax, %ds
    cmpb    $'S', 0
    jne     2f
    cmpb    $'3', 18
    jne     2f
    cmpb    $'D', 20
    jne     2f
    movb    $0, %cs:TickArmed
    pusha
    push    %es
    mov     $0x3000, %ax
    int     $0x21
    mov     %al, %cs:TickDosMajor
    pop     %es
    popa
2:  pop     %ds
    pop     %ax
1:  iret

    .section .bss.exec_stack,"aw",@nobits
    .p2align 1
exec_sp: .skip 2
exec_ss: .skip 2

    .section .note.GNU-stack,"",@progbits
