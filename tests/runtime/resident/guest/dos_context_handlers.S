# POPCTX.COM's own Ctrl-C and critical-error handlers: each counts its calls.
# Ctrl-C returns with IRET (DOS carries the call on); the critical-error
# handler answers Fail.

    .code16
    .section .text.ProgramHandlers,"ax",@progbits
    .globl  ProgramBreakHandler
    .globl  ProgramCriticalHandler
ProgramBreakHandler:
    incw    %cs:ProgramBreakCalls
    iret
ProgramCriticalHandler:
    incw    %cs:ProgramCriticalCalls
    mov     $3, %al
    iret

    .section .data.ProgramHandlerCounts,"aw",@progbits
    .globl  ProgramBreakCalls
    .globl  ProgramCriticalCalls
ProgramBreakCalls:      .word 0
ProgramCriticalCalls:   .word 0

    .section .note.GNU-stack,"",@progbits
