# The two commands of this project:
#   make run    builds what is stale and runs the main job in pcsim
#   make test   builds what is stale and runs every test
# and, for users, make dosbox: the terminal in a DOSBox window; make freedos:
# both programs on FreeDOS in QEMU in this terminal, COM1 on pcsim's modem;
# make dist: the release (a zip, a floppy image and their checksums, in
# build/dist/);
# make fuzz runs pcsim on a long series of generated guests under the
# sanitizers.  All of them first install what a fresh Debian machine lacks.

BUILD ?= build
# The build tree's own makefiles run under this one: they need not announce
# every directory they enter.
export GNUMAKEFLAGS = --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

DEBIAN_PACKAGES = cmake make g++ g++-multilib binutils pkg-config \
                  libunicorn-dev libgtest-dev dosbox \
                  libpng-dev zlib1g-dev tmux console-data xvfb xdotool \
                  qemu-system-x86 mtools

# The release's zip and floppy image, and the tests that open them.
DEBIAN_PACKAGES += zip unzip mtools

.PHONY: all run test bench fuzz dosbox freedos dist pictures deps configure build clean

all: build

deps:
	@./tools/install_dependencies.sh $(DEBIAN_PACKAGES)

configure: deps
	@cmake -S . -B $(BUILD) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./tools/demo.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

dosbox: build
	@./tools/dosbox.sh $(BUILD)

freedos: build
	@./tools/freedos.sh $(BUILD)

bench: build
	@cmake --build $(BUILD) --target bench

# 30 minutes of emulated time of the terminal popped up and capturing a
# stream from the host at 128 characters a second.
soak: build
	@cmake --build $(BUILD) --target soak

fuzz: build
	@cmake --build $(BUILD) --target fuzz

dist: build
	@cmake --build $(BUILD) --target dist

# The README's pictures, from the tour's screens.
pictures: build
	@./tools/tour.sh $(BUILD)/pcsim/pcsim $(BUILD)/dos $(BUILD)/tour >/dev/null
	@mkdir -p docs/pictures
	@cp $(BUILD)/tour/3-dial.png docs/pictures/terminal-over-program.png
	@cp $(BUILD)/tour/7-ostrum.png docs/pictures/monitor-over-program.png
	@echo "docs/pictures: terminal-over-program.png monitor-over-program.png"

clean:
	rm -rf $(BUILD)
