# A thin front over CMake.
#   make run    set up what is missing, build, and open the reader on its guide
#   make test   build everything (with sanitizers) and run every test, the
#               fuzz targets' corpora and a brief run of each included
#   make check  the same build, and every test but the package's (no fuzzing):
#               for a change in progress
#   make golden write the end-to-end tests' golden screens (tests/golden/)
#               from what the reader shows now; review them with git diff
#   make fuzz   run each fuzz target longer (FUZZ_SECONDS each) and add what
#               it finds to its corpus in fuzz/
#   make install / make uninstall   under PREFIX (/usr/local), DESTDIR honoured
#   make deb    a Debian package in build-deb/
#   make bench-terminal  the release reader against less and most, side by side
BUILD ?= build
TEST_BUILD ?= build-test
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_TARGETS = manuscript lines trailer keys bind unicode wide growing
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all run test check golden test-build fuzz fuzz-build setup bench bench-terminal install uninstall deb clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUIRE_TESTS=OFF "-DCMAKE_INSTALL_PREFIX=$(PREFIX)" >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Ctrl-C ends the reader by its signal, and make, which gets it too, would
# report the recipe as interrupted: the recipe's shell lets it pass, and takes
# that end as a quiet one.
run: setup all
	@trap '' INT; status=0; ./$(BUILD)/quire || status=$$?; [ $$status -eq 130 ] || exit $$status

test: test-build
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) fuzz-build
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS)

# The package test builds the Debian package from scratch (the longest test
# by far); check leaves it, and the fuzz runs, to make test.
check: test-build
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) -E '^package$$'

golden: test-build
	cd $(TEST_BUILD) && QUIRE_UPDATE_GOLDEN=1 ctest -j $(JOBS) -E '^package$$' >/dev/null || true
	@git status --short tests/golden

test-build: setup
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUIRE_SANITIZE=ON -DQUIRE_WERROR=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)

# The fuzz targets: libFuzzer needs clang; the sanitizers are always on.
fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUIRE_FUZZ=ON -DQUIRE_TESTS=OFF -DQUIRE_WERROR=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) --target quire_fuzz -j $(JOBS)

# Each target in turn for FUZZ_SECONDS; what it finds that reaches new code
# joins its corpus (commit it), and a crash leaves its input in $(FUZZ_BUILD)/.
fuzz: setup fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/found/$$t && \
	  ./$(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=$(FUZZ_BUILD)/$$t- $(FUZZ_BUILD)/found/$$t fuzz/$$t/corpus || exit 1; \
	  ./$(FUZZ_BUILD)/fuzz/fuzz_$$t -merge=1 fuzz/$$t/corpus $(FUZZ_BUILD)/found/$$t || exit 1; \
	done

bench: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUIRE_TESTS=OFF -DQUIRE_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	./build-bench/bench/quire_bench

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall: all
	./scripts/uninstall.sh $(BUILD) "$(PREFIX)" "$(DESTDIR)"

# The release reader against less and most in pseudo-terminals (not a test: timed).
bench-terminal: setup all
	python3 bench/terminal_bench.py --build $(BUILD)
	python3 bench/terminal_bench.py --build $(BUILD) --view

deb: setup
	./scripts/deb.sh build-deb $(JOBS)

# Installs the build's packages when one is missing (Debian).
setup:
	@./scripts/setup.sh

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) build-bench build-deb
