// A megabyte out, as a file copy of small writes makes it: 64 KB through
// 02h, lines of 62 letters 'A' to 'Z' round and round with CR LF, and
// 960 KB through 40h into BIG.DAT in writes of 1 to 509 bytes, which are
// then read back with 3Fh in reads of other sizes and compared.  Byte P
// of the file is (P mod 251) xor (P div 251).  The end is "file: 960 KB
// back"; a write or read that fails, falls short or reads back wrong ends
// the program with "FAIL" and a letter for the step, exit code 1.
    .code16
#define FILE_SIZE (960 * 1024)
_start:
    // 02h: 1024 lines of 64.
    xorw %cx, %cx               // characters so far
    xorb %bl, %bl               // the letter, 0-25
1:  movb %cl, %al
    andb $63, %al
    movb $'\r', %dl
    cmpb $62, %al
    je 2f
    movb $'\n', %dl
    cmpb $63, %al
    je 2f
    movb %bl, %dl
    addb $'A', %dl
    incb %bl
    cmpb $26, %bl
    jne 2f
    xorb %bl, %bl
2:  movb $0x02, %ah
    int $0x21
    incw %cx
    jnz 1b

    // 40h: the file in writes of 1, 38, 75 ... bytes (37 more each time,
    // modulo 509, plus one).
    movb $'C', step
    movw $name, %dx
    xorw %cx, %cx
    movb $0x3C, %ah
    int $0x21
    jc fail
    movw %ax, handle
    call restart
    movw $1, size
write_more:
    movw size, %cx
    call left_cap
    jcxz written
    movw %cx, chunk
    call generate
    movb $'W', step
    movw handle, %bx
    movw chunk, %cx
    movw $buffer, %dx
    movb $0x40, %ah
    int $0x21
    jc fail
    cmpw chunk, %ax
    jne fail
    call advance
    movw size, %ax
    addw $37, %ax
    cmpw $509, %ax
    jbe 1f
    subw $509, %ax
1:  movw %ax, size
    jmp write_more
written:
    // Back to the start, and reads of 509, 472 ... bytes (37 fewer each
    // time, modulo 509).
    movb $'S', step
    movw handle, %bx
    movw $0x4200, %ax
    xorw %cx, %cx
    xorw %dx, %dx
    int $0x21
    jc fail
    call restart
    movw $509, size
read_more:
    movw size, %cx
    call left_cap
    jcxz read_all
    movw %cx, chunk
    movb $'R', step
    movw handle, %bx
    movw $buffer, %dx
    movb $0x3F, %ah
    int $0x21
    jc fail
    cmpw chunk, %ax
    jne fail
    // Each byte against the pattern.
    movb $'D', step
    movw $buffer, %si
    movw chunk, %cx
3:  call next_byte
    cmpb (%si), %al
    jne fail
    incw %si
    loop 3b
    call advance
    movw size, %ax
    subw $37, %ax
    ja 1f
    addw $509, %ax
1:  movw %ax, size
    jmp read_more
read_all:
    // The file ends there.
    movb $'E', step
    movw handle, %bx
    movw $buffer, %dx
    movw $1, %cx
    movb $0x3F, %ah
    int $0x21
    jc fail
    testw %ax, %ax
    jnz fail
    movb $0x3E, %ah
    int $0x21
    movw $done, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C00, %ax
    int $0x21

fail:
    movw $failed, %dx
    movb $0x09, %ah
    int $0x21
    movb step, %dl
    movb $0x02, %ah
    int $0x21
    movw $newline, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21

// CX made no more than what is left of the file (its 32-bit count in
// left).
left_cap:
    cmpw $0, left + 2
    jne 1f
    cmpw left, %cx
    jbe 1f
    movw left, %cx
1:  ret

// The generator back at byte 0, the whole file left.
restart:
    movb $0, modulo
    movb $0, quotient
    movw $FILE_SIZE & 0xFFFF, left
    movw $FILE_SIZE >> 16, left + 2
    ret

// AL = the next byte of the pattern.
next_byte:
    movb modulo, %al
    xorb quotient, %al
    incb modulo
    cmpb $251, modulo
    jne 1f
    movb $0, modulo
    incb quotient
1:  ret

// The buffer filled with the next `chunk` bytes of the pattern.
generate:
    movw $buffer, %di
    movw chunk, %cx
    pushw %ds
    popw %es
    cld
1:  call next_byte
    stosb
    loop 1b
    ret

// `chunk` fewer bytes left.
advance:
    movw chunk, %ax
    subw %ax, left
    sbbw $0, left + 2
    ret

handle:   .word 0
size:     .word 0
chunk:    .word 0
left:     .long 0
modulo:   .byte 0
quotient: .byte 0
step:     .byte 0
name:     .asciz "BIG.DAT"
failed:   .ascii "\r\nFAIL at step $"
newline:  .ascii "\r\n$"
done:     .ascii "file: 960 KB back\r\n$"

// The buffer on a page of its own, away from the code.
    .balign 4096
buffer:
