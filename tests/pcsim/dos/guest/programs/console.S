// The console functions without echo: input status (0Bh), direct console
// input (06h), an extended key through 07h, flushing with 0Ch, output with
// 02h.
#include "tests/support/guest/probe.inc"
_start:
    DOS 0x0B00                          // 0: no key waiting
1:  movb $0x0B, %ah
    int $0x21
    testb %al, %al
    jz 1b
    PROBE                               // 1: a key is waiting
    DOS 0x0600, 0, 0, 0xFF              // 2: takes it
    DOS 0x0600, 0, 0, 0xFF              // 3: nothing more
    DOS 0x0700                          // 4: F1: 0 first ...
    DOS 0x0700                          // 5: ... then its scan code
    movw $20, %cx                       // let the next keys arrive
2:  sti
    hlt
    loop 2b
    DOS 0x0C08                          // 6: they are thrown away; 08h waits for the next
    DOS 0x0200, 0, 0, 'Z'               // 7: output
    DOS 0x4C00
