// A long run of DOS calls, as an editor or a compiler makes them: rounds
// of ten calls -- a character out (02h), input without waiting
// (06h, no key), the input status (0Bh), a vector read, set and read back
// (35h, 25h, 35h), the time (2Ch), and on a file of its own a byte
// written (40h), the position told (42h) and the byte read back (42h,
// 3Fh).  After every call the registers DOS must leave alone, SP among
// them, are what they were and its results are right; the first that is
// not ends the program with "FAIL" and the round and function, exit code 1.
// The end is "mix: N rounds" in hexadecimal.  Characters out go 'A' to 'Z'
// round and round, one a round.  The number of rounds is the double word
// after the first jump (100,000 as built), for a test to set.
    .code16
#define VECTOR 0x66
_start:
    jmp begin
rounds: .long 100000
begin:
    movw %cs, segment
    movw $create, %dx
    xorw %cx, %cx
    movb $0x3C, %ah
    int $0x21
    jc fail_create
    movw %ax, handle
    movw $0x5A5A, %si
    movw $0xA5A5, %di
    movw $0x1234, %bp
    movw %sp, saved_sp
round:
    // 02h: AL comes back with the character.
    movb $0x02, call_function
    movb letter, %dl
    movw $0x0201, %ax
    movw $0x1111, %bx
    movw $0x2222, %cx
    int $0x21
    call check_kept
    cmpb letter, %al
    jne fail
    cmpw $0x1111, %bx
    jne fail
    cmpw $0x2222, %cx
    jne fail
    cmpb letter, %dl
    jne fail
    incb letter
    cmpb $'Z' + 1, letter
    jne 1f
    movb $'A', letter
1:
    // 06h with DL = FFh and no key: ZF set, AL 0.
    movb $0x06, call_function
    movw $0x06FF, %ax
    movw $0x00FF, %dx
    int $0x21
    jnz fail
    call check_kept
    cmpb $0, %al
    jne fail
    cmpw $0x00FF, %dx
    jne fail

    // 0Bh: no key waiting, AL 0.
    movb $0x0B, call_function
    movw $0x0BFF, %ax
    int $0x21
    call check_kept
    cmpb $0, %al
    jne fail

    // 25h sets the vector to (round, round ^ FFFFh); 35h gives it back.
    movb $0x25, call_function
    movw count, %dx
    movw %dx, %bx
    notw %bx
    pushw %ds
    movw %bx, %ds
    movw $0x2500 + VECTOR, %ax
    int $0x21
    popw %ds
    call check_kept
    movb $0x35, call_function
    movw $0x3500 + VECTOR, %ax
    int $0x21
    movw %es, %cx
    pushw %ds
    popw %es
    call check_kept
    cmpw count, %bx
    jne fail
    notw %cx
    cmpw count, %cx
    jne fail

    // 2Ch: hours, minutes, seconds and hundredths in range.
    movb $0x2C, call_function
    movb $0x2C, %ah
    int $0x21
    call check_kept
    cmpb $24, %ch
    jae fail
    cmpb $60, %cl
    jae fail
    cmpb $60, %dh
    jae fail
    cmpb $100, %dl
    jae fail

    // 40h: one byte, the low byte of the round, written; AX 1, CF clear.
    movb $0x40, call_function
    movb count, %al
    movb %al, byte_out
    movw handle, %bx
    movw $1, %cx
    movw $byte_out, %dx
    movb $0x40, %ah
    int $0x21
    jc fail
    call check_kept
    cmpw $1, %ax
    jne fail
    cmpw handle, %bx
    jne fail

    // 42h from the current position by 0: DX:AX is the round plus one.
    movb $0x42, call_function
    movw $0x4201, %ax
    xorw %cx, %cx
    xorw %dx, %dx
    int $0x21
    jc fail
    call check_kept
    movw count, %cx
    addw $1, %cx
    movw count + 2, %bx
    adcw $0, %bx
    cmpw %cx, %ax
    jne fail
    cmpw %bx, %dx
    jne fail

    // 42h back by one and 3Fh: the byte just written.
    movw handle, %bx
    movw $0x4201, %ax
    movw $0xFFFF, %cx
    movw $0xFFFF, %dx
    int $0x21
    jc fail
    call check_kept
    movb $0x3F, call_function
    movb $0, byte_in
    movw handle, %bx
    movw $1, %cx
    movw $byte_in, %dx
    movb $0x3F, %ah
    int $0x21
    jc fail
    call check_kept
    cmpw $1, %ax
    jne fail
    movb byte_out, %al
    cmpb byte_in, %al
    jne fail

    addw $1, count
    adcw $0, count + 2
    movw count, %ax
    cmpw rounds, %ax
    jne round
    movw count + 2, %ax
    cmpw rounds + 2, %ax
    jne round

    movw handle, %bx
    movb $0x3E, %ah
    int $0x21
    movw $done, %dx
    movb $0x09, %ah
    int $0x21
    call count_hex
    movw $done_rounds, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C00, %ax
    int $0x21

// SI, DI, BP, SP, DS and ES as they were before the call; every register
// and the flags kept.
check_kept:
    pushw %ax
    pushw %bx
    pushf
    cmpw $0x5A5A, %si
    jne fail
    cmpw $0xA5A5, %di
    jne fail
    cmpw $0x1234, %bp
    jne fail
    movw %ds, %ax
    cmpw %cs:segment, %ax
    jne fail
    movw %es, %ax
    cmpw %cs:segment, %ax
    jne fail
    movw %sp, %bx
    addw $8, %bx                // the flags, BX, AX and the return address
    cmpw %cs:saved_sp, %bx
    jne fail
    popf
    popw %bx
    popw %ax
    ret
fail:
    pushw %cs
    popw %ds
    movw $failed, %dx
    movb $0x09, %ah
    int $0x21
    movb call_function, %al
    call hex
    movw $in_round, %dx
    movb $0x09, %ah
    int $0x21
    call count_hex
    movw $newline, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
fail_create:
    movb $0x3C, call_function
    jmp fail

// The count of rounds in six hexadecimal digits.
count_hex:
    movb count + 2, %al
    call hex
    movb count + 1, %al
    call hex
    movb count, %al
    jmp hex

// AL in two hexadecimal digits through 02h.
hex:
    pushw %ax
    shrb $4, %al
    call digit
    popw %ax
digit:
    andb $0x0F, %al
    addb $'0', %al
    cmpb $'9', %al
    jbe 1f
    addb $'A' - '0' - 10, %al
1:  movb %al, %dl
    movb $0x02, %ah
    int $0x21
    ret

segment:       .word 0
saved_sp:      .word 0
handle:        .word 0
count:         .long 0
call_function: .byte 0
letter:        .byte 'A'
byte_out:      .byte 0
byte_in:       .byte 0
create:        .asciz "MIX.DAT"
failed:        .ascii "\r\nFAIL function $"
in_round:      .ascii "h in round $"
newline:       .ascii "h\r\n$"
done:          .ascii "\r\nmix: $"
done_rounds:   .ascii "h rounds\r\n$"
