#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; sourced by scripts/run and scripts/test.
ORBELIN_PACKAGES=(cmake ninja-build g++ clang clang-format pkg-config qt6-base-dev qt6-base-dev-tools
    libqt6opengl6-dev libjpeg62-turbo-dev libexif-dev libgtest-dev googletest libgif-dev
    qt6-image-formats-plugins qt6-svg-dev libheif-dev libjxl-dev libpng-dev libavif-dev
    libavif-bin netpbm libaom-dev libturbojpeg0-dev libjpeg-turbo-progs libtiff-tools
    libwebp-dev libtiff-dev libdav1d-dev zlib1g-dev liblcms2-dev liblcms2-utils libxcb1-dev
    xvfb xauth x11-utils fonts-dejavu-core ghostscript python3
    librsvg2-bin desktop-file-utils appstream groff-base dpkg-dev file lintian)

orbelin_install_deps() {
    local missing=()
    for p in "${ORBELIN_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "Missing Debian packages; run:"
        echo "  sudo apt-get install -y ${missing[*]}"
        return 1
    fi
}
