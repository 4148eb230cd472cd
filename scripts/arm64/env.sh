# Settings of the 64-bit ARM Linux cross build (sourced after scripts/env.sh, not run).

KORVEL_ARM64_BUILD="$KORVEL_ROOT/build/arm64"

# Installs what is missing (scripts/packages.sh: the native build's lists and arm64's).
korvel_arm64_deps() {
    "$KORVEL_ROOT/scripts/install-deps.sh" tools linux package arm64
}
