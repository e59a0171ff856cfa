# Front door: `make run`, `make test`, `make bench`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
XVFB       := xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96"
CMAKE_ARGS ?=

.PHONY: all deps configure build run test test-sanitize check-windows bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

configure: $(BUILD)/CMakeCache.txt

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/zelvorant

# The window tests fail, rather than skip, when their display cannot be opened.
test: build check-windows
	cd $(BUILD) && ZELVO_REQUIRE_DISPLAY=1 $(XVFB) ctest --output-on-failure -j $(JOBS)

# The same tests once more in a second build folder under AddressSanitizer and UBSan. This pass is
# for memory and undefined-behaviour faults, which the sanitizers report on every run; a window test
# that only ran out of time under the sanitizers' slow-down gets one more try. The Windows tests
# (built with mingw-w64, which has no sanitizers) ran in the first pass already.
test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=ON -DZELVO_WINDOWS_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 ZELVO_REQUIRE_DISPLAY=1 $(XVFB) ctest --output-on-failure -j $(JOBS) --repeat until-pass:2

# Every Windows source is compiled here in syntax-only mode with the mingw-w64 cross compiler; the
# tests run the Windows platform layer itself under Wine (tests/windows).
check-windows: deps
	@JOBS=$(JOBS) scripts/check-windows

bench: build
	$(BUILD)/bin/zelvo_bench
	$(XVFB) $(BUILD)/bin/zelvo_ui_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
