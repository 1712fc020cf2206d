# The pop-up scheduler's interrupt handlers, the foreground switch and
# PopUpReturn (popup.h describes what each does).
#
# The handlers run on whatever stack the interrupted program had and reach
# their state through CS only: PopUpCodeState, the hook table
# (KernelCodeState, previous owner of entry i at +4*i) and the run-time words
# of the program, which in a .COM share the code segment.  Passing an
# interrupt on is always: interrupts off, a far jump to the previous owner,
# which returns straight to the interrupted program.  Calling the previous
# owner is PUSHF, interrupts off, a far call: it returns here as from INT.

#include "runtime/core/error_numbers.h"
#include "runtime/core/runtime_layout.h"
#include "runtime/resident/hook_table_layout.h"
#include "runtime/resident/popup_layout.h"

    .code16

    # Hook table entries (KernelCodeState+4*entry).
    .set    PREV08, KernelCodeState+4*HOOK_ENTRY_08
    .set    PREV09, KernelCodeState+4*HOOK_ENTRY_09
    .set    PREV10, KernelCodeState+4*HOOK_ENTRY_10
    .set    PREV13, KernelCodeState+4*HOOK_ENTRY_13
    .set    PREV14, KernelCodeState+4*HOOK_ENTRY_14
    .set    PREV16, KernelCodeState+4*HOOK_ENTRY_16
    .set    PREV17, KernelCodeState+4*HOOK_ENTRY_17
    .set    PREV21, KernelCodeState+4*HOOK_ENTRY_21
    .set    PREV25, KernelCodeState+4*HOOK_ENTRY_25
    .set    PREV26, KernelCodeState+4*HOOK_ENTRY_26
    .set    PREV28, KernelCodeState+4*HOOK_ENTRY_28

# PopUpStackFree: ZF set when the program's stack can be had for a pop-up:
# no hooked routine of the program holds it, or the interrupt came on it.
# Flags changed; every register kept.
    .section .text.PopUpStackFree,"ax",@progbits
PopUpStackFree:
    cmpw    $0, %cs:RoutineStackMarker
    je      1f
    push    %ax
    mov     %ss, %ax
    cmp     %cs:CodeSegmentLink, %ax
    pop     %ax
1:  ret

# PopUpDosFree: ZF set when DOS is idle (InDOS 0) or inside one of its
# character functions, and not inside a critical error: DOS lowers InDOS
# while its critical-error handler runs, and a handler that asks the user
# with a character function must not find a pop-up on top of it.  Flags
# changed; every register kept.
    .section .text.PopUpDosFree,"ax",@progbits
PopUpDosFree:
    push    %ds
    push    %bx
    lds     %cs:PopUpCodeState+POPUP_CRITICAL, %bx
    cmpb    $0, (%bx)
    jne     1f                      # inside a critical error
    lds     %cs:PopUpCodeState+POPUP_INDOS, %bx
    cmpb    $0, (%bx)
    je      1f                      # idle
    cmpb    $0xFF, %cs:PopUpCodeState+POPUP_CHAR_IO  # the flag is 0 or FFh
1:  pop     %bx
    pop     %ds
    ret

# ---------------------------------------------------------------------------
# 08h: the timer tick.
    .section .text.PopUpTimer,"ax",@progbits
    .globl  PopUpTimer
    .globl  PopUpTimerResume
PopUpTimer:
    sti
    cmpw    $0, %cs:PopUpCodeState+POPUP_COUNTDOWN
    je      .Ltimer_pass
    cmpb    $0, %cs:PopUpCodeState+POPUP_IN_POPUP
    je      .Ltimer_ready
    # Up already: a hot key pressed meanwhile is dropped; a request of the
    # program stays for after this pop-up.
    cmpw    $0, %cs:PopUpCodeState+POPUP_REQUEST_FLAG
    jne     .Ltimer_pass
    movw    $0, %cs:PopUpCodeState+POPUP_COUNTDOWN
    jmp     .Ltimer_pass
.Ltimer_ready:
    # A BIOS service in progress: wait, without counting the tick.
    cmpb    $0, %cs:PopUpCodeState+POPUP_BUSY
    jne     .Ltimer_pass
    call    PopUpStackFree
    jne     .Ltimer_pass
    call    PopUpDosFree
    je      .Ltimer_start
    # DOS is busy with something else: the request has one tick less.
    decw    %cs:PopUpCodeState+POPUP_COUNTDOWN
.Ltimer_pass:
    cli
    ljmp    *%cs:PREV08
.Ltimer_start:
    movw    $0, %cs:PopUpCodeState+POPUP_COUNTDOWN
    pushf
    cli
    lcall   *%cs:PREV08             # the BIOS counts the tick and ends the interrupt
    call    ForegroundSwitch
PopUpTimerResume:
    iret

# ---------------------------------------------------------------------------
# 28h: DOS's idle call.
    .section .text.PopUpIdle,"ax",@progbits
    .globl  PopUpIdle
    .globl  PopUpIdleResume
PopUpIdle:
    sti
    cmpw    $0, %cs:PopUpCodeState+POPUP_COUNTDOWN
    je      .Lidle_pass
    cmpb    $0, %cs:PopUpCodeState+POPUP_IN_POPUP
    jne     .Lidle_pass
    call    PopUpStackFree
    jne     .Lidle_pass
    # DOS's own idle call says that DOS may be used.  The keyboard wrapper's
    # says only that a program waits for a key: DOS and the BIOS are asked
    # as on a tick.
    cmpb    $0, %cs:PopUpCodeState+POPUP_IDLE_CALLS
    je      .Lidle_start
    cmpb    $0, %cs:PopUpCodeState+POPUP_BUSY
    jne     .Lidle_pass
    call    PopUpDosFree
    je      .Lidle_start
.Lidle_pass:
    cli
    ljmp    *%cs:PREV28
.Lidle_start:
    movw    $0, %cs:PopUpCodeState+POPUP_COUNTDOWN
    pushf
    cli
    lcall   *%cs:PREV28
    call    ForegroundSwitch
PopUpIdleResume:
    iret

# ---------------------------------------------------------------------------
# 09h: the hot key.
    .section .text.PopUpKeyboard,"ax",@progbits
    .globl  PopUpKeyboard
PopUpKeyboard:
    cmpb    $0, %cs:PopUpCodeState+POPUP_SHIFT_PENDING
    je      1f
    call    PopUpHeldShift          # before the BIOS or the hot-key test reads the state
    # Interrupts stay off, as the interrupt left them: the test is a few
    # instructions, and a key that is not the hot key goes on to the
    # previous owner without turning them on and off again.
1:  push    %ax
    in      $0x60, %al
    cmpb    %cs:PopUpCodeState+POPUP_HOT_SCAN, %al
    jne     .Lkeyboard_pass
    mov     $0x02, %ah              # the shift state
    int     $0x16
    and     $0x0F, %al
    cmpb    %cs:PopUpCodeState+POPUP_HOT_SHIFT, %al
    jne     .Lkeyboard_pass
    call    KeyboardAcknowledge
    cli
    movw    $POPUP_HOT_KEY_COUNTDOWN, %cs:PopUpCodeState+POPUP_COUNTDOWN
    movw    $0, %cs:PopUpCodeState+POPUP_REQUEST_FLAG
    pop     %ax
    iret
.Lkeyboard_pass:
    pop     %ax
    ljmp    *%cs:PREV09

# PopUpHeldShift: after a pop-up, at the first keyboard interrupt, the
# shift keys really held (PopUpState.held_shift) back into the BIOS data
# area over the ones the interrupted program was shown.  Interrupts off;
# flags changed, every register kept.
PopUpHeldShift:
    push    %ds
    push    %si
    mov     $0x40, %si
    mov     %si, %ds
    mov     $PopUpCodeState+POPUP_HELD_SHIFT, %si
    call    PopUpPutShift
    movb    $0, %cs:PopUpCodeState+POPUP_SHIFT_PENDING
    pop     %si
    pop     %ds
    ret

# PopUpNoteShiftState: at the switch, before the routine (a call from C++):
# the shift keys as the interrupted program last saw them, into
# PopUpState.shown_shift.  When it is still shown those of the last pop-up
# (a pop-up it asked for, soon after), they stay what it saw, and the
# routine and the return see the keys really held.  Every register kept.
    .globl  PopUpNoteShiftState
PopUpNoteShiftState:
    pushf
    cli
    cmpb    $0, %cs:PopUpCodeState+POPUP_SHIFT_PENDING
    je      1f
    call    PopUpHeldShift
    jmp     2f
1:  push    %ds
    push    %si
    mov     $0x40, %si
    mov     %si, %ds
    mov     $PopUpCodeState+POPUP_SHOWN_SHIFT, %si
    call    PopUpTakeShift
    pop     %si
    pop     %ds
2:  popf
    retl

# PopUpRestoreShiftState: called by PopUpReturn (DS = ES = CS, direction
# up), interrupts on.  Once the hot key's shift keys are up (the Alt of
# Alt-X, say), the keys the program saw stand in the BIOS data area again
# until the next keyboard interrupt (PopUpKeyboard); nothing changes when
# they are those really held.  AX, CX, SI, DI and the flags changed.
PopUpRestoreShiftState:
    push    %ds
    mov     $0x40, %ax
    mov     %ax, %ds
1:  movb    0x17, %al
    testb   %cs:PopUpCodeState+POPUP_HOT_SHIFT, %al
    jnz     1b
    cli
    mov     $PopUpCodeState+POPUP_HELD_SHIFT, %si
    call    PopUpTakeShift
    mov     $PopUpCodeState+POPUP_SHOWN_SHIFT, %di
    mov     $3, %cx
    repe cmpsb %es:(%di), %cs:(%si)
    je      2f
    mov     $PopUpCodeState+POPUP_SHOWN_SHIFT, %si
    call    PopUpPutShift
    movb    $POPUP_SHIFT_SHOWN, %cs:PopUpCodeState+POPUP_SHIFT_PENDING
2:  sti
    pop     %ds
    retl

# PopUpTakeShift: the bits that say which shift keys are held, from the BIOS
# data area (DS = 0040h) into the three bytes at CS:SI: bits 0-3 of
# 0040:0017 (right and left Shift, Ctrl, Alt), bits 0-1 of 0040:0018 (left
# Ctrl, left Alt), bits 2-3 of 0040:0096 (right Ctrl, right Alt).
# PopUpPutShift: the three bytes at CS:SI back over those bits.
# Both with interrupts off; flags changed, every register kept.
PopUpTakeShift:
    push    %ax
    movb    0x17, %al
    andb    $0x0F, %al
    movb    %al, %cs:(%si)
    movb    0x18, %al
    andb    $0x03, %al
    movb    %al, %cs:1(%si)
    movb    0x96, %al
    andb    $0x0C, %al
    movb    %al, %cs:2(%si)
    pop     %ax
    ret

PopUpPutShift:
    push    %ax
    movb    0x17, %al
    andb    $0xF0, %al
    orb     %cs:(%si), %al
    movb    %al, 0x17
    movb    0x18, %al
    andb    $0xFC, %al
    orb     %cs:1(%si), %al
    movb    %al, 0x18
    movb    0x96, %al
    andb    $0xF3, %al
    orb     %cs:2(%si), %al
    movb    %al, 0x96
    pop     %ax
    ret

# ---------------------------------------------------------------------------
# 10h, 13h, 14h, 17h: a BIOS service counted while it runs.  The caller gets
# the flags the service produced, with interrupts enabled.
    .macro  bios_wrapper name, previous
    .globl  \name
\name:
    pushf
    incb    %cs:PopUpCodeState+POPUP_BUSY
    lcall   *%cs:\previous
    jmp     .Lbios_done
    .endm

    .section .text.PopUpBiosWrappers,"ax",@progbits
    bios_wrapper PopUpVideo, PREV10
    bios_wrapper PopUpDisk, PREV13
    bios_wrapper PopUpSerial, PREV14
    bios_wrapper PopUpPrinter, PREV17
.Lbios_done:
    pushf
    decb    %cs:PopUpCodeState+POPUP_BUSY
    popf
    sti
    lret    $2

# ---------------------------------------------------------------------------
# 16h: the keyboard service.  A wait for a key (00h, 10h) becomes a poll
# with the matching check function (01h, 11h) and an idle call in between.
    .globl  PopUpKeyService
PopUpKeyService:
    sti
    cmpb    $0x00, %ah
    je      .Lkey_wait
    cmpb    $0x10, %ah
    jne     .Lkey_call
.Lkey_wait:
    push    %ax
.Lkey_poll:
    sti
    incb    %cs:PopUpCodeState+POPUP_IDLE_CALLS
    int     $0x28
    decb    %cs:PopUpCodeState+POPUP_IDLE_CALLS
    pop     %ax
    push    %ax
    inc     %ah
    pushf
    cli
    incb    %cs:PopUpCodeState+POPUP_BUSY
    lcall   *%cs:PREV16
    pushf
    decb    %cs:PopUpCodeState+POPUP_BUSY
    popf
    jz      .Lkey_poll
    pop     %ax
    # The call itself gets the caller's own flags word, so that what the
    # BIOS returns is what the caller would have had from it alone.
    #   stack while the BIOS runs:  FLAGS (the caller's), BP (the caller's),
    #                               IP CS FLAGS of the caller's INT
.Lkey_call:
    push    %bp
    mov     %sp, %bp
    pushw   6(%bp)
    mov     (%bp), %bp
    cli
    incb    %cs:PopUpCodeState+POPUP_BUSY
    lcall   *%cs:PREV16
    pop     %bp                     # the BIOS keeps BP
    jmp     .Lbios_done

# ---------------------------------------------------------------------------
# 25h, 26h: absolute disk read and write.  These return with the caller's
# flags word still on the stack; so do the wrappers, with the result flags
# in the flags register.  The word the service leaves above it is popped
# into a word nothing reads, which keeps the flags as they are.
    .macro  absolute_disk_wrapper name, previous
    .globl  \name
\name:
    incb    %cs:PopUpCodeState+POPUP_BUSY
    pushf
    lcall   *%cs:\previous
    jmp     .Labsolute_done
    .endm

    .section .text.PopUpAbsoluteDisk,"ax",@progbits
    absolute_disk_wrapper PopUpDiskRead, PREV25
    absolute_disk_wrapper PopUpDiskWrite, PREV26
.Labsolute_done:
    popw    %cs:PopUpCodeState+POPUP_DISCARDED
    pushf
    decb    %cs:PopUpCodeState+POPUP_BUSY
    popf
    lret

# ---------------------------------------------------------------------------
# 21h: DOS.  The character functions 01h-0Ch are carried out with the
# character-I/O flag set (as it was again afterwards: a character function
# called from inside another one leaves it set).  DOS gets the caller's own
# flags word, so what it returns is what the caller would have had from DOS
# alone (most of these functions hand the caller's flags back unchanged).
#
#   stack while DOS runs:  flags (the caller's) ... return into PopUpDos
#                          BP (the caller's)
#                          the character-I/O flag as it was
#                          IP CS FLAGS  of the caller's INT
    .section .text.PopUpDos,"ax",@progbits
    .globl  PopUpDos
PopUpDos:
    cmpb    $0x0C, %ah
    ja      .Ldos_pass
    test    %ah, %ah
    jnz     1f
    movb    $0x4C, %ah              # terminate: with AL as the caller left it
    jmp     .Ldos_pass
1:
    # The flag as it was, with the hot scan code above it (which does not
    # change once PopUpHere has run): POPW puts both back without touching
    # the flags that DOS returned.
    pushw   %cs:PopUpCodeState+POPUP_CHAR_IO
    movb    $0xFF, %cs:PopUpCodeState+POPUP_CHAR_IO
    push    %bp
    mov     %sp, %bp
    sti
    pushw   8(%bp)                  # the caller's FLAGS
    mov     (%bp), %bp
    cli
    lcall   *%cs:PREV21
    pop     %bp                     # DOS keeps BP in these functions
    popw    %cs:PopUpCodeState+POPUP_CHAR_IO
    lret    $2
.Ldos_pass:
    movb    $0, %cs:PopUpCodeState+POPUP_CHAR_IO
    cli
    ljmp    *%cs:PREV21

# ---------------------------------------------------------------------------
# 23h and 24h while the pop-up runs (popup.cpp puts them in and takes them
# out).  Ctrl-C: IRET, so DOS carries the call on.  A critical error: the
# answer of PopUpCodeState, and the error word, when it is clear, gets 68 for
# a character device (AH bit 7) or 71 for a disk.
    .set    ERROR_WORD, Runtime+RUNTIME_ERROR_WORD
    .if     ERROR_DISK_NOT_READY > 255 || ERROR_DEVICE_UNAVAILABLE > 255
    .error  "the critical-error guard stores the error number as one byte"
    .endif

    .section .text.PopUpBreakGuard,"ax",@progbits
    .globl  PopUpBreakGuard
PopUpBreakGuard:
    iret

    .section .text.PopUpCriticalGuard,"ax",@progbits
    .globl  PopUpCriticalGuard
PopUpCriticalGuard:
    cmpw    $0, %cs:ERROR_WORD
    jne     2f
    mov     $ERROR_DISK_NOT_READY, %al
    test    %ah, %ah
    jns     1f
    mov     $ERROR_DEVICE_UNAVAILABLE, %al
1:  movb    %al, %cs:ERROR_WORD     # its high byte is 0 already
2:  movb    %cs:PopUpCodeState+POPUP_CRITICAL_ANSWER, %al
    iret

# ---------------------------------------------------------------------------
# The foreground switch, entered by near call from the tick and idle handlers
# after their previous owner has run.  Returns into that handler only
# through PopUpReturn.
    .section .text.ForegroundSwitch,"ax",@progbits
ForegroundSwitch:
    movb    $0xFF, %cs:PopUpCodeState+POPUP_IN_POPUP
    sti
    pushf
    pushal
    push    %ds
    push    %es
    push    %fs
    push    %gs
    mov     %cs, %ax
    mov     %ax, %ds
    mov     %ax, %es
    cld
    cmpw    $0, ResidentFlag
    je      .Lresume                # not resident: the request is consumed
    cli
    mov     %ss, PopUpCodeState+POPUP_SAVED_SS
    mov     %esp, PopUpCodeState+POPUP_SAVED_SP     # its high word beside it
    mov     %ss, %bx
    cmpw    $0, RoutineStackMarker
    je      .Ltake_stack
    # A routine of the program holds its stack: only when the interrupt
    # came on it can the pop-up run (below what is in use).
    cmp     %ax, %bx
    je      .Lstack_ready
    sti
    jmp     .Lresume
.Ltake_stack:
    movw    $POPUP_STACK_MARKER, RoutineStackMarker
    movw    $POPUP_STACK_OWNER, RoutineStackOwner
    cmp     %ax, %bx
    je      .Lstack_ready           # on the program's stack already
    mov     %ax, %ss
    movzwl  Runtime+RUNTIME_POPUP_STACK, %esp
.Lstack_ready:
    sti
    movzwl  %sp, %esp
    movzwl  Runtime+RUNTIME_STACK_TOP, %ebp  # frame base: the top of the stack
    calll   PopUpEnterRoutine       # never returns

# PopUpReturn: called from C++ on the program's stack; what that stack holds
# is not needed any more.
    .globl  PopUpReturn
PopUpReturn:
    mov     %cs, %ax
    mov     %ax, %ds
    mov     %ax, %es
    cld
    calll   PopUpRestoreDosContext
    calll   PopUpRestoreShiftState  # may wait for the hot key's shift keys to come up
    cli
    cmpw    $POPUP_STACK_MARKER, RoutineStackMarker
    jne     1f
    movw    $0, RoutineStackMarker
    movw    $0, RoutineStackOwner
1:  mov     PopUpCodeState+POPUP_SAVED_SS, %ss
    mov     PopUpCodeState+POPUP_SAVED_SP, %esp
    sti
.Lresume:
    pop     %gs
    pop     %fs
    pop     %es
    pop     %ds
    popal
    popf
    movb    $0, %cs:PopUpCodeState+POPUP_IN_POPUP
    ret

    .section .note.GNU-stack,"",@progbits
