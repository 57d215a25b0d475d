#!/bin/sh
# check_package.sh CMAKE CPACK BUILD_DIR VERSION gui|no-gui LICENSE
#
# Installs the finished build into a scratch prefix with `cmake --install`,
# builds its Debian package with `cpack -G DEB`, unpacks the package into a
# scratch root with `dpkg -x`, and checks what they hold: exactly the
# expected files, the package's fields, the unpacked programs' versions, the
# desktop entry, the icon, the manual pages and the copyright file (against
# the project's LICENSE). Every failed check is reported; the status is 1 if
# any failed.
set -eu

cmake=$1
cpack=$2
build=$3
version=$4
gui=$5
license=$6

for tool in dpkg dpkg-deb desktop-file-validate groff lexgrog readelf; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "FAIL: $tool is missing (scripts/install-deps installs it)" >&2
        exit 1
    fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnvolde-package-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The files (and links) under $1, relative to it, sorted.
file_list() {
    (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
}

# The files an installation holds, under the prefix $1 ("" for the prefix).
expected_files() {
    {
        echo "${1}bin/tarnvolde-cli"
        echo "${1}share/man/man1/tarnvolde-cli.1.gz"
        echo "${1}share/doc/tarnvolde/copyright"
        if [ "$gui" = gui ]; then
            echo "${1}bin/tarnvolde"
            echo "${1}share/applications/tarnvolde.desktop"
            echo "${1}share/icons/hicolor/48x48/apps/tarnvolde.png"
            echo "${1}share/man/man1/tarnvolde.1.gz"
        fi
    } | LC_ALL=C sort
}

# check_files ROOT PREFIX WHAT: ROOT holds exactly the expected files.
check_files() {
    expected_files "$2" >"$scratch/expected"
    file_list "$1" >"$scratch/actual"
    if ! diff -u "$scratch/expected" "$scratch/actual" >"$scratch/diff"; then
        fail "$3 does not hold exactly the expected files:"
        cat "$scratch/diff" >&2
    fi
}

# check_version PROGRAM WHAT
check_version() {
    if [ ! -x "$1" ]; then
        fail "$2: $1 is not an executable file"
        return
    fi
    got=$("$1" --version 2>&1) || fail "$2: --version exited with status $?"
    [ "$got" = "tarnvolde-cli $version" ] ||
        fail "$2: --version printed '$got', not 'tarnvolde-cli $version'"
}

# 1. cmake --install into a scratch prefix.
prefix=$scratch/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    fail "cmake --install failed"
else
    check_files "$prefix" "" "the --prefix installation"
    check_version "$prefix/bin/tarnvolde-cli" "the installed tarnvolde-cli"
fi

# 2. The Debian package, built in a scratch folder from the build's own
# CPack configuration.
if ! (cd "$scratch" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" \
        -B "$scratch/package") >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack -G DEB failed"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$scratch/package/tarnvolde_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
    ls -l "$scratch/package" >&2
    fail "cpack wrote no tarnvolde_${version}_${arch}.deb"
    exit 1
fi

field() {
    dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = tarnvolde ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "the package has no Maintainer"
# A one-line summary, then the long description's lines, each indented by
# one space (" ." between paragraphs).
summary=$(field Description | head -n 1)
[ -n "$summary" ] || fail "the package's Description has no summary line"
if field Description | sed 1d | grep -q -v -E '^ [^ ]' ||
    [ "$(field Description | sed -n 2p)" = " $summary" ]; then
    fail "the package's long description is badly formed:"
    field Description >&2
fi
# The library packages dpkg-shlibdeps finds for what the programs link.
depends=$(field Depends)
expected_depends="libc6 libstdc++6 libwxbase3.2-1"
[ "$gui" = gui ] && expected_depends="$expected_depends libwxgtk3.2-1"
for package in $expected_depends; do
    case ", $depends" in
    *", $package "* | *", $package,"* | *", $package") ;;
    *) fail "Depends lacks $package: $depends" ;;
    esac
done

root=$scratch/root
dpkg -x "$deb" "$root"
check_files "$root" "usr/" "the package"

# Files a user runs or reads belong to root and carry plain permissions.
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print "FAIL: not owned by root: " $0; bad = 1 }
    $1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x)$/ { print "FAIL: permissions: " $0; bad = 1 }
    END { exit bad }' >&2 || fail "the package's files have the wrong owner or permissions"

# 3. The unpacked programs: stripped, and the versions both fronts show.
for program in "$root"/usr/bin/*; do
    if readelf -S "$program" | grep -q '\.debug_info'; then
        fail "usr/bin/${program##*/} is not stripped"
    fi
done
check_version "$root/usr/bin/tarnvolde-cli" "the packaged tarnvolde-cli"
if [ "$gui" = gui ] && ! grep -q -a -F "Tarnvolde $version" "$root/usr/bin/tarnvolde"; then
    fail "usr/bin/tarnvolde holds no window title 'Tarnvolde $version'"
fi

# 4. The desktop entry starts the packaged program and names the packaged icon.
if [ "$gui" = gui ]; then
    desktop=$root/usr/share/applications/tarnvolde.desktop
    # Its hints count too: a missing main category, say, is only a hint.
    if ! report=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$report" ]; then
        fail "desktop-file-validate objects to tarnvolde.desktop: $report"
    fi
    grep -q -x 'Exec=tarnvolde' "$desktop" || fail "tarnvolde.desktop does not run tarnvolde"
    grep -q -x 'Icon=tarnvolde' "$desktop" || fail "tarnvolde.desktop does not name the tarnvolde icon"
    icon=$root/usr/share/icons/hicolor/48x48/apps/tarnvolde.png
    # The PNG signature, then the IHDR chunk's width and height: 48 x 48.
    signature=$(od -A n -t x1 -N 8 "$icon" | tr -d ' \n')
    size=$(od -A n -t x1 -j 16 -N 8 "$icon" | tr -d ' \n')
    [ "$signature" = 89504e470d0a1a0a ] || fail "the icon is not a PNG"
    [ "$size" = 0000003000000030 ] || fail "the icon is not 48x48 (IHDR size $size)"
fi

# 5. The manual pages: gzip files that format without a warning, with a NAME
# section the whatis database can read, and the version in their footer.
for page in "$root"/usr/share/man/man1/*.1.gz; do
    name=${page##*/}
    if ! gzip -t "$page" 2>/dev/null; then
        fail "$name is not a gzip file"
        continue
    fi
    warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $name: $warnings"
    lexgrog "$page" >/dev/null 2>&1 || fail "lexgrog finds no NAME section in $name"
    gzip -dc "$page" | head -n 1 | grep -q -F "\"Tarnvolde $version\"" ||
        fail "$name does not carry the version $version in its .TH line"
done

# 6. The copyright file, in Debian's machine-readable format: the zlib
# licence, the copyright line of LICENSE and its text, each line indented by
# one space and a blank line written as " .".
copyright=$root/usr/share/doc/tarnvolde/copyright
grep -q -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
    fail "the copyright file does not name Debian's machine-readable format"
grep -q -x 'Files: \*' "$copyright" || fail "the copyright file has no 'Files: *' paragraph"
holder=$(sed -n '1s/^Copyright (c) //p' "$license")
grep -q -x -F "Copyright: $holder" "$copyright" || fail "the copyright file lacks 'Copyright: $holder'"
grep -q -x 'License: Zlib' "$copyright" || fail "the copyright file lacks 'License: Zlib'"
sed -n '/^License: Zlib$/,$p' "$copyright" | sed '1d; s/^ //; s/^\.$//' >"$scratch/license.got"
sed '1,2d' "$license" >"$scratch/license.expected"
if ! diff -u "$scratch/license.expected" "$scratch/license.got" >"$scratch/license.diff"; then
    fail "the copyright file's licence text is not that of LICENSE:"
    cat "$scratch/license.diff" >&2
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "The package and the installation hold what they should:"
file_list "$root"
