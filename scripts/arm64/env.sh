# Settings of the 64-bit ARM Linux cross build (sourced after scripts/env.sh, not run).

KORVEL_ARM64_BUILD="$KORVEL_ROOT/build/arm64"

# What the cross build and its tests need: the cross compiler, the emulator the tests run under,
# and the arm64 builds of the libraries that the x86-64 build links (scripts/install-deps.sh).
korvel_arm64_packages=(
    g++-aarch64-linux-gnu qemu-user-static
    # the engine's vector maths on Advanced SIMD
    libsleef-dev:arm64
    # JUCE's modules
    libasound2-dev:arm64 libfreetype-dev:arm64 libcurl4-gnutls-dev:arm64 libx11-dev:arm64
    libxext-dev:arm64 libxrandr-dev:arm64 libxinerama-dev:arm64 libxcursor-dev:arm64
    libxrender-dev:arm64 libjpeg62-turbo-dev:arm64 libpng-dev:arm64 zlib1g-dev:arm64
    # the renderer, the standalone app's JACK, the LV2 entry point
    libsndfile1-dev:arm64 libebur128-dev:arm64 libjack-jackd2-dev:arm64 lv2-dev
    # tests and benchmarks
    libgtest-dev:arm64 libbenchmark-dev:arm64
)

# Installs what is missing, adding arm64 to dpkg's architectures first if it is not there.
korvel_arm64_deps() {
    "$KORVEL_ROOT/scripts/install-deps.sh"
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        dpkg --add-architecture arm64
        apt-get update -qq
    fi
    korvel_install_packages "${korvel_arm64_packages[@]}"
}
