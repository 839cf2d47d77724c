# The Sarvelt kernel loader. This file has the settings and the compile rules; image/, board/ and
# tests/ each add their own rules.

define usage
Build the loader image $(O)/loader.bin and the boot image $(O)/loader.elf:
  make KERNEL=vmlinux.bin    from a raw kernel, which is compressed first
  make PAYLOAD=kernel.lzma   from a ready LZMA stream, stored unchanged

Try it (run and test first install the Debian packages that are missing):
  make run                   boot a demo kernel on the simulated board
  make test                  run all tests
  make bench                 measure instructions, size and stack
  make check-format          check the sources with clang-format
  make clean                 remove what was built
run and bench also take KERNEL= or PAYLOAD=.

Settings:
  O=$(O)
      the output folder
  RAM_SIZE=$(RAM_SIZE)
      the board's RAM, in bytes or with a K or M suffix
  CROSS_COMPILE=$(CROSS_COMPILE)
      the prefix of the MIPS tools
  LZMA_SDK=$(LZMA_SDK)
      the folder with LzmaDec.c of LZMA SDK 9.22
endef

O             ?= build
RAM_SIZE      ?= 32M
CROSS_COMPILE ?= mips-linux-gnu-
LZMA_SDK      ?= /usr/include/lzma

# An empty KERNEL= is a script's mistake and must fail, not print the help and succeed.
named := $(filter-out undefined,$(origin KERNEL) $(origin PAYLOAD))
.DEFAULT_GOAL := $(if $(named),images,help)

# Recipes take these from the environment, unexpanded, so a file's name may hold any character.
override KERNEL  := $(value KERNEL)
override PAYLOAD := $(value PAYLOAD)
export KERNEL PAYLOAD RAM_SIZE CROSS_COMPILE LZMA_SDK

ifneq ($(and $(KERNEL),$(PAYLOAD)),)
  $(error both KERNEL=$(KERNEL) and PAYLOAD=$(PAYLOAD) are given. Pass only one of them)
endif

# The output folder is in the name of every target, where these have a meaning of their own.
special := ~ = : ; % $$ \# & | < > * ? [ ( ) ' " ` \$()
ifneq ($(words $(O))$(strip $(foreach c,$(special),$(findstring $c,$(value O)))),1)
  $(error O='$(value O)' will not do. Name a folder without spaces and without $(special))
endif

MAKEFLAGS += --no-builtin-rules
.DELETE_ON_ERROR:
.PHONY: help clean check-format packages FORCE

obj := $(O)/obj

help:
	@: $(info $(usage))

clean:
	rm -rf $(obj) $(results)

check-format:
	@$(call need,clang-format,clang-format)
	clang-format --dry-run --Werror $(wildcard */*.cpp */*.h */*/*.cpp */*/*.h)

packages:
	@./install-packages

# ---- Helpers for recipes

# $(call step,WHAT): says what is being made, and makes its folder.
step = mkdir -p $(@D) && printf '  %-8s %s\n' $(1) $@

# $(call need,COMMAND,PACKAGE) and $(call need_file,FILE,PACKAGE)
missing   = { echo "error: $(1) is missing. Install the package $(2)." >&2; exit 1; }
need      = command -v $(1) >/dev/null || $(missing)
need_file = test -r "$(1)" || $(missing)

# COMMAND $(store_if_changed): the output becomes the target, whole or not at all. If it is the
# same as before the target keeps its date, so rebuilds follow content and not the age of files.
store_if_changed = >$@.new && if cmp -s $@.new $@; then rm $@.new; else mv -f $@.new $@; fi

# ---- Compiling

# Every object depends on this record of the tools and of the sources that there are.
# It is also where a missing tool is named.
settings := $(obj)/settings
$(settings): FORCE | $(if $(filter run test,$(MAKECMDGOALS)),packages)
	@$(call need,$(CROSS_COMPILE)g++,g++-mips-linux-gnu or set CROSS_COMPILE=)
	@$(call need,g++,g++)
	@$(call need_file,$$LZMA_SDK/LzmaDec.c,lzma-dev or set LZMA_SDK=)
	@mkdir -p $(@D)
	@{ echo $(CROSS_COMPILE) $(loader_objects); $(CROSS_COMPILE)g++ --version; \
	   cksum "$$LZMA_SDK"/*.[ch] Makefile */*.mk; } $(store_if_changed)

common_flags = -I. -isystem "$$LZMA_SDK" -D_LZMA_PROB32 -Wall -Wextra -Werror \
               -g -ffile-prefix-map="$$PWD"=.

# Bare MIPS32r2 with absolute addresses: no FPU, no gp, calls through a register, no system headers.
target_flags = $(common_flags) -EB -march=mips32r2 -mabi=32 -msoft-float -mno-abicalls -fno-pic \
               -G0 -mlong-calls -mno-branch-likely -mno-check-zero-division -Wa,--fatal-warnings \
               -ffreestanding -fno-stack-protector -fno-asynchronous-unwind-tables \
               -ffunction-sections -nostdinc -iwithprefix include -Iloader/libc

# The second line keeps the read-only data to the texts alone, back to back.
target_cxxflags = $(target_flags) -std=c++20 -Os -fno-exceptions -fno-rtti \
                  -fno-jump-tables -Wa,-no-pad-sections

# The decoder is nearly all of a boot's time. In instructions for each kernel byte (make bench),
# -Os gives 80.1 and -O2 82.9. With no scheduling before register allocation, -O2 gives 76.8, and
# -O3 gives 75.5 for 450 more bytes.
decoder_flags = -O3 -fno-schedule-insns

$(obj)/target/%.o: %.cpp $(settings)
	@$(call step,compile)
	@$(CROSS_COMPILE)g++ $(target_cxxflags) -MMD -MP -c $< -o $@

$(obj)/target/%.o: %.S $(settings)
	@$(call step,assemble)
	@$(CROSS_COMPILE)gcc $(target_flags) -MMD -MP -c $< -o $@

$(obj)/target/%.lds: %.lds image/memory_map.h $(settings)
	@$(call step,expand)
	@$(CROSS_COMPILE)gcc -E -P -undef -x c -I. $< -o $@

$(obj)/host/%.o: %.cpp $(settings)
	@$(call step,compile)
	@g++ $(common_flags) -std=c++20 -O2 -MMD -MP -c $< -o $@

# The SDK's decoder, once for each side. Its source is in the record above and not a prerequisite,
# since the package may be installed only after make has started.
$(obj)/target/LzmaDec.o: loader/libc/string.h $(settings)
	@$(call step,compile)
	@$(CROSS_COMPILE)gcc $(target_flags) $(decoder_flags) -c "$$LZMA_SDK/LzmaDec.c" -o $@

$(obj)/host/LzmaDec.o: $(settings)
	@$(call step,compile)
	@gcc $(common_flags) -O2 -c "$$LZMA_SDK/LzmaDec.c" -o $@

include image/image.mk board/board.mk tests/tests.mk
-include $(wildcard $(obj)/target/*/*.d $(obj)/target/*/*/*.d $(obj)/host/*/*.d)
