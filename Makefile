# Thin wrapper over CMake: `make demo` and `make test` are the two commands of the README.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?=

.PHONY: all bootstrap build build-asan test test-normal test-asan demo bench clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: bootstrap
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOR_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-normal: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Both builds run; the target fails when either suite fails.
test:
	@$(MAKE) --no-print-directory test-normal; normal=$$?; \
	 $(MAKE) --no-print-directory test-asan; asan=$$?; \
	 if [ $$normal -ne 0 ] || [ $$asan -ne 0 ]; then \
	   echo "make test: normal build exit $$normal, sanitizer build exit $$asan" >&2; exit 1; fi

demo: build
	scripts/demo $(BUILD)

bench: build
	scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
