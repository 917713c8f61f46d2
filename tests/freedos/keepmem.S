# KEEPMEM.COM: stays resident with all conventional memory but about 0F00h
# paragraphs (60 KiB) above it, less than MORVELTI.COM's one segment, so
# that the next program starts with too little memory. It frees its
# environment first, so that nothing is left below what it keeps.
    .code16
    .text
    movw 0x2C, %ax          # the environment's segment, in the PSP
    movw %ax, %es
    movb $0x49, %ah
    int $0x21
    movw 0x02, %dx          # the first paragraph past the program's memory
    movw %cs, %ax
    subw %ax, %dx
    subw $0x0F01, %dx       # 0F00h paragraphs and the next block's header
    movw $0x3100, %ax
    int $0x21
