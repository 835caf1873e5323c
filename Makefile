# A thin front over CMake.
#   make run    set up what is missing, build, and open the reader on its guide
#   make test   build everything (with sanitizers) and run every test
#   make install / make uninstall   under PREFIX (/usr/local), DESTDIR honoured
#   make deb    a Debian package in build-deb/
#   make bench-terminal  the release reader against less, side by side
BUILD ?= build
TEST_BUILD ?= build-test
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all run test setup bench bench-terminal install uninstall deb clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUIRE_TESTS=OFF "-DCMAKE_INSTALL_PREFIX=$(PREFIX)" >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: setup all
	./$(BUILD)/quire

test: setup
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUIRE_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUIRE_TESTS=OFF -DQUIRE_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	./build-bench/bench/quire_bench

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall: all
	./scripts/uninstall.sh $(BUILD) "$(PREFIX)" "$(DESTDIR)"

# The release reader against less in pseudo-terminals (not a test: timed).
bench-terminal: setup all
	python3 bench/terminal_bench.py --build $(BUILD)

deb: setup
	./scripts/deb.sh build-deb $(JOBS)

# Installs the build's packages when one is missing (Debian).
setup:
	@./scripts/setup.sh

clean:
	rm -rf $(BUILD) $(TEST_BUILD) build-bench build-deb
