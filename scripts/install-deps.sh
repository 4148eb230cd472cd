#!/usr/bin/env bash
# Installs the Debian packages that building and testing Korvel needs.
# Idempotent: installs only what is missing, and does nothing when all is there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang lld libclang-rt-14-dev
  # JUCE and the libraries its modules link on Linux
  juce-modules-source
  libasound2-dev libfreetype-dev libcurl4-gnutls-dev libx11-dev libxext-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxrender-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev
  fonts-dejavu-core fontconfig
  # tests and benchmarks
  libgtest-dev libbenchmark-dev xvfb xauth
  # renderer: audio files and loudness
  libsndfile1-dev libebur128-dev
  # renderer tests: an independent loudness and true-peak meter
  ffmpeg
  # skin artwork and non-Latin text
  fonts-noto-cjk fonts-dejavu-extra fonts-ipafont-gothic fonts-arphic-gbsn00lp
  # real hosts: Ardour, headless; Audacity, scripted on a virtual display (x11-utils finds its
  # window, iproute2 raises the loopback of its private network)
  ardour audacity x11-utils iproute2
  # update-check tests: a loopback HTTPS server and its certificates
  openssl ca-certificates python3 util-linux
  # the standalone app's JACK audio, and the JACK server its test runs on the dummy driver
  libjack-jackd2-dev jackd2
  # the LV2 plug-in's entry point (the LV2 headers), and its tests: the reference host library
  # and its command-line tools
  lv2-dev liblilv-dev lilv-utils
  # the Debian package: its man page, dependencies, checks, and the clean root it installs into
  help2man dpkg-dev file lintian debootstrap man-db
)

korvel_install_packages "${packages[@]}"
