# Thin wrapper over CMake: `make demo` and `make test` are the two commands of the README.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
CLANG_BUILD ?= build-clang
CMAKE_FLAGS ?=

.PHONY: all bootstrap build build-asan build-tsan build-clang test test-normal test-asan test-tsan test-clang demo bench clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: bootstrap
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOR_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# ThreadSanitizer: the library and the test programs of threads and processes only.
build-tsan: bootstrap
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOR_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)

test-tsan: build-tsan
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 $(TSAN_OPTIONS)" \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)

# The same tree built by clang, which must build it warning-free as g++ does (with the fuzz targets,
# which only clang builds). Not part of `make test`; needs clang++ on the PATH.
build-clang: bootstrap
	CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOR_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(CLANG_BUILD) -j $(JOBS)

test-clang: build-clang
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS)

test-normal: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The three builds run (normal, ASan+UBSan, ThreadSanitizer on the thread and process tests); the target
# fails when any suite fails.
test:
	@$(MAKE) --no-print-directory test-normal; normal=$$?; \
	 $(MAKE) --no-print-directory test-asan; asan=$$?; \
	 $(MAKE) --no-print-directory test-tsan; tsan=$$?; \
	 if [ $$normal -ne 0 ] || [ $$asan -ne 0 ] || [ $$tsan -ne 0 ]; then \
	   echo "make test: normal build exit $$normal, sanitizer build exit $$asan, thread sanitizer build exit $$tsan" >&2; \
	   exit 1; fi

demo: build
	scripts/demo $(BUILD)

bench: build
	scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(CLANG_BUILD)
