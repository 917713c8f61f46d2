/* A tiny-model DOS .COM program: code, data, heap and stack in one 64 KiB
   segment, loaded at offset 0x100 after the PSP. The heap runs from the end
   of the image to the stack; the stack grows down from the segment's top.
   The link fails when the image leaves less than the stated room for them,
   since DOSBox would not notice an access past the segment's end. */

/* Linked as ELF and made a flat image by objcopy: ld's own binary output
   resolves a reference to an inline function's static data to address 0
   when the copy it keeps comes from another object than the function. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

STACK_SIZE = 0x1800;    /* 6 KiB of stack */
/* 5 KiB of heap at least: a run's peak is about 4 KiB (the configuration's
   read buffer), as its long texts lie in memory beyond the segment, and
   the FreeDOS and DOSBox figures hold it to the example board's on every
   board. A test build may ask for less (--defsym). */
PROVIDE(MINIMUM_HEAP = 0x1400);

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  __heap_end = 0x10000 - STACK_SIZE;
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.ctors) *(.dtors) }
}

ASSERT(__bss_end + MINIMUM_HEAP <= __heap_end,
       "MORVELTI.COM: the image leaves less than 6 KiB of heap and 6 KiB of stack in its 64 KiB segment")
