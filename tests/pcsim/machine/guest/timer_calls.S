// DOS called from interrupt handlers, as resident programs do: the main
// code reads a key with 08h, and while DOS waits for it, each int 28h
// calls 2Ch and 30h; then the main code waits 60 ticks with HLT, and the
// timer tick's int 1Ch calls 30h, then 3Dh, 41h and 4Eh on a file that is
// not there, on each of the first 8 ticks that find InDOS 0.  Every
// call's result is checked (the version of the main code's own 30h; the
// file calls failing with file not found).  The end is "calls 8 in 60
// ticks, idle N" with N the int 28h rounds, or "FAIL" and exit code 1.
    .code16
_start:
    movb $0x30, %ah
    int $0x21
    movb %al, version
    movb $0x34, %ah             // InDOS at ES:BX
    int $0x21
    movw %bx, indos
    movw %es, indos + 2
    movw $0x351C, %ax
    int $0x21
    movw %bx, old_1c
    movw %es, old_1c + 2
    movw $0x3528, %ax
    int $0x21
    movw %bx, old_28
    movw %es, old_28 + 2
    movw $0x251C, %ax
    movw $on_tick, %dx
    int $0x21
    movw $0x2528, %ax
    movw $on_idle, %dx
    int $0x21

    // A key, and then 60 ticks of HLT by the BIOS tick count.
    movw $0x0800, %ax
    int $0x21
    movb $1, waited
    sti
    pushw %ds
    movw $0x40, %ax
    movw %ax, %ds
    movw 0x6C, %cx
    addw $60, %cx
1:  hlt
    cmpw 0x6C, %cx
    jne 1b
    popw %ds

    // The vectors back.
    pushw %ds
    movw $0x251C, %ax
    ldsw old_1c, %dx
    int $0x21
    popw %ds
    pushw %ds
    movw $0x2528, %ax
    ldsw old_28, %dx
    int $0x21
    popw %ds
    cmpb $0, failed
    jne fail
    cmpw $0, idle_rounds
    je fail
    movw $calls, %dx
    movb $0x09, %ah
    int $0x21
    movb tick_rounds, %al
    addb $'0', %al
    movb %al, %dl
    movb $0x02, %ah
    int $0x21
    movw $in_ticks, %dx
    movb $0x09, %ah
    int $0x21
    movw idle_rounds, %ax
    call decimal
    movw $newline, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C00, %ax
    int $0x21
fail:
    movw $failure, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21

// AX in decimal through 02h.
decimal:
    xorw %dx, %dx
    movw $10, %cx
    divw %cx
    pushw %dx
    testw %ax, %ax
    jz 1f
    call decimal
1:  popw %dx
    addb $'0', %dl
    movb $0x02, %ah
    int $0x21
    ret

on_tick:
    pushf
    lcall *%cs:old_1c
    cmpb $0, %cs:busy
    jne 1f
    cmpb $0, %cs:waited
    je 1f
    cmpb $8, %cs:tick_rounds
    jae 1f
    pushw %ds
    pushw %bx
    ldsw %cs:indos, %bx
    cmpb $0, (%bx)
    popw %bx
    popw %ds
    jne 1f
    movb $1, %cs:busy
    pushw %ax
    pushw %dx
    pushw %ds
    pushw %cs
    popw %ds
    sti
    movb $0x30, %ah
    int $0x21
    cmpb version, %al
    je 2f
    movb $1, failed
2:  movw $0x3D00, %ax         // open, delete, find first: no such file
    call missing_file
    movb $0x41, %ah
    call missing_file
    movb $0x4E, %ah
    xorw %cx, %cx
    call missing_file
    incb tick_rounds
    popw %ds
    popw %dx
    popw %ax
    movb $0, %cs:busy
1:  iret

on_idle:
    pushf
    lcall *%cs:old_28
    cmpb $0, %cs:busy
    jne 1f
    movb $1, %cs:busy
    pushw %ax
    pushw %cx
    pushw %dx
    pushw %ds
    pushw %cs
    popw %ds
    movb $0x2C, %ah
    int $0x21
    cmpb $24, %ch
    jb 2f
    movb $1, failed
2:  movb $0x30, %ah
    int $0x21
    cmpb version, %al
    je 3f
    movb $1, failed
3:  incw idle_rounds
    popw %ds
    popw %dx
    popw %cx
    popw %ax
    movb $0, %cs:busy
1:  iret

// The call in AX on the missing file fails with 2 (file not found), or 12h
// (no more files) for 4Eh.
missing_file:
    movw $missing, %dx
    int $0x21
    jnc 1f
    cmpw $2, %ax
    je 2f
    cmpw $0x12, %ax
    je 2f
1:  movb $1, failed
2:  ret

old_1c:      .long 0
old_28:      .long 0
indos:       .long 0
idle_rounds: .word 0
tick_rounds: .byte 0
version:     .byte 0
busy:        .byte 0
waited:      .byte 0
failed:      .byte 0
missing:     .asciz "MISSING.TXT"
calls:       .ascii "calls $"
in_ticks:    .ascii " in 60 ticks, idle $"
newline:     .ascii "\r\n$"
failure:     .ascii "FAIL\r\n$"
