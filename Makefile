# Two entry points: `make run` and `make test`. Everything else is detail.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
TEST_DIR := build/test
RUN_DIR := build/run

.PHONY: run test deps build-test build-run fuzz bench clean

deps:
	@sh scripts/install-deps.sh

build-test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

build-run: deps
	cmake -S . -B $(RUN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE=OFF
	cmake --build $(RUN_DIR) -j $(JOBS) --target fistor

run: build-run
	./$(RUN_DIR)/app/fistor

clean:
	rm -rf build
