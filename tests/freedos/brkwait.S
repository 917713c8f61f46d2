# BRKWAIT.COM: the second program after a run. It fills its segment (as
# far as its memory goes), where the run's code stood, with HLT, so that an interrupt vector left
# pointing into the run's code stops the machine; ignores Ctrl+C (INT 23h,
# which DOS puts back at its end); says READY on standard output, waits
# for a key through the BIOS (Ctrl+Break is one), takes DOS's Ctrl+C state
# (AH=0Bh), and says BREAK-OK.
    .code16
    .text
    cld
    movw $0xFE00, %cx       # up to the stack, or to the end of its memory
    movw 0x02, %ax
    movw %cs, %bx
    subw %bx, %ax
    cmpw $0x1000, %ax
    jae 1f
    shlw $4, %ax
    subw $0x200, %ax
    movw %ax, %cx
1:
    movw $fill_start, %di
    subw %di, %cx
    movb $0xF4, %al
    rep stosb
    movw $0x2523, %ax
    movw $ignore, %dx
    int $0x21
    movw $ready, %dx
    movw $ready_end - ready, %cx
    call say
    xorb %ah, %ah
    int $0x16
    movb $0x0B, %ah
    int $0x21
    movw $done, %dx
    movw $done_end - done, %cx
    call say
    movw $0x4C00, %ax
    int $0x21
say:
    movb $0x40, %ah
    movw $1, %bx
    int $0x21
    ret
ignore:
    iret
ready:
    .ascii "READY\r\n"
ready_end:
done:
    .ascii "BREAK-OK\r\n"
done_end:
fill_start:
