# Set-up on a fresh machine: `make run` runs the program, `make test` passes its tests.
BUILD      ?= build
TEST_BUILD ?= build-test
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test install format clean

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
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKARTEI_SANITIZE=ON \
	  -DKARTEI_WERROR=ON -DBUILD_TESTING=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

install: packages-build $(BUILD)/kartei
	cmake --install $(BUILD) --prefix $(PREFIX)

# Formats every C++ source in place by .clang-format.
format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(TEST_BUILD)

FORCE:
