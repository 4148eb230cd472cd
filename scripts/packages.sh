# The Debian packages Korvel needs, one list per purpose (sourced by scripts/install-deps.sh and
# scripts/windows/deps.sh; not run).

# Configuring and compiling, for any target system.
korvel_packages_tools=(build-essential cmake ninja-build ccache pkg-config python3
  # lossless restart markers in the 2x JPEG strips (cmake/KorvelEmbed.cmake)
  libjpeg-turbo-progs)

# The Linux plug-ins, app and renderer: JUCE and the libraries its modules link, the LV2 headers of
# the LV2 entry point, JACK for the app, audio files and loudness for the renderer, and the
# typefaces of the face and of its non-Latin text.
korvel_packages_linux=(
  juce-modules-source
  libasound2-dev libfreetype-dev libcurl4-gnutls-dev libx11-dev libxext-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxrender-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev
  lv2-dev libjack-jackd2-dev libsndfile1-dev libebur128-dev
  fonts-dejavu-core fonts-dejavu-extra fontconfig fonts-noto-cjk fonts-ipafont-gothic fonts-arphic-gbsn00lp
)

# The Debian package: its manual pages, dependencies and checks, and the clean root it is
# installed into.
korvel_packages_package=(help2man dpkg-dev file lintian debootstrap man-db)

# The Linux tests and benchmarks.
korvel_packages_tests=(
  # the sanitizer builds
  clang lld libclang-rt-14-dev
  libgtest-dev libbenchmark-dev xvfb xauth
  # the app's tests press its keys through the X server's test extension
  libxtst-dev
  # independent loudness and true-peak meters for the renderer's tests: ffmpeg, and a reference
  # of the tests' own on Debian's numpy and scipy (run by /usr/bin/python3)
  ffmpeg python3-numpy python3-scipy
  # real hosts: Ardour, headless; Audacity, scripted on a virtual display (x11-utils finds its
  # window, iproute2 raises the loopback of its private network); lilv and its tools; JACK
  ardour audacity x11-utils iproute2 liblilv-dev lilv-utils jackd2
  # the update check's loopback HTTPS server and its certificates
  openssl ca-certificates util-linux
)

# The Windows build (mingw-w64, Debian's JUCE, NSIS for the installer, dpkg-dev to fetch the
# libraries' sources) and its tests under Wine (Google Test's sources, a virtual display, the
# face comparison's ImageMagick, user locales, the update check's server).
korvel_packages_windows=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  juce-modules-source nsis dpkg-dev
  wine wine64 libgtest-dev xvfb xauth imagemagick locales openssl util-linux
)

# The 64-bit ARM cross build and its tests: the cross compiler, the emulator the tests run under,
# and the arm64 builds of the libraries the x86-64 build links (dpkg must know arm64: see
# scripts/install-deps.sh).
korvel_packages_arm64=(
    g++-aarch64-linux-gnu qemu-user-static
    # JUCE's modules
    libasound2-dev:arm64 libfreetype-dev:arm64 libcurl4-gnutls-dev:arm64 libx11-dev:arm64
    libxext-dev:arm64 libxrandr-dev:arm64 libxinerama-dev:arm64 libxcursor-dev:arm64
    libxrender-dev:arm64 libjpeg62-turbo-dev:arm64 libpng-dev:arm64 zlib1g-dev:arm64
    # the renderer, the standalone app's JACK, the LV2 entry point
    libsndfile1-dev:arm64 libebur128-dev:arm64 libjack-jackd2-dev:arm64 lv2-dev
    # tests and benchmarks
    libgtest-dev:arm64 libbenchmark-dev:arm64
    # the fit of the NEON kernel's exp and log10 (scripts/arm64/fit-neon-maths.py)
    python3-mpmath
)
