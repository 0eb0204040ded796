# make run: install what is missing, build the program, start the jukebox.
# make test: install what is missing, build everything with warnings as errors, run every test.
# make deb: build the Debian package (debian/) in build-deb/ and check it with lintian.
BUILD ?= build
DEB_BUILD ?= build-deb
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= 2

.PHONY: setup configure program build run test deb bench fuzz resources screenshots contact-sheet clean

setup:
	bash tools/setup.sh

# Keeps whatever the build folder already chose (warnings as errors after make test).
configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

# Only the program, its audio module and the tunes: no tests, fuzzers or benchmarks.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target tumbly tumbly_music

run: program
	cd $(BUILD) && ./tumbly

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTUMBLY_WERROR=ON -DTUMBLY_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package of debian/, built by dpkg-buildpackage (Debian's hardening flags,
# bind-now included) in a copy of the tracked files, since it writes beside the source;
# installs only what that build needs. The .deb lands in $(DEB_BUILD)/.
deb:
	bash tools/setup.sh --package
	rm -rf $(DEB_BUILD) && mkdir -p $(DEB_BUILD)/src
	git ls-files -z | xargs -0 cp -a --parents -t $(DEB_BUILD)/src
	cd $(DEB_BUILD)/src && dpkg-buildpackage -us -uc -b -j$(JOBS)
	lintian --pedantic --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs $(DEB_BUILD)/tumbly_*.changes
	@echo "Built $$(ls $(DEB_BUILD)/tumbly_*.deb)"

bench: build
	bash tools/setup.sh --bench
	bash tools/bench $(BUILD)

fuzz: setup
	bash tools/fuzz

resources:
	/usr/bin/python3 tools/make_pictures.py
	/usr/bin/python3 tools/make_icons.py
	/usr/bin/python3 tools/make_sounds.py
	/usr/bin/python3 tools/make_tunes.py

# The AppStream screenshots, from the real program under Xvfb.
screenshots: program
	bash tools/make_screenshots.sh $(BUILD)

contact-sheet:
	/usr/bin/python3 tools/contact_sheet.py /tmp/tumbly-contact.png

clean:
	rm -rf $(BUILD) $(DEB_BUILD)
