# The two commands a new machine needs are `make run` and `make test`; both install what is
# missing first.
BUILD := build
WINE_DIR := $(BUILD)/wine

.PHONY: all deps configure build run test package screenshot clean

all: build

deps:
	@scripts/deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake --preset default

build: configure
	cmake --build --preset default

run: build
	scripts/run.sh $(BUILD)

test: build
	ctest --preset default

package: build
	scripts/package.sh $(BUILD)

screenshot: build
	scripts/deps.sh imagemagick x11-utils xdotool fonts-wine
	scripts/screenshot.sh $(BUILD)

clean:
	-scripts/wine-env.sh stop $(WINE_DIR)
	rm -rf $(BUILD)
