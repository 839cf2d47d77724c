# The simulated board, and the two commands that boot an image on it.

board_objects := $(obj)/host/board/board.o $(obj)/host/image/files.o
board         := $(obj)/host/board/board

.PHONY: run bench have-unicorn

have-unicorn: | $(settings)
	@g++ -E -x c++ -include unicorn/unicorn.h /dev/null >/dev/null 2>&1 || \
	  $(call missing,The Unicorn engine,libunicorn-dev)

$(obj)/host/board/board.o: | have-unicorn

$(board): $(obj)/host/board/main.o $(board_objects)
	@$(call step,link)
	@g++ $^ -lunicorn -o $@

$(work)/demo/kernel.bin: $(obj)/target/board/demo_kernel.lds $(obj)/target/board/demo_kernel.o \
                         $(console_objects)
	@$(call step,link)
	@$(link) -T $^ -o $(@D)/kernel.elf
	@$(CROSS_COMPILE)objcopy -O binary $(@D)/kernel.elf $@

# The benchmark's stand-in for a kernel: 2 MB of real MIPS code that comes with the compiler.
$(work)/bench/kernel.bin: $(settings)
	@mkdir -p $(@D) && cat "$$($(CROSS_COMPILE)gcc -print-file-name=libc.so.6)" >$@

ifneq ($(named),)
run: $(board) images
	@$(board) boot $(O)
bench: $(board) images
	@$(board) bench $(O)
else
run: $(board) $(work)/demo/loader.elf
	@$(board) demo $(work)/demo
bench: $(board) $(work)/bench/loader.elf
	@$(board) bench $(work)/bench
endif
