#!/bin/sh
# Makes the release a DOS user takes, in OUT:
#   NAME.zip     KAVREL.COM, OSTRUM.COM and the manual KAVREL.TXT
#   NAME.img     a 720 KB FAT12 floppy holding the same three files, for a
#                second drive (it boots nothing of its own)
#   NAME.sha256  the SHA-256 sums of both, as sha256sum -c reads them
# where NAME is kavrel-VERSION.  The manual is checked against the programs
# first (check_manual.sh), and its text gets DOS's CR LF line ends.
#   make_release.sh OUT VERSION MANUAL KAVREL.COM KAVREL.ELF OSTRUM.COM OSTRUM.ELF
# The files carry the time SOURCE_DATE_EPOCH names, or else that of the
# last commit, so the same tree gives the same bytes and the same sums.
set -eu
out=$1; version=$2; manual=$3; kavrel=$4; kavrel_elf=$5; ostrum=$6; ostrum_elf=$7
here=$(cd "$(dirname "$0")" && pwd)
name=kavrel-$version

"$here/check_manual.sh" "$manual" "$version" "$kavrel" "$kavrel_elf" "$ostrum" "$ostrum_elf"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null || stat -c %Y "$manual")
fi
# FAT and zip keep local times: UTC, so the bytes do not depend on where the
# release is made.
TZ=UTC
export SOURCE_DATE_EPOCH TZ

mkdir -p "$out"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/files"
cp "$kavrel" "$stage/files/KAVREL.COM"
cp "$ostrum" "$stage/files/OSTRUM.COM"
sed 's/\r$//; s/$/\r/' "$manual" >"$stage/files/KAVREL.TXT"
files="KAVREL.COM OSTRUM.COM KAVREL.TXT"
for file in $files; do
    chmod 644 "$stage/files/$file"
    touch -d "@$SOURCE_DATE_EPOCH" "$stage/files/$file"
done

# -X: no owner or Unix time fields, -D: no directory entries.
rm -f "$out/$name.zip"
(cd "$stage/files" && zip -q -X -D "$stage/$name.zip" $files)

# The volume label is the name without its dots ("KAVREL11"); the serial
# number comes from the time, like every date on the disk.
label=$(printf 'KAVREL%s' "$version" | tr -d '.' | cut -c 1-11)
serial=$(printf '%08X' $((SOURCE_DATE_EPOCH & 0xFFFFFFFF)))
rm -f "$stage/$name.img"
mformat -i "$stage/$name.img" -C -f 720 -v "$label" -N "$serial" ::
for file in $files; do
    MTOOLS_NO_VFAT=1 mcopy -i "$stage/$name.img" -m "$stage/files/$file" "::$file"
done

mv "$stage/$name.zip" "$stage/$name.img" "$out/"
(cd "$out" && sha256sum "$name.zip" "$name.img" >"$name.sha256")
echo "release: $out/$name.zip, $out/$name.img, $out/$name.sha256"
