#!/bin/sh
# The release as a user gets it: make_release.sh into a directory of its
# own, then
#   - the zip, the image and the checksum file are there, and sha256sum -c
#     accepts the checksums;
#   - the image is a 720 KB FAT12 floppy whose root holds KAVREL.COM,
#     OSTRUM.COM and KAVREL.TXT and nothing else;
#   - the zip holds the same three names, 8.3 and in capitals;
#   - the files unzipped and the files copied off the image are the same
#     bytes, the programs those of the build, the manual its source with
#     CR LF line ends;
#   - a second release of the same tree is the same bytes.
#   check_release.sh MAKE_RELEASE VERSION MANUAL KAVREL.COM KAVREL.ELF OSTRUM.COM OSTRUM.ELF
set -u
absolute() { (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd)" "$(basename "$1")"); }
make_release=$(absolute "$1"); version=$2; manual=$(absolute "$3")
kavrel=$(absolute "$4"); kavrel_elf=$(absolute "$5"); ostrum=$(absolute "$6"); ostrum_elf=$(absolute "$7")
set -- "$version" "$manual" "$kavrel" "$kavrel_elf" "$ostrum" "$ostrum_elf"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
name=kavrel-$version

if ! "$make_release" "$work/first" "$@" >"$work/first.log" 2>&1; then
    cat "$work/first.log"
    echo "FAIL: make_release.sh failed"
    exit 1
fi
cd "$work/first"
for file in "$name.zip" "$name.img" "$name.sha256"; do
    [ -s "$file" ] || fail "$file was not written"
done
sha256sum --quiet -c "$name.sha256" || fail "sha256sum -c refuses $name.sha256"
[ "$(cut -d' ' -f3 "$name.sha256" | tr '\n' ' ')" = "$name.zip $name.img " ] ||
    fail "$name.sha256 does not name the zip and the image: $(cat "$name.sha256")"

# The floppy: 1440 sectors of 512 bytes, media byte F9h, FAT12.
[ "$(stat -c %s "$name.img")" = 737280 ] || fail "the image is $(stat -c %s "$name.img") bytes, not 737,280"
minfo -i "$name.img" :: >"$work/minfo.txt" 2>&1 || fail "minfo cannot read the image"
grep -q '^small size: 1440 sectors' "$work/minfo.txt" || fail "the image is not 1440 sectors"
grep -q '^media descriptor byte: 0xf9' "$work/minfo.txt" || fail "the image's media byte is not F9h"
[ "$(dd if="$name.img" bs=1 skip=54 count=8 2>/dev/null)" = "FAT12   " ] || fail "the boot sector does not say FAT12"
mdir -b -i "$name.img" :: | sed 's|^::/||' | sort >"$work/on_image.txt"
printf '%s\n' KAVREL.COM KAVREL.TXT OSTRUM.COM >"$work/expected.txt"
cmp -s "$work/on_image.txt" "$work/expected.txt" ||
    fail "the image's root holds: $(tr '\n' ' ' <"$work/on_image.txt")"

# The zip: the same names, and nothing else.
unzip -Z1 "$name.zip" | sort >"$work/in_zip.txt"
cmp -s "$work/in_zip.txt" "$work/expected.txt" || fail "the zip holds: $(tr '\n' ' ' <"$work/in_zip.txt")"
grep -v -E '^[A-Z0-9_]{1,8}\.[A-Z0-9_]{1,3}$' "$work/in_zip.txt" >"$work/not83.txt" &&
    fail "names that are not 8.3 in capitals: $(tr '\n' ' ' <"$work/not83.txt")"

# The bytes: unzipped, copied off the image, built.
mkdir "$work/zip" "$work/img"
unzip -q "$name.zip" -d "$work/zip" || fail "unzip failed"
for file in KAVREL.COM OSTRUM.COM KAVREL.TXT; do
    mcopy -n -i "$name.img" "::$file" "$work/img/$file" || fail "mcopy cannot read $file off the image"
    cmp -s "$work/zip/$file" "$work/img/$file" || fail "$file differs between the zip and the image"
done
cmp -s "$work/zip/KAVREL.COM" "$kavrel" || fail "KAVREL.COM is not the built program"
cmp -s "$work/zip/OSTRUM.COM" "$ostrum" || fail "OSTRUM.COM is not the built program"
sed 's/$/\r/' "$manual" | cmp -s - "$work/zip/KAVREL.TXT" ||
    fail "KAVREL.TXT is not the manual with CR LF line ends"
lines=$(wc -l <"$work/zip/KAVREL.TXT")
crlf=$(grep -c "$(printf '\r')\$" "$work/zip/KAVREL.TXT")
[ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "KAVREL.TXT: $crlf of $lines lines end in CR LF"

# Once more, a FAT time step (two seconds) later: no date of the moment
# gets into the files.
cd "$work"
sleep 2
if ! "$make_release" "$work/second" "$@" >"$work/second.log" 2>&1; then
    cat "$work/second.log"
    fail "the second make_release.sh failed"
elif ! cmp -s "$work/first/$name.sha256" "$work/second/$name.sha256"; then
    fail "a second release of the same tree has other sums"
fi

if [ $failures -ne 0 ]; then exit 1; fi
echo "release: $name.zip and $name.img hold KAVREL.COM, OSTRUM.COM and KAVREL.TXT, the same bytes, and repeat exactly"
