// The critical-error handler of RETRYFG.COM (foreground.cpp).  DOS enters it with the
// failing call's frame on the stack:
//
//     SS:SP -> IP CS FLAGS            (int 24h's own return, into DOS)
//              AX BX CX DX SI DI BP DS ES   (the caller's registers)
//              IP CS FLAGS            (the caller's int 21h)
//
// AL = 1 asks DOS to try the operation again; nothing else is touched.
    .code16
    .text
    .globl RetryCriticalError
RetryCriticalError:
    movb $1, %al
    iret
