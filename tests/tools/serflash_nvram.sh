#!/bin/sh
# The serial flash's NVRAM file as coreutils see it, made by flash_probe runs over a full-size
# image: the records of the programmed pages, the end record, a reload of the region, damaged
# files kept as game.bak, a file of 0xFFFFFFFF, a real write failure (RLIMIT_FSIZE) and a state
# load that keeps a programmed page. Usage: serflash_nvram.sh PATH_TO_FLASH_PROBE
set -u
probe=$1
for tool in od cmp dd stat truncate tail head tr grep; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing"
        [ "${CI:-}" = true ] && exit 1
        exit 77
    fi
done
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

head -c 138412032 /dev/zero | tr '\0' '\377' >image.bin
head -c 2112 /dev/urandom >page7.bin
head -c 2112 /dev/urandom >page40000.bin

# run NVRAM_FOLDER OPS [options...]: output in out.txt and err.txt.
run() {
    nv=$1
    ops=$2
    shift 2
    "$probe" image.bin "$ops" -video none -sound none -nothrottle -nvram_directory "$nv" \
        -state_directory sta -cfg_directory cfg "$@" >out.txt 2>err.txt || fail "probe $ops: exit $? $(cat err.txt)"
}
u32_at_start() { od -An -tu4 -N4 --endian=little "$1" | tr -d ' '; }
u32_at_end() { tail -c 4 "$1" | od -An -tu4 --endian=little | tr -d ' '; }
game=nvram/flashprobe/game

# 1. Two programmed pages: two records and the end record.
run nvram "p7=page7.bin,p40000=page40000.bin"
[ "$(stat -c %s $game)" = 4236 ] || fail "size $(stat -c %s $game)"
[ "$(u32_at_start $game)" = 7 ] || fail "first page number $(u32_at_start $game)"
[ "$(u32_at_end $game)" = 65536 ] || fail "end record $(u32_at_end $game)"
dd if=$game bs=1 skip=4 count=2112 2>/dev/null | cmp -s - page7.bin || fail "page 7 record"
dd if=$game bs=1 skip=2116 count=4 2>/dev/null | od -An -tu4 --endian=little | grep -qw 40000 || fail "second record"
cp $game good.bin

# 2. Nothing changed and no file: a 4-byte file holding the page count.
run fresh -
[ "$(stat -c %s fresh/flashprobe/game)" = 4 ] || fail "empty file size"
[ "$(u32_at_start fresh/flashprobe/game)" = 65536 ] || fail "empty file contents"

# 3. A second run loads the pages into the region.
cp image.bin expect.bin
dd if=page7.bin of=expect.bin bs=2112 seek=7 conv=notrunc 2>/dev/null
dd if=page40000.bin of=expect.bin bs=2112 seek=40000 conv=notrunc 2>/dev/null
run nvram "dump=region.bin"
cmp -s region.bin expect.bin || fail "reloaded region"
[ -e $game.bak ] && fail "a good file was kept as .bak"

# 4. Damaged files: the defaults, and each file kept in turn as game.bak, game.1.bak, game.2.bak;
# no kept copy is overwritten.
n=0
for damage in cut3000 cut2118 appended; do
    cp good.bin $game
    case $damage in
    cut3000) truncate -s 3000 $game ;;
    cut2118) truncate -s 2118 $game ;;
    appended) printf 'x' >>$game ;;
    esac
    cp $game damaged$n.bin
    if [ $n = 0 ]; then kept=$game.bak; else kept=$game.$n.bak; fi
    run nvram "dump=region.bin"
    grep -qxF "Error reading NVRAM file flashprobe/game" err.txt || fail "$damage: no read error: $(cat err.txt)"
    cmp -s region.bin image.bin || fail "$damage: region changed"
    grep -qF "Keeping unusable NVRAM file $game as $kept" err.txt out.txt ||
        fail "$damage: no $kept warning: $(cat err.txt out.txt)"
    [ "$(stat -c %s $game)" = 4 ] || fail "$damage: new file size $(stat -c %s $game)"
    n=$((n + 1))

    # Without "nvram_save" nothing is written or moved.
    cp damaged$((n - 1)).bin $game
    run nvram - -nonvram_save
    cmp -s $game damaged$((n - 1)).bin || fail "$damage: file touched without nvram_save"
    [ -e $game.$n.bak ] && fail "$damage: a backup without nvram_save"
done
cmp -s $game.bak damaged0.bin || fail "game.bak differs from the first damaged file"
cmp -s $game.1.bak damaged1.bin || fail "game.1.bak differs from the second damaged file"
cmp -s $game.2.bak damaged2.bin || fail "game.2.bak differs from the third damaged file"
rm -f $game.bak $game.1.bak $game.2.bak

# 5. A lone 0xFFFFFFFF ends the file at once.
printf '\377\377\377\377' >$game
run nvram "dump=region.bin"
[ -s err.txt ] && grep -q "Error reading" err.txt && fail "0xFFFFFFFF refused"
cmp -s region.bin image.bin || fail "0xFFFFFFFF changed the region"
[ -e $game.bak ] && fail "0xFFFFFFFF kept as .bak"

# 6. A real write failure keeps the previous file and leaves no temporary.
cp good.bin $game
(
    trap '' XFSZ
    ulimit -f 1
    exec "$probe" image.bin "p9=page7.bin" -video none -sound none -nothrottle -nvram_directory nvram \
        -state_directory sta -cfg_directory cfg >out.txt 2>err.txt
)
grep -qF "Error writing NVRAM file flashprobe/game" err.txt || fail "write failure not reported: $(cat err.txt)"
cmp -s $game good.bin || fail "previous file changed"
[ "$(ls nvram/flashprobe | tr '\n' ' ')" = "eeprom game " ] || fail "left behind: $(ls nvram/flashprobe)"

# A state load keeps the page programmed after the save.
run states "save,p12=page7.bin,load"
[ "$(u32_at_start states/flashprobe/game)" = 12 ] || fail "page 12 lost by the state load"
[ "$(stat -c %s states/flashprobe/game)" = 2120 ] || fail "state run file size"

exit $status
