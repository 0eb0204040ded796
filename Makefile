# make run: install what is missing, build, start the jukebox.
# make test: install what is missing, build, run every test.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUMBLY_WERROR=ON
JOBS ?= 2

.PHONY: setup configure build run test bench fuzz resources contact-sheet clean

setup:
	bash tools/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./tumbly

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	bash tools/bench $(BUILD)

fuzz: setup
	bash tools/fuzz

resources:
	/usr/bin/python3 tools/make_pictures.py
	/usr/bin/python3 tools/make_sounds.py
	/usr/bin/python3 tools/make_tunes.py

contact-sheet:
	/usr/bin/python3 tools/contact_sheet.py /tmp/tumbly-contact.png

clean:
	rm -rf $(BUILD)
