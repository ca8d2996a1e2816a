# The two set-up commands of the README. Both install the system packages
# they need first (scripts/setup.sh does nothing when all are present).

JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build

build:
	sh scripts/setup.sh
	cmake -S . -B build -G Ninja
	cmake --build build -j $(JOBS)

# Build and start the viewer from the repository root, where it finds data/.
run: build
	exec ./build/bin/quorbel

# Build and run every test, then the same suite with AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)
	cmake -S . -B build-asan -G Ninja -DQUORBEL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --test-dir build-asan --output-on-failure -j $(JOBS)
