# The tests, and the real Linux that some of them boot.

test_program := $(obj)/host/tests/tests
linux        := $(obj)/linux/vmlinux.bin

$(test_program): $(patsubst %.cpp,$(obj)/host/%.o,$(wildcard tests/*.cpp)) $(board_objects)
	@$(call step,link)
	@g++ $^ -lunicorn -lgtest_main -lgtest -pthread -o $@

# Too slow to build again whenever a makefile changes, so it follows only the choice of compiler.
$(obj)/linux/compiler: FORCE | $(settings)
	@mkdir -p $(@D) && $(CROSS_COMPILE)gcc --version $(store_if_changed)

$(linux): $(addprefix tests/linux/,build-kernel kernel.config initramfs.list init.cpp) \
          $(obj)/linux/compiler
	@tests/linux/build-kernel $(@D) "$$CROSS_COMPILE"

# The image for QEMU differs from the shipped one in its UART file and nothing else.
malta_uart := $(obj)/target/tests/linux/malta_uart.o

$(work)/malta/kernel.bin: $(linux)
	@mkdir -p $(@D) && cp $< $@

$(work)/malta/linked.elf: $(malta_uart)
$(work)/malta/linked.elf: private loader_objects := \
    $(patsubst %/console/uart.o,$(malta_uart),$(loader_objects))

# GTEST_FILTER='console.*' chooses among the tests.
.PHONY: test
test: $(test_program) $(work)/malta/loader.elf
	@LINUX_KERNEL=$(linux) MALTA_IMAGE=$(work)/malta/loader.elf $(test_program)
