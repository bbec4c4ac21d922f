#!/usr/bin/env bash
# The main job: takes the example song from its score down the whole road, to the VGM files a
# listener plays and the files a TI-99/4A program uses, drawing the song on the way.
#   scripts/road.sh <bin folder> <work folder>
# The work folder is made if needed and must hold no song files yet. Every step shows the command
# it runs and what the program printed; the first program that is missing or fails stops the road.
set -eu
if [ $# -ne 2 ]; then
  echo "usage: scripts/road.sh <bin folder> <work folder>"
  exit 2
fi
examples=$(cd "$(dirname "$0")/../examples" && pwd)
bin=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
cd "$work"
# bankfit starts the compressor by name: the one beside the programs is found first.
export PATH="$bin:$PATH"

song=frere
ch() { echo "${song}_$1.60hz"; }
# The tools back up what they rewrite and never replace a backup, so the road starts from a clean folder.
if ls ${song}_* ${song}.* >/dev/null 2>&1; then
  echo "$work already holds files of the song; give the road a folder of its own."
  exit 2
fi

# step <what it does> <program> <arguments...>
step() {
  local what=$1 tool=$2
  shift 2
  echo
  echo "== $what"
  echo "\$ $tool $*"
  if [ ! -x "$bin/$tool" ]; then
    echo "!! $tool is missing from $bin: build or install every program first"
    exit 1
  fi
  local rc=0
  "$bin/$tool" "$@" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "!! $tool stopped with exit code $rc"
    exit 1
  fi
}

# The preview players print nothing while they render, so the road says what the WAV file holds.
wav_summary() {
  local rate bytes
  rate=$(od -An -t u4 -j 24 -N 4 "$1" | tr -d ' ')
  bytes=$(od -An -t u4 -j 40 -N 4 "$1" | tr -d ' ')
  echo "$1: $(( bytes / 2 )) samples at $rate Hz, $(( bytes / 2 / rate )).$(( bytes / 2 * 10 / rate % 10 )) seconds"
}

echo "== The example song: $(head -n 1 "$examples/frere_jacques.score" | sed 's/^# //')"
echo "\$ awk -f score.awk frere_jacques.score"
awk -f "$examples/score.awk" "$examples/frere_jacques.score"

step "Which channels sound, and how much" deadscan "$(ch ton00)"
step "Trim the silence a recording leaves at both ends" cropquiet "$(ch ton00)"
step "Pad a short, known silence back: half a second before, one second after" addquiet 30 60 "$(ch ton00)"
step "Raise the whole song to full volume" loudnorm "$(ch ton00)"
step "Move the drums onto the SN76489's three fixed noise rates" hisssnap "$(ch noi00)"

# The AY-3-8910 and the SID play the bass as it is; they start from the song as it stands now.
mkdir -p full
cp "$(ch ton00)" "$(ch ton01)" "$(ch ton02)" "$(ch noi00)" full/
echo
echo "== Keep the song with its bass in tone for the AY-3-8910 and the SID: full/"

step "Draw the song before notebudget and rumbler" songview "$(ch ton00)" song-before.png
step "Give the song a budget of 80 of the 256 tones a bank holds" notebudget -notes 80 "$(ch ton00)"
step "Move the bass the SN76489 cannot play into periodic noise" rumbler "$(ch ton00)"
step "Merge the new bass noise channel into the drums' channel" hissblend "$(ch noi00)" "$(ch noi03)"
step "Check the channels again: the bass channel is now silent" deadscan "$(ch ton00)"
step "Draw the song after notebudget and rumbler" songview "$(ch ton00)" song-after.png
step "Draw the song after them over the song before, the rows they changed marked" \
  songview -diff "full/$(ch ton00)" "$(ch ton00)" song-changes.png

step "Fold the song into SN76489 registers" target76489 "$(ch ton00)" "$(ch ton01)" "$(ch ton02)" "$(ch noi00)" $song.sn.psg
step "Fold the full song into AY-3-8910 registers" target8910 \
  "full/$(ch ton00)" "full/$(ch ton01)" "full/$(ch ton02)" "full/$(ch noi00)" $song.ay.psg
step "Fold the three tone channels into SID registers" target6581 \
  "full/$(ch ton00)" "full/$(ch ton01)" "full/$(ch ton02)" $song.sid.psg
step "Draw what the SN76489 is given" songview $song.sn.psg $song.sn.png

step "Write an SN VGM file to listen to" logrender $song.sn.psg $song.sn.vgm
step "Write an AY VGM file to listen to" logrender -ay $song.ay.psg $song.ay.vgm
step "Identify the SN VGM file" chipsniff $song.sn.vgm
step "Identify the AY VGM file" chipsniff $song.ay.vgm

mkdir -p readback
step "Read the SN VGM file back into channel files" vgmread $song.sn.vgm readback/$song
step "Check that the channels read back sound as the song's did" deadscan -q readback/$(ch ton00)

step "Write the TI sound list" cuebuild $song.sn.psg $song.bin
step "Read the TI sound list back into channel files" cueread $song.bin
step "Check that the list read back sounds in the song's rows" deadscan -q $song.bin_ton00.60hz

# bankpack writes back-references relative to their field, as the preview players and bankinspect
# read them; logrender reads such a bank with -relative.
step "Pack the SN song into a bank" bankpack -sn $song.sn.psg $song.sn.sbf
step "Pack the AY song into a bank" bankpack -ay $song.ay.psg $song.ay.sbf
step "Look into the SN bank's stream of the first voice's volumes" bankinspect $song.sn.sbf 4
step "Write an SN VGM file from the bank, to hear it as the bank holds it" \
  logrender -sn -relative $song.sn.sbf $song.sn-bank.vgm
step "Play the SN bank into a WAV file, as the TI-99/4A would" previewti -wav $song.sn.wav $song.sn.sbf
wav_summary $song.sn.wav
step "Play the AY bank into a WAV file, as the AY-3-8910 would" previewgi -wav $song.ay.wav $song.ay.sbf
wav_summary $song.ay.wav

# A few songs to pack: the whole song and its two halves.
half=$(( $(wc -l < $song.sn.psg) / 2 ))
head -n $half $song.sn.psg > $song-1.sn.psg
tail -n +$(( half + 1 )) $song.sn.psg > $song-2.sn.psg
echo
echo "== Cut the SN song in two halves, $song-1.sn.psg and $song-2.sn.psg, to have a few songs to pack"
step "Find how the songs pack into banks of 3 KB" \
  bankfit -packer bankpack -args "-sn" -maxsize 3072 $song.sn.psg $song-1.sn.psg $song-2.sn.psg

echo
echo "== Made in $work:"
for kind in "*.vgm:VGM files" "*.bin:TI sound list" "*.sbf:banks" "*.wav:WAV files" "*.png:pictures" \
            "*.psg:PSG files"; do
  pattern=${kind%%:*}
  files=$(ls -1 $pattern 2>/dev/null | tr '\n' ' ' || true)
  [ -n "$files" ] && printf '%-14s %s\n' "${kind#*:}:" "$files"
done
exit 0
