# The three steps of a hooked routine's entry: HookEnter, HookCapture and
# HookLeave (interrupt_hooks.h shows the order).  They run inside an
# interrupt, on whatever stack the interrupted program had, so they keep
# exact register state themselves; each is reached with a 16-bit near call.
#
# The record's fields are RR_* (register_record_layout.h); the pop-up stack
# position is Runtime+RUNTIME_POPUP_STACK.
#
# Between the interrupt and the body only 16-bit operations touch the
# general registers, so their high halves reach the body's entry (which
# keeps them) as the interrupted program left them.

#include "runtime/core/register_record_layout.h"
#include "runtime/core/runtime_layout.h"

    .code16
    .set    NO_IF_TF, 0xFCFF        # flags as an INT leaves them for the handler

    .section .text.HookEnter,"ax",@progbits
    .globl  HookEnter
# Interrupts on, direction up; the interrupted AX and DS go onto the
# interrupted stack above the return frame; DS = AX = the program's segment.
# Entry:  [ret] [IP CS FLAGS]       Exit: [AX DS] [IP CS FLAGS]
HookEnter:
    sti
    cld
    push    %ax
    push    %ax
    push    %bp
    mov     %sp, %bp                # [BP] [AX] [AX] [ret] [IP ...]
    mov     6(%bp), %ax
    mov     %ax, 2(%bp)             # [BP] [ret] [AX] [ret] ...
    mov     %ds, 6(%bp)             # [BP] [ret] [AX] [DS] [IP ...]
    pop     %bp
    mov     %cs, %ax                # a .COM: the code segment is the data segment
    mov     %ax, %ds
    ret

    .section .text.HookCapture,"ax",@progbits
    .globl  HookCapture
# Stack on entry, offsets from BP after the two pushes below:
#   0 SI, 2 BP, 4 return into the routine, 6 record, 8 options,
#   10 interrupted AX, 12 interrupted DS, 14 IP, 16 CS, 18 FLAGS.
HookCapture:
    sti
    push    %bp
    push    %si
    mov     %sp, %bp
    mov     6(%bp), %si
    cmpw    $0, RR_BUSY(%si)        # the routine is running already
    jne     .Ldecline
    mov     %ss, %ax
    mov     %ds, %si
    cmp     %si, %ax
    mov     6(%bp), %si
    jne     .Lforeign_stack
    # Interrupted on the program's own stack (its main module, or a routine
    # or pop-up of the program): the body runs right there, below what is
    # in use.
    cmpw    $0, ResidentFlag
    jne     .Lcapture
    mov     8(%bp), %si
    testw   $HOOK_RUN_BEFORE_RESIDENT, (%si)
    mov     6(%bp), %si
    jz      .Ldecline
    jmp     .Lcapture
.Lforeign_stack:
    # Someone else's stack: the body needs the program's, which is free
    # only once the program is resident and no routine holds it.
    cmpw    $0, ResidentFlag
    je      .Ldecline
    cmpw    $0, RoutineStackOwner
    jne     .Ldecline

.Lcapture:
    movw    $0xFFFF, RR_BUSY(%si)
    mov     %bx, RR_BX(%si)
    mov     %cx, RR_CX(%si)
    mov     %dx, RR_DX(%si)
    mov     2(%bp), %ax
    mov     %ax, RR_BP(%si)
    mov     (%bp), %ax
    mov     %ax, RR_SI(%si)
    mov     %di, RR_DI(%si)
    mov     18(%bp), %ax
    mov     %ax, RR_FLAGS(%si)      # the flags of the return frame
    mov     10(%bp), %ax
    mov     %ax, RR_AX(%si)         # AX and DS as HookEnter kept them
    mov     12(%bp), %ax
    mov     %ax, RR_DS(%si)
    mov     %es, RR_ES(%si)
    mov     4(%bp), %di             # where the routine goes on
    add     $14, %sp                # the stack is back at the return frame
    mov     %ds, %ax
    mov     %ax, %es
    mov     %ss, %bx
    cmp     %ax, %bx
    je      .Lrun                   # on the program's stack already
    cli
    mov     %ss, RR_SAVED_SS(%si)
    mov     %sp, RR_SAVED_SP(%si)
    pushl   %esp
    pop     %bx
    pop     %bx
    mov     %bx, RoutineSavedEspHigh
    mov     %si, RoutineStackOwner
    movzbw  RR_INTERRUPT_NUMBER(%si), %bx
    mov     %bx, RoutineStackMarker
    mov     %ax, %ss
    movzwl  Runtime+RUNTIME_POPUP_STACK, %esp
    sti
.Lrun:
    mov     Runtime+RUNTIME_POPUP_STACK, %bp  # frame base: the top of the program's stack
    jmp     *%di

.Ldecline:
    mov     8(%bp), %si
    testw   $HOOK_DECLINE_RETURNS, (%si)
    mov     6(%bp), %si
    jnz     .Ldecline_return
    # Rebuild the words above the return frame as
    #   [SI] [BP] [AX] [DS] [FLAGS] [previous handler offset, segment]
    mov     10(%bp), %ax
    mov     %ax, 4(%bp)
    mov     12(%bp), %ax
    mov     %ax, 6(%bp)
    mov     18(%bp), %ax
    and     $NO_IF_TF, %ax
    mov     %ax, 8(%bp)
    mov     RR_PREVIOUS_OFFSET(%si), %ax
    mov     %ax, 10(%bp)
    mov     RR_PREVIOUS_SEGMENT(%si), %ax
    mov     %ax, 12(%bp)
    pop     %si
    pop     %bp
    pop     %ax
    pop     %ds
    popf
    lret                            # the previous handler, the return frame in place

.Ldecline_return:
    # [SI] [BP] [AX] [DS] right above the return frame.
    mov     (%bp), %ax
    mov     %ax, 6(%bp)
    mov     2(%bp), %ax
    mov     %ax, 8(%bp)
    add     $6, %sp
    pop     %si
    pop     %bp
    pop     %ax
    pop     %ds
    iret

    .section .text.HookLeave,"ax",@progbits
    .globl  HookLeave
# Entry: [ret] [record].  Never returns: the previous handler gets the
# record's registers and the interrupt's return frame.
HookLeave:
    add     $2, %sp
    pop     %si
    cmp     %si, RoutineStackOwner
    jne     1f
    cli
    movw    $0, RoutineStackOwner
    movw    $0, RoutineStackMarker
    mov     RR_SAVED_SS(%si), %ss
    mov     RR_SAVED_SP(%si), %sp
    pushw   RoutineSavedEspHigh     # ESP = saved high word : SP
    pushw   RR_SAVED_SP(%si)
    popl    %esp
    sti
1:
    pushw   RR_PREVIOUS_SEGMENT(%si)
    pushw   RR_PREVIOUS_OFFSET(%si)
    mov     RR_FLAGS(%si), %ax
    and     $NO_IF_TF, %ax
    push    %ax
    mov     RR_BX(%si), %bx
    mov     RR_CX(%si), %cx
    mov     RR_DX(%si), %dx
    mov     RR_DI(%si), %di
    mov     RR_BP(%si), %bp
    mov     RR_ES(%si), %es
    mov     RR_AX(%si), %ax
    cli
    movw    $0, RR_BUSY(%si)
    pushw   RR_DS(%si)
    pushw   RR_SI(%si)
    pop     %si
    pop     %ds
    popf
    lret

    .section .note.GNU-stack,"",@progbits
