// Finding DOS 2.x's critical-error flag.  DOS 2.x has no call that reports
// it; its idle loop tests it just before raising interrupt 28h:
//     80 3E lo hi xx   cmp byte [hi:lo], xx
//     xx xx            (a conditional jump)
//     CD 28            int 28h
#pragma once
#include <stdint.h>

// Scans offsets 0 to FFFEh of the segment for CDh 28h; an occurrence counts
// only when 80h 3Eh stand 7 and 6 bytes before the CDh, and then the word
// 5 and 4 bytes before it is the flag's offset.  A failed candidate resumes
// the scan at the byte after its CDh.  0 when nothing matches.
uint16_t FindCriticalErrorFlag(uint16_t segment);
