# The resident fixture's handlers: each passes its interrupt straight on to
# the previous owner kept in the hook table, through CS only.
    .code16
    .section .text.FixtureHandlers,"ax",@progbits
    .macro pass_on name, entry
    .globl  \name
\name:
    ljmp    *%cs:KernelCodeState+4*\entry
    .endm
    pass_on FixtureHandler08, 0
    pass_on FixtureHandler09, 1
    pass_on FixtureHandler10, 2
    pass_on FixtureHandler13, 3
    pass_on FixtureHandler14, 4
    pass_on FixtureHandler16, 5
    pass_on FixtureHandler17, 6
    pass_on FixtureHandler21, 7
    pass_on FixtureHandler25, 8
    pass_on FixtureHandler26, 9
    pass_on FixtureHandler28, 10

# A later program's handler for interrupt 21h (the re-hook role).
    .globl  LaterHandler21
LaterHandler21:
    ljmp    *%cs:LaterPrevious21

    .section .note.GNU-stack,"",@progbits
