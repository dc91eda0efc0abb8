#!/usr/bin/env bash
# Builds, once, the Windows libraries that Debian's JUCE expects from the
# system, into <build-dir>/deps/prefix:
#   - libjpeg and libpng, static, from Debian's own source packages;
#   - expat, static, from Debian's source package (the plug-in's XML reader);
#   - GoogleTest, static, from the sources Debian's googletest package ships.
# zlib comes as Debian's MinGW package. Nothing is fetched except through
# apt from the archive this machine is already configured for.
#
# Usage: scripts/build-windows-deps.sh [build-dir]   (default: build-win)
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(realpath -m "${1:-${repo_root}/build-win}")
deps_dir="${build_dir}/deps"
prefix="${deps_dir}/prefix"
toolchain="${repo_root}/cmake/mingw-w64-x86_64.cmake"
mingw_root=/usr/x86_64-w64-mingw32
jobs=$(nproc)

"${repo_root}/scripts/install-windows-packages.sh"

mkdir -p "${deps_dir}/src" "${deps_dir}/work" "${prefix}"

log() { printf '[windows-deps] %s\n' "$*"; }

#------------------------------------------------------------------------------
# A private apt configuration that adds deb-src entries for the suites this
# machine already uses, so the system's own sources list stays untouched.
apt_dir="${deps_dir}/apt"
apt_options=()

prepare_source_lists()
{
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME}")

    mkdir -p "${apt_dir}/sources.list.d" "${apt_dir}/lists/partial" "${apt_dir}/cache/archives/partial"
    : > "${apt_dir}/sources.list"
    rm -f "${apt_dir}"/sources.list.d/*

    # One-line entries: every "deb" line of the distribution's suites.
    local list
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "${list}" ] || continue
        awk -v codename="${codename}" '
            $1 == "deb" && $0 ~ ("[[:space:]]" codename "([-/][^[:space:]]*)?[[:space:]]") {
                sub(/^deb/, "deb-src"); print }' "${list}" >> "${apt_dir}/sources.list"
    done

    # deb822 entries: the stanzas whose suites are the distribution's.
    local sources
    for sources in /etc/apt/sources.list.d/*.sources; do
        [ -f "${sources}" ] || continue
        awk -v codename="${codename}" '
            BEGIN { RS = ""; ORS = "\n\n" }
            {
                keep = 0
                n = split($0, lines, "\n")
                for (i = 1; i <= n; ++i)
                    if (lines[i] ~ /^Suites:/ && lines[i] ~ ("[[:space:]]" codename "([-/][^[:space:]]*)?([[:space:]]|$)"))
                        keep = 1
                if (! keep) next
                out = ""
                for (i = 1; i <= n; ++i)
                {
                    line = lines[i]
                    if (line ~ /^Types:/) line = "Types: deb-src"
                    out = out line "\n"
                }
                printf "%s\n", out
            }' "${sources}" > "${apt_dir}/sources.list.d/$(basename "${sources}")"
    done

    apt_options=(
        -o "Dir::Etc::SourceList=${apt_dir}/sources.list"
        -o "Dir::Etc::SourceParts=${apt_dir}/sources.list.d"
        -o "Dir::State::Lists=${apt_dir}/lists"
        -o "Dir::Cache=${apt_dir}/cache"
        -o "APT::Sandbox::User=$(id -un)"
    )

    if ! compgen -G "${apt_dir}/lists/*Sources*" >/dev/null; then
        log "reading the source package lists"
        apt-get "${apt_options[@]}" -q update
    fi
}

source_versions()
{
    apt-cache "${apt_options[@]}" showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -u \
        | sort -r -V
}

# Fetches and unpacks a source package, trying the newest version first: a
# mirror may list a security update whose files it does not carry yet.
fetch_source()
{
    local package=$1 version
    for version in $(source_versions "${package}"); do
        log "fetching the source package ${package} ${version}" >&2
        if (cd "${deps_dir}/src" && apt-get "${apt_options[@]}" -q source "${package}=${version}" >&2); then
            return 0
        fi
    done
    return 1
}

# Unpacks a Debian source package (patches applied) and prints its folder.
unpack_source()
{
    local package=$1 folder
    folder=$(find "${deps_dir}/src" -mindepth 1 -maxdepth 1 -type d -name "${package}-*" | head -n 1)
    if [ -z "${folder}" ]; then
        [ ${#apt_options[@]} -gt 0 ] || prepare_source_lists >&2
        if ! fetch_source "${package}"; then
            # The lists kept from an earlier run may be older than the mirror.
            log "reading the source package lists again" >&2
            apt-get "${apt_options[@]}" -q update >&2
            fetch_source "${package}" || true
        fi
        folder=$(find "${deps_dir}/src" -mindepth 1 -maxdepth 1 -type d -name "${package}-*" | head -n 1)
    fi
    [ -n "${folder}" ] || { echo "no unpacked source for ${package}" >&2; exit 1; }
    echo "${folder}"
}

cmake_cross()
{
    cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="${toolchain}" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="${prefix}" -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER= \
          -Wno-dev "$@"
}

done_stamp() { echo "${prefix}/.built-$1"; }

#------------------------------------------------------------------------------
build_libjpeg()
{
    [ -f "$(done_stamp libjpeg)" ] && return
    local source
    source=$(unpack_source libjpeg-turbo)
    log "building libjpeg from $(basename "${source}")"
    rm -rf "${deps_dir}/work/libjpeg"
    cmake_cross -S "${source}" -B "${deps_dir}/work/libjpeg" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null
    cmake --build "${deps_dir}/work/libjpeg" -j "${jobs}" >/dev/null
    cmake --install "${deps_dir}/work/libjpeg" >/dev/null

    # JUCE's loader includes the library's internals (JPEG_INTERNALS).
    cp "${source}/jpegint.h" "${prefix}/include/"

    # JUCE pulls libjpeg's 'boolean' into its own namespace, but the Windows
    # jconfig.h leaves the typedef out whenever windows.h has made one; both
    # are unsigned char, so declaring it unconditionally is safe.
    local jconfig="${prefix}/include/jconfig.h"
    perl -0pi -e 's{#ifndef __RPCNDR_H__[^\n]*\n(typedef unsigned char boolean;)\n#endif}{$1}' "${jconfig}"
    grep -q '^typedef unsigned char boolean;' "${jconfig}" \
        || { echo "unexpected jconfig.h layout: ${jconfig}" >&2; exit 1; }
    basename "${source}" > "$(done_stamp libjpeg)"
}

build_libpng()
{
    [ -f "$(done_stamp libpng)" ] && return
    local source
    source=$(unpack_source libpng1.6)
    log "building libpng from $(basename "${source}")"
    rm -rf "${deps_dir}/work/libpng"
    cmake_cross -S "${source}" -B "${deps_dir}/work/libpng" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_INCLUDE_DIR="${mingw_root}/include" -DZLIB_LIBRARY="${mingw_root}/lib/libz.a" \
        -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_PROGRAMS=ON >/dev/null
    cmake --build "${deps_dir}/work/libpng" -j "${jobs}" >/dev/null
    cmake --install "${deps_dir}/work/libpng" >/dev/null
    basename "${source}" > "$(done_stamp libpng)"
}

build_expat()
{
    [ -f "$(done_stamp expat)" ] && return
    local source
    source=$(unpack_source expat)
    log "building expat from $(basename "${source}")"
    rm -rf "${deps_dir}/work/expat"
    # Debian's source keeps the library in the upstream repository's expat/ folder.
    cmake_cross -S "${source}/expat" -B "${deps_dir}/work/expat" \
        -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
        -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF >/dev/null
    # Debian's security patches test "XML_DTD == 1", as its own autotools
    # build defines it; expat's CMake build defines the macro empty.
    local config="${deps_dir}/work/expat/expat_config.h"
    sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "${config}"
    grep -q '^#define XML_DTD 1$' "${config}" || { echo "unexpected expat_config.h layout: ${config}" >&2; exit 1; }
    cmake --build "${deps_dir}/work/expat" -j "${jobs}" >/dev/null
    cmake --install "${deps_dir}/work/expat" >/dev/null
    basename "${source}" > "$(done_stamp expat)"
}

build_googletest()
{
    [ -f "$(done_stamp googletest)" ] && return
    log "building GoogleTest from /usr/src/googletest"
    rm -rf "${deps_dir}/work/googletest"
    cmake_cross -S /usr/src/googletest -B "${deps_dir}/work/googletest" \
        -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -DBUILD_SHARED_LIBS=OFF \
        -Dgtest_disable_pthreads=OFF >/dev/null
    cmake --build "${deps_dir}/work/googletest" -j "${jobs}" >/dev/null
    cmake --install "${deps_dir}/work/googletest" >/dev/null
    dpkg-query -W -f='${Version}\n' googletest > "$(done_stamp googletest)"
}

build_libjpeg
build_libpng
build_expat
build_googletest
log "ready in ${prefix}"
