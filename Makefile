# The two commands a new machine needs are `make run` and `make test`; both install what is
# missing first.
BUILD := build
WINE_DIR := $(BUILD)/wine

.PHONY: all deps configure build run test package screenshot clean bench bench-hid

all: build

deps:
	@scripts/deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake --preset default

build: configure
	cmake --build --preset default

# run and demo build only what they start, and the fonts that draw the window's caption buttons.
run: configure
	@scripts/deps.sh fonts-wine
	cmake --build --preset default --target quelna
	scripts/run.sh $(BUILD)

# Quelna with the virtual stick beside it, in place of a force-feedback joystick.
.PHONY: demo demo-screenshot
demo: configure
	@scripts/deps.sh fonts-wine
	cmake --build --preset default --target quelna virtual_dinput8 virtual_stick
	scripts/demo.sh $(BUILD)

demo-screenshot: build
	scripts/deps.sh imagemagick x11-utils xdotool fonts-wine
	scripts/demo-screenshot.sh $(BUILD)

# The Simulator settings dialog with its plot, for the README.
.PHONY: dialog-screenshot
dialog-screenshot: build
	scripts/deps.sh imagemagick x11-utils xdotool fonts-wine
	scripts/dialog-screenshot.sh $(BUILD)

# The notification-area icon in both states, for the README.
.PHONY: tray-screenshot
tray-screenshot: build
	scripts/deps.sh imagemagick x11-utils xdotool fonts-wine
	scripts/tray-screenshot.sh $(BUILD)

test: build fuzz-build
	ctest --preset default

# The parsers' harnesses, built natively with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (tests/fuzz/README.md). `make test` replays their corpora;
# `make fuzz` runs each for FUZZ_SECONDS on every core and keeps new coverage in its corpus.
FUZZ_BUILD := $(BUILD)/fuzz
FUZZ_SECONDS ?= 60
.PHONY: fuzz-build fuzz
fuzz-build: deps
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || cmake -S tests/fuzz -B $(FUZZ_BUILD) \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j 8

fuzz: fuzz-build
	tests/fuzz/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The whole-program tests once under Wine's heap checking, with a build of its own whose
# undefined behaviour traps: 0 heap errors and no trap, or it fails (README: what neither sees).
HEAP_BUILD := $(BUILD)-heap
.PHONY: test-heap
test-heap: deps
	@test -f $(HEAP_BUILD)/CMakeCache.txt || cmake --preset default -B $(HEAP_BUILD) -DQUELNA_UBSAN_TRAP=ON
	cmake --build $(HEAP_BUILD) -j 8
	scripts/test-heap.sh $(HEAP_BUILD)

# The tier with a real simulator: FlightGear (about 1.8 GB, installed once) and quelna.exe
# under Wine coupled to it.
.PHONY: test-sim
test-sim: build
	@scripts/deps.sh flightgear
	scripts/test-sim.sh $(BUILD)

package: configure
	cmake --build --preset default --target quelna
	scripts/package.sh $(BUILD)

screenshot: build
	scripts/deps.sh imagemagick x11-utils xdotool fonts-wine
	scripts/screenshot.sh $(BUILD)

# The benchmark runs in a Wine environment of its own, never in the tests' one, and stops it
# whatever the outcome. The machine's facts are read here, on the Unix side, and the coupling's
# flood is sent from here too (scripts/udp-flood.py), as fast as it is asked. BENCH_EXE times
# another build of quelna.exe with this benchmark, to compare two versions.
BENCH_EXE ?= $(CURDIR)/$(BUILD)/quelna.exe
bench: build
	@scripts/deps.sh python3
	scripts/wine-env.sh start $(BUILD)/bench-wine
	mkdir -p $(BUILD)/bench/work && cd $(BUILD)/bench/work && rm -f flood-port && \
	{ python3 $(CURDIR)/scripts/udp-flood.py flood-port & flood=$$!; } && \
	for i in $$(seq 50); do test -s flood-port && break; sleep 0.1; done && \
	test -s flood-port || { echo "bench: the flood sender did not start"; kill $$flood; exit 1; }; \
	QUELNA_WINE_DIR=$(CURDIR)/$(BUILD)/bench-wine WINEDLLOVERRIDES='mscoree,mshtml=;dinput8=n,b' \
	$(CURDIR)/scripts/wine-exec.sh ../quelna_bench.exe $(BENCH_EXE) \
	$(CURDIR)/$(BUILD)/virtual-joystick/dinput8.dll ../idle_loop.exe ../heap_probe.exe \
	"$$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)" "$$(nproc)" \
	"$$(. /etc/os-release && echo "$$PRETTY_NAME") $$(uname -sr)" "$$(wine --version 2>/dev/null)" \
	"$$(cat flood-port)"; \
	status=$$?; kill $$flood; \
	$(CURDIR)/scripts/wine-env.sh stop $(CURDIR)/$(BUILD)/bench-wine >/dev/null; exit $$status

# The same on the real stack: Wine's own DirectInput with the tests' virtual HID stick, in a Wine
# environment of its own.
bench-hid: build
	scripts/hid-env.sh start $(BUILD)/hid-bench-wine $(BUILD)/hid
	mkdir -p $(BUILD)/bench/hid-work && cd $(BUILD)/bench/hid-work && \
	QUELNA_WINE_DIR=$(CURDIR)/$(BUILD)/hid-bench-wine \
	$(CURDIR)/scripts/wine-exec.sh ../quelna_hid_bench.exe $(CURDIR)/$(BUILD)/quelna.exe ../idle_loop.exe; \
	status=$$?; $(CURDIR)/scripts/hid-env.sh stop $(CURDIR)/$(BUILD)/hid-bench-wine >/dev/null; exit $$status

clean:
	-scripts/wine-env.sh stop $(WINE_DIR)
	-scripts/wine-env.sh stop $(BUILD)/hid-wine
	-scripts/wine-env.sh stop $(HEAP_BUILD)/wine
	rm -rf $(BUILD) $(HEAP_BUILD)
