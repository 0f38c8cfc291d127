# Set-up on a fresh machine: `make run` runs the program, `make test` passes its tests.
BUILD      ?= build
TEST_BUILD ?= build-test
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test bench install clean

# The Debian packages of packages.txt that each target needs.
packages-%:
	@tools/install-packages $(subst +, ,$*)

all: $(BUILD)/kartei

$(BUILD)/kartei: FORCE
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target kartei ixorder

run: packages-build $(BUILD)/kartei
	mkdir -p data
	cd data && ../$(BUILD)/kartei

test: packages-build+test
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKARTEI_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# The speed benchmark (not a test): Release programs, timed side by side
# with sqlite3 and cat.
bench: packages-build+bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target kartei ixorder make_bench_database
	bench/run.sh $(BUILD)
	bench/terminal.sh $(BUILD)

install: $(BUILD)/kartei
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)

FORCE:
