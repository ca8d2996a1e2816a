# The two set-up commands of the README. Both install the system packages
# they need first (scripts/setup.sh does nothing when all are present).

JOBS := $(shell nproc 2>/dev/null || echo 2)
# The builds of the tests (and of CI, which runs make test) stop at a
# compiler warning; make run alone leaves a build's setting as it is (off in
# a fresh one).
WERROR :=
test test-windows: WERROR := -DQUORBEL_WERROR=ON

.PHONY: run test test-windows build

build:
	sh scripts/setup.sh
	cmake -S . -B build -G Ninja $(WERROR)
	cmake --build build -j $(JOBS)

# Build and start the viewer from the repository root, where it finds data/.
run: build
	exec ./build/bin/quorbel

# Build and run every test, then the same suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short fixed run of each fuzz target
# (fuzz/README.md gives the long one), then the 32-bit Windows build under
# Wine (its tests, and its quorbel-cli.exe against the Linux build's
# quorbel-cli).
test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)
	cmake -S . -B build-asan -G Ninja -DQUORBEL_SANITIZE=ON $(WERROR)
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --test-dir build-asan --output-on-failure -j $(JOBS)
	cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ $(WERROR)
	cmake --build build-fuzz -j $(JOBS)
	ctest --test-dir build-fuzz --output-on-failure -j $(JOBS)
	$(MAKE) test-windows

# The Windows build alone: build-win, with the toolchain file of cmake/.
test-windows: build
	cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
		-DQUORBEL_LINUX_CLI=$(CURDIR)/build/bin/quorbel-cli $(WERROR)
	cmake --build build-win -j $(JOBS)
	ctest --test-dir build-win --output-on-failure -j $(JOBS)
