// Writes each case of CASES.DAT to standard output on a fresh screen and
// keeps what the screen then shows in SCREENS.DAT, so that two PCs can be
// compared cell by cell.
//
// CASES.DAT: records of a length word and that many bytes.
// SCREENS.DAT: for each case 4035 bytes: the 80 x 25 cells of page 0
// (character, attribute), the cursor (int 10h 03h's DX: column, row), the
// number of characters the console then had waiting for a read (up to 32)
// and those characters (read with function 06h).
    .code16
    .text
    .globl _start

#define SHOT_SIZE 4035
#define KEYS_MOST 32

_start:
    movw $0x3D00, %ax
    movw $cases_name, %dx
    int $0x21
    jc fail
    movw %ax, in_handle
    movw $0x3C00, %ax
    xorw %cx, %cx
    movw $screens_name, %dx
    int $0x21
    jc fail
    movw %ax, out_handle

next_case:
    movw $0x3F00, %ax
    movw in_handle, %bx
    movw $2, %cx
    movw $length, %dx
    int $0x21
    jc fail
    cmpw $2, %ax
    jne done
    movw $0x3F00, %ax
    movw in_handle, %bx
    movw length, %cx
    movw $buffer, %dx
    int $0x21
    jc fail
    cmpw length, %ax
    jne fail

    // A fresh screen, nothing waiting to be read.
    movw $0x0003, %ax
    int $0x10
1:  movw $0x06FF, %ax
    movw $0x00FF, %dx
    int $0x21
    jnz 1b

    movw $0x4000, %ax
    movw $1, %bx
    movw length, %cx
    movw $buffer, %dx
    int $0x21

    // The screen, the cursor, and what the console has to be read.
    cld
    movw $shot, %di
    pushw %ds
    movw $0xB800, %ax
    movw %ax, %ds
    xorw %si, %si
    movw $2000, %cx
    rep movsw
    popw %ds
    movw $0x0300, %ax
    xorw %bx, %bx
    int $0x10
    movw %dx, (%di)
    addw $2, %di
    movw %di, %si                       // the count
    movb $0, (%di)
    incw %di
2:  movw $0x0600, %ax
    movw $0x00FF, %dx
    int $0x21
    jz 3f
    cmpb $KEYS_MOST, (%si)
    jae 2b
    incb (%si)
    stosb
    jmp 2b
3:  movw $0x4000, %ax
    movw out_handle, %bx
    movw $SHOT_SIZE, %cx
    movw $shot, %dx
    int $0x21
    jc fail
    jmp next_case

done:
    movw $0x3E00, %ax
    movw out_handle, %bx
    int $0x21
    movw $0x4C00, %ax
    int $0x21
fail:
    movw $0x4C01, %ax
    int $0x21

cases_name: .asciz "CASES.DAT"
screens_name: .asciz "SCREENS.DAT"
in_handle: .word 0
out_handle: .word 0
length: .word 0
    .balign 16
// Past the image: the screen copy, then the case.
shot = .
buffer = shot + SHOT_SIZE + KEYS_MOST + 13
