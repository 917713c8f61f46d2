# POWEROFF.COM: writes DOS's disk buffers out (INT 21h AH=0Dh) and turns
# the machine off through APM, so that qemu -no-reboot ends by itself.
    .code16
    .text
    movb $0x0D, %ah
    int $0x21
    movw $0x5301, %ax      # connect to the real-mode APM interface
    xorw %bx, %bx
    int $0x15
    movw $0x530E, %ax      # driver version 1.2
    xorw %bx, %bx
    movw $0x0102, %cx
    int $0x15
    movw $0x5307, %ax      # all devices: off
    movw $0x0001, %bx
    movw $0x0003, %cx
    int $0x15
    movw $0x4C01, %ax      # no APM: end with status 1
    int $0x21
