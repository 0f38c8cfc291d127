# Set-up on a fresh machine: `make run` runs the program, `make test` passes its tests.
BUILD      ?= build
TEST_BUILD ?= build-test
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX   ?= clang++-16
FUZZ_TARGETS := $(notdir $(wildcard fuzz/corpus/*))
DEB_BUILD  ?= build-deb
CROSS_BUILD ?= build-cross
DEB_VERSION = $(shell dpkg-parsechangelog -l debian/changelog -S Version 2>/dev/null)

.PHONY: all run test bench install format clean fuzz fuzz-build deb deb-test cross-test

# The Debian packages of packages.txt that each target needs.
packages-%:
	@tools/install-packages $(subst +, ,$*)

all: $(BUILD)/kartei

$(BUILD)/kartei: FORCE
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target kartei ixorder

run: packages-build $(BUILD)/kartei
	mkdir -p data
	cd data && ../$(BUILD)/kartei $(ARGS)

test: packages-build+test
	tools/install-locales de_DE.UTF-8 es_ES.UTF-8 de_DE.ISO-8859-1
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKARTEI_SANITIZE=ON \
	  -DKARTEI_WERROR=ON -DBUILD_TESTING=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# The speed benchmark (not a test): Release programs, timed side by side
# with sqlite3 and cat.
bench: packages-build+bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target kartei ixorder make_bench_database
	bench/run.sh $(BUILD)
	bench/terminal.sh $(BUILD)

# Every fuzz target for FUZZ_SECONDS, one after another (`make -j fuzz` runs
# them side by side; `make fuzz-NAME` runs one). New inputs grow a corpus in
# the build directory, beside the committed seeds; a crash input goes to
# fuzz/crashes/NAME/, where `make test` replays it from then on.
fuzz: $(addprefix fuzz-,$(FUZZ_TARGETS))

fuzz-build: packages-build+fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARTEI_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz-%: fuzz-build
	mkdir -p $(FUZZ_BUILD)/corpus/$* fuzz/crashes/$*
	$(FUZZ_BUILD)/fuzz/fuzz_$* -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	  -print_final_stats=1 -artifact_prefix=fuzz/crashes/$*/ \
	  $(FUZZ_BUILD)/corpus/$* fuzz/corpus/$* fuzz/crashes/$*

# The Debian package, built from a copy of the tree (committed or not) in
# DEB_BUILD, where dpkg-buildpackage leaves the .deb beside it; then lintian
# on it, which fails on any error or warning.
deb: packages-build+deb
	rm -rf $(DEB_BUILD)
	mkdir -p $(DEB_BUILD)/kartei-$(DEB_VERSION)
	git ls-files -z --cached --others --exclude-standard | \
	  xargs -0 sh -c 'for f; do [ -e "$$f" ] && printf "%s\0" "$$f"; done' sh | \
	  tar -c --null -T - -f - | tar -x -C $(DEB_BUILD)/kartei-$(DEB_VERSION)
	cd $(DEB_BUILD)/kartei-$(DEB_VERSION) && dpkg-buildpackage -b -us -uc -j$(JOBS)
	lintian --fail-on error,warning --info --display-info $(DEB_BUILD)/kartei_$(DEB_VERSION)_*.deb

# Installs the package that `make deb` built into this machine, uses the
# installed programs as a user would, and removes the package again.
deb-test: deb
	tests/package/install_test.sh $(DEB_BUILD)/kartei_$(DEB_VERSION)_*.deb

# The tests of numbers, totals, record files and file offsets built for i386 and armhf
# (under qemu-user), and their number tables compared with this machine's.
cross-test: packages-cross
	tests/cross/run.sh $(CROSS_BUILD)

install: packages-build $(BUILD)/kartei
	cmake --install $(BUILD) --prefix $(PREFIX)

# Formats every C++ source in place by .clang-format.
format: packages-format
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) $(DEB_BUILD) $(CROSS_BUILD)

FORCE:
