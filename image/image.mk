# From a kernel to the images. Each image is made in a folder of its own under $(work):
#
#   kernel.bin -> payload.lzma -> linked.elf -> (the check) -> loader.bin -> loader.elf
#
# and the user's is copied to $(O) only when all of that has succeeded.

work := $(obj)/images

# Keep the files between the steps, so that a kernel is not compressed again for nothing.
.SECONDARY:

target_objects = $(patsubst %,$(obj)/target/%.o,$(basename $(sort $(wildcard $(1)))))

console_objects := $(call target_objects,console/*.cpp)
loader_objects  := $(call target_objects,startup/*.S) $(console_objects) \
                   $(call target_objects,loader/*.S loader/*.cpp loader/libc/*.cpp) \
                   $(obj)/target/LzmaDec.o

# The page size sets the boot image's segment alignment, and with it the file offset 0x1000.
link = $(CROSS_COMPILE)ld -EB --fatal-warnings -z max-page-size=0x1000

check_image := $(obj)/host/check_image

$(check_image): $(addprefix $(obj)/host/,image/check_image.o image/files.o LzmaDec.o)
	@$(call step,link)
	@g++ $^ -o $@

$(obj)/ram-size: FORCE
	@mkdir -p $(@D) && echo "$$RAM_SIZE" $(store_if_changed)

# ---- The steps

$(work)/%/payload.lzma: $(work)/%/kernel.bin $(settings)
	@$(call need,lzma_alone,lzma-alone)
	@$(call step,compress)
	@said=$$(lzma_alone e $< $@ -lc1 -lp2 -pb2 2>&1) || { echo "$$said" >&2; exit 1; }

$(work)/%/payload.o: $(work)/%/payload.lzma image/payload.S $(settings)
	@$(CROSS_COMPILE)gcc $(target_flags) -DPAYLOAD_FILE='"$<"' -c image/payload.S -o $@

$(work)/%/linked.elf: $(obj)/target/image/loader.lds $(loader_objects) $(work)/%/payload.o
	@$(call step,link)
	@$(link) --gc-sections -T $< $(loader_objects) $(@D)/payload.o -o $@

# A refusal names the file that the user gave.
shown_name = $(@D)/payload.lzma

$(work)/%/loader.bin: $(work)/%/linked.elf $(check_image) $(obj)/ram-size
	@$(call step,check)
	@$(check_image) "$(shown_name)" $(@D)/payload.lzma $< "$$RAM_SIZE"
	@$(CROSS_COMPILE)objcopy -O binary $< $@

# objcopy derives the _binary_loader_bin_* symbols from the path it is given, hence a bare name.
$(work)/%/loader.elf: $(work)/%/loader.bin $(obj)/target/image/boot_image.lds
	@$(call step,wrap)
	@cd $(@D) && $(CROSS_COMPILE)objcopy -I binary -O elf32-tradbigmips \
	  --rename-section .data=.text,alloc,load,readonly,code,contents loader.bin wrapped.o
	@$(link) -T $(word 2,$^) $(@D)/wrapped.o -o $@

# ---- The user's image

user_image := $(work)/$(if $(KERNEL),kernel,payload)
user_file  := $$KERNEL$$PAYLOAD

$(user_image)/loader.bin: shown_name = $(user_file)

$(work)/kernel/kernel.bin $(work)/payload/payload.lzma: FORCE
	@test -f "$(user_file)" && test -r "$(user_file)" || { \
	  echo "error: '$(user_file)' is not a file that can be read."; \
	  echo "       Pass a raw kernel as KERNEL=, or an LZMA stream as PAYLOAD=."; exit 1; } >&2
	@mkdir -p $(@D) && cat <"$(user_file)" $(store_if_changed)

# linked.elf is the loader at its link address, with its symbols, for debuggers and tests.
results := $(O)/loader.bin $(O)/loader.elf $(O)/linked.elf

# All are copied before any is replaced, so that a full disk leaves the old set whole.
.PHONY: images
images: $(user_image)/loader.elf
	@for file in $(results); do \
	  cp $(user_image)/$${file##*/} $$file.new || { rm -f $(results:=.new); exit 1; }; done
	@for file in $(results); do mv -f $$file.new $$file || exit 1; done
	@echo "Ready: $(O)/loader.bin (loader image) and $(O)/loader.elf (boot image)"
