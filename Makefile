# Two entry points: `make run` and `make test`. Everything else is detail.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
TEST_DIR := build/test
RUN_DIR := build/run
BENCH_DIR := build/bench
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := $(patsubst fuzz/fuzz_%.cpp,%,$(sort $(wildcard fuzz/fuzz_*.cpp)))

.PHONY: run test deps build-test build-run fuzz bench clean

deps:
	@sh scripts/install-deps.sh

# The test tree is built by Ninja (make's recursive passes over a few hundred
# steps cost most of a minute) and linked by lld. A tree another generator
# made is built anew. The compilers and the assembler take their memory from
# malloc in transparent huge pages where the machine offers them (glibc 2.35
# or later; others ignore the setting): a sanitized compile touches a few
# gigabytes, and its faults on 4 KiB pages were a fifth of the build's
# processor time.
# The library and the simulators are linked into each test program, which
# sits at a fixed address: a sanitized library carries half a million
# relocations (each sanitizer check's data points at its source line), and
# as a shared library every one of the run's few hundred test processes
# wrote them again at start, a page fault for each page of that data. Linked
# in, they are settled once, by the linker; the extra link work is a few
# processor-seconds of the build against about a minute and a half of the
# tests' own.
TEST_LINK := -fuse-ld=lld
TEST_BUILD_ENV := GLIBC_TUNABLES=glibc.malloc.hugetlb=1
build-test: deps
	@if [ -f $(TEST_DIR)/CMakeCache.txt ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$$' $(TEST_DIR)/CMakeCache.txt; then \
	  echo "$(TEST_DIR) was made by another generator: building it anew with Ninja"; rm -rf $(TEST_DIR); fi
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON -DVORN_SHARED=OFF -DVORN_DEBUG_INFO=-g1 \
	  -DVORN_OTIMIZACAO_BIBLIOTECAS=-Og \
	  -DCMAKE_EXE_LINKER_FLAGS="$(TEST_LINK)" -DCMAKE_SHARED_LINKER_FLAGS="$(TEST_LINK)" -DCMAKE_MODULE_LINKER_FLAGS="$(TEST_LINK)"
	$(TEST_BUILD_ENV) cmake --build $(TEST_DIR) -j $(JOBS)

# scripts/roda-testes.sh: CTest, with the tests' temporary files in memory
# where the machine allows (the reason is in the script).
test: build-test
	cd $(TEST_DIR) && $(CURDIR)/scripts/roda-testes.sh --output-on-failure -j $(JOBS) --timeout 300

build-run: deps
	cmake -S . -B $(RUN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE=OFF
	cmake --build $(RUN_DIR) -j $(JOBS) --target fistor vornimpressora

# The test window. Unless VORN_COM1 is set already, or PORTAS=reais asks for
# the machine's own ports, COM1 is a SIMULATED Bematech printer on a
# pseudo-terminal (tests/ferramentas), started here and stopped when the
# window closes.
PORTAS ?= simulada
run: build-run
	@if [ -n "$$VORN_COM1" ] || [ "$(PORTAS)" = "reais" ]; then \
	  exec ./$(RUN_DIR)/app/fistor; \
	fi; \
	saida=$(RUN_DIR)/impressora_simulada.txt; rm -f $$saida; \
	./$(RUN_DIR)/tests/vornimpressora bematech > $$saida < /dev/null & \
	pid=$$!; trap 'kill $$pid 2>/dev/null' EXIT INT TERM; \
	for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do [ -s $$saida ] && break; sleep 0.1; done; \
	pty=$$(head -n 1 $$saida); \
	if [ -z "$$pty" ]; then echo "the simulated printer did not start"; exit 1; fi; \
	echo "COM1 -> $$pty: a SIMULATED Bematech printer (make run PORTAS=reais for the real ports)"; \
	VORN_COM1=$$pty ./$(RUN_DIR)/app/fistor

# Timings of the command path (README.md, "Benchmarks"): a Release tree
# without sanitizers, then the program (Google Benchmark; BENCH_ARGS passes
# its options, e.g. BENCH_ARGS="--benchmark_filter=recibo --benchmark_format=json").
BENCH_ARGS ?=
bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DVORN_SANITIZE=OFF -DVORN_TESTS=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS) --target vornbench
	./$(BENCH_DIR)/bench/vornbench $(BENCH_ARGS)

# Each fuzz target for FUZZ_SECONDS (README.md, "Fuzzing"). New inputs go to
# $(FUZZ_DIR)/corpus/<target>, findings to $(FUZZ_DIR)/findings/.
fuzz: deps
	cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@mkdir -p $(FUZZ_DIR)/findings
	@falhas=""; for t in $(FUZZ_TARGETS); do \
	  echo "== fuzz_$$t: $(FUZZ_SECONDS) s"; \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t; \
	  ./$(FUZZ_DIR)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=30 -rss_limit_mb=2048 \
	    -artifact_prefix=$(FUZZ_DIR)/findings/$$t- -print_final_stats=1 \
	    $(FUZZ_DIR)/corpus/$$t fuzz/corpus/$$t > $(FUZZ_DIR)/$$t.log 2>&1 \
	    || falhas="$$falhas $$t"; \
	  grep -E "^Done" $(FUZZ_DIR)/$$t.log || true; \
	done; \
	if [ -n "$$falhas" ]; then echo "findings in:$$falhas (see $(FUZZ_DIR)/<target>.log)"; exit 1; fi

clean:
	rm -rf build
