# VECTORS.COM: writes the interrupt vectors 09h, 15h, 1Bh, 23h and 24h,
# 20 bytes as they stand in the vector table, to standard output.
    .code16
    .text
    pushw %ds
    xorw %ax, %ax
    movw %ax, %ds
    movw $0x24, %si        # 09h * 4
    movw $copy, %di
    movsw
    movsw
    movw $0x54, %si        # 15h * 4
    movsw
    movsw
    movw $0x6C, %si        # 1Bh * 4
    movsw
    movsw
    movw $0x8C, %si        # 23h * 4 and 24h * 4
    movw $4, %cx
    rep movsw
    popw %ds
    movb $0x40, %ah
    movw $1, %bx
    movw $20, %cx
    movw $copy, %dx
    int $0x21
    movw $0x4C00, %ax
    int $0x21
copy:
    .space 20
