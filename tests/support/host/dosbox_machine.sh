# The machine every headless DOSBox of the tests is (sourced, not run): an
# S3 VGA with 16 MB, the normal core as a 386 at full speed, no sound, and
# the screen drawn nowhere.  `dosbox_machine` prints those sections of a
# configuration; the caller adds its own [serial] and [autoexec].
dosbox_machine() {
    cat <<CONF
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=386
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
CONF
}
