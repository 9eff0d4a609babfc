#!/usr/bin/env bash
# Runs every harness for the given seconds (FUZZ_SECONDS from make), each
# from a seed corpus made of the demo installation's files and the damaged
# inputs kept under tests/data/damaged. Corpora grow under <build>/fuzz-corpus,
# findings (crash-*, leak-*, timeout-*) land in <build>/fuzz-findings/<harness>.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$build/demo-install
damaged=$root/tests/data/damaged
bin=$build/fuzz

mark() { printf '\xF0\x9F\x93\x81'; }
# joined OUT FILE...: the files one after the other, split by the mark.
joined() {
  local out=$1; shift
  local first=1
  : > "$out"
  for f in "$@"; do
    [ $first -eq 1 ] || mark >> "$out"
    first=0
    [ -f "$f" ] && cat "$f" >> "$out"
  done
}

# first N: the first N lines of the input, the rest read and dropped, so the
# writer is never cut off (a find killed by SIGPIPE fails the pipeline).
first() { head -n "$1"; cat >/dev/null; }

seed() {  # seed HARNESS: fills the harness's seed folder
  local name=$1 dir=$build/fuzz-seeds/$1
  rm -rf "$dir"; mkdir -p "$dir"
  case $name in
    ini)
      find "$demo" -name '*.ini' -exec cp {} "$dir/" \; ;;
    compressed)
      find "$demo" \( -name '*.zip' -o -name '*.sys' \) -size -64k | first 20 | while read -r f; do
        cp "$f" "$dir/$(echo "$f" | md5sum | cut -c1-12)"; done ;;
    catalogue)
      local i=0
      find "$demo/plugins" -name '*.txt' | while read -r f; do
        i=$((i + 1)); { printf "\\x$(printf %02x $((i % 8)))"; cat "$f"; } > "$dir/cat$i"; done ;;
    dbf)
      for f in "$demo"/plugins/log/*.dbf "$demo"/plugins/clienti/dbclien/*.dbf; do cp "$f" "$dir/"; done
      cp "$damaged"/dbf/* "$dir/" ;;
    logger)
      local l=$demo/plugins/log
      joined "$dir/demo" "$l/error.dbf" "$l/info.dbf" "$l/test.dbf" "$l/eobd.dbf" "$l/infotecn.dbf"
      cp "$damaged"/logger/* "$dir/" ;;
    vehicledb)
      for kind in auto/db_autod moto/db_autod_moto camion/db_autod; do
        local v=$demo/plugins/veicoli/$kind
        joined "$dir/${kind%%/*}" "$v/tabMarca.dat" "$v/tabCarb.dat" "$v/tabModel.dat" "$v/tabVer.dat" \
          "$v/TabIDVet.dat" "$v/tabVett.dat" "$v/tabCentr.dat" "$v/schemi.dat" "$v/idRiga_Scan.dat"
      done ;;
    frame)
      printf '\x03\x5b\x01\x20\x00\x00\x0b\x73\x53\x00\x01\x2d' > "$dir/status"
      printf '\x01\x5b\x01\x20\x00\x00\x0f\x62\x50\x58\x41\x48\x00\x00\x01\xd5' > "$dir/reply" ;;
    track)
      cp "$damaged"/track/* "$dir/" ;;
    uidesc|actions)
      find "$root/demo/ui" -name '*.xml' -size -64k | while read -r f; do
        cp "$f" "$dir/$(echo "$f" | md5sum | cut -c1-12)"; done ;;
    vehiclelist)
      find "$demo" -name 'dati_*.xml' -size -64k | first 6 | while read -r f; do
        cp "$f" "$dir/$(echo "$f" | md5sum | cut -c1-12)"; done ;;
    levelfiles)
      # The demo's six level files, then walks: first rows, and one that
      # goes in, up and in by other rows.
      local l=$demo/plugins/initfendra/ipdata
      printf '\0\0\0\0\0\0\0' > "$dir/.first"
      printf '\1\0\200\1\0\1\0\0\0' > "$dir/.other"
      joined "$dir/first" "$l/dati_0.xml" "$l/dati_1.xml" "$l/dati_2.xml" "$l/dati_3.xml" "$l/dati_4.xml" \
        "$l/dati_5.xml" "$dir/.first"
      joined "$dir/other" "$l/dati_0.xml" "$l/dati_1.xml" "$l/dati_2.xml" "$l/dati_3.xml" "$l/dati_4.xml" \
        "$l/dati_5.xml" "$dir/.other"
      rm -f "$dir/.first" "$dir/.other" ;;
    history)
      joined "$dir/demo" "$demo/last50cr.dat" "$demo/last50diagnosi.dat"
      cp "$damaged"/report/* "$dir/" ;;
    functionfile)
      find "$demo" -name 'f[0-9]*.ini' -size -64k | first 20 | while read -r f; do
        cp "$f" "$dir/$(echo "$f" | md5sum | cut -c1-12)"; done
      cp "$damaged"/plan/* "$dir/" ;;
    report)
      cp "$damaged"/report/* "$dir/" ;;
    roadrecording)
      # The demo's packed recordings, alone and with the curve limits.
      local isto
      isto=$(find "$demo" -path '*diagnosi/text/isto.txt' | first 1)
      find "$demo" -path '*last10road/*.zip' -size -64k | first 8 | while read -r f; do
        local n
        n=$(echo "$f" | md5sum | cut -c1-12)
        cp "$f" "$dir/$n"
        [ -n "$isto" ] && joined "$dir/$n-isto" "$f" "$isto"
      done ;;
    chart)
      # A chart's settings and data blocks, filled with a demo recording.
      printf '%s\n' '[chart]' 'nDataSets=4' 'nRows=10' 'nData=75' 'nLineWidth=2' 'nAxisFontSize=12' \
        'bShowGrid=true' 'bShowSubDelimiters=true' 'nSubDelimiterFactor=5' 'nBorder=2' 'nTopInternalMargin=4' \
        'nLeftInternalMargin=20' 'nBottomInternalMargin=12' 'nRightInternalMargin=4' 'nAxisLabelsModeBottom=0' \
        'nAxisLabelsCountBottom=6' 'nChartDataSetEnd=4' 'bShowSeparateDataSets=true' \
        'bJoinVerticalMeasureLine1=true' 'bHasValidDataRange.0=true' 'nDataSetEnd.0=74' 'bHasValidDataRange.1=true' \
        'nDataSetEnd.1=74' 'bShowVerticalMeasureLine1.0=true' 'fPositionVerticalMeasureLine1.0=12.5' \
        'bShowLowThreshold.1=true' 'fValueLowThreshold.1=10.0' 'fXEndValue.0=30.0' 'fYStartValue.0=0.0' \
        'fYEndValue.0=8000.0' 'fYStartValue.1=-20.0' 'fYEndValue.1=150.0' 'nDataSetDigits.1=1' > "$dir/.settings"
      find "$demo" -path '*last10road/*.zip' -size -64k | first 4 | while read -r f; do
        joined "$dir/$(echo "$f" | md5sum | cut -c1-12)" "$dir/.settings" "$f"; done
      mv "$dir/.settings" "$dir/settings" ;;
    bulletin)
      find "$demo" -path '*infoservice/*.xml' -size -64k | while read -r f; do
        cp "$f" "$dir/$(echo "$f" | md5sum | cut -c1-12)"; done
      # Names as long as the stream reader reads and a character longer,
      # and an entity declared and used.
      local n; n=$(head -c 4096 /dev/zero | tr '\0' n)
      printf '<doc><%s %s="1"><?%s x?></%s></doc>' "$n" "$n" "$n" "$n" > "$dir/names-at-bound"
      printf '<doc><%sn %sn="1"/><?%sn x?></doc>' "$n" "$n" "$n" > "$dir/names-past-bound"
      printf '<!DOCTYPE doc [<!ENTITY e "x">]><doc>&e;</doc>' > "$dir/entity" ;;
    createhtml)
      # Each built document's description with the text lists of a language.
      local text
      text=$(find "$demo" -type d -path '*infotecn/text/ita' | first 1)
      # The step procedure is built by the packer; its description is the source's.
      { find "$demo" -name index.dat -path '*infotecn*' -size -64k; echo "$root/demo/infotecn/faultanalysis/index.dat"; } |
        while read -r f; do
          local lists=$text
          [ -d "$(dirname "$f")/text/ita" ] && lists=$(dirname "$f")/text/ita
          joined "$dir/$(echo "$f" | md5sum | cut -c1-12)" "$f" "$lists/generici.txt" "$lists/paragrafi.txt" \
            "$lists/parametri.txt" "$lists/unita_misura.txt"
        done ;;
    infopages)
      # The scheme pages (maps and steps) and every installed page.
      local s
      s=$(find "$demo" -type d -path '*infotecn/schemi' | first 1)
      [ -n "$s" ] && joined "$dir/schemi" "$s/index0.htm" "$s/index1.htm" "$s/index2.htm"
      find "$demo" -name 'index*.htm' -path '*infotecn*' -size -64k | first 20 | while read -r f; do
        cp "$f" "$dir/$(echo "$f" | md5sum | cut -c1-12)"; done ;;
    techdata)
      # A vehicle of each file, asked of the demo's records.
      find "$demo" \( -name generali.dat -o -name ord.dat -o -name tpms.dat \) -size -64k | while read -r f; do
        local key
        key=$(head -c 16 "$f" | tr -d '\0')
        printf '%s' "$key" > "$dir/.key"
        joined "$dir/$(echo "$f" | md5sum | cut -c1-12)" "$dir/.key" "$f"
      done
      rm -f "$dir/.key" ;;
    roadindex)
      find "$demo" -name last50road.dat | first 1 | while read -r f; do cp "$f" "$dir/demo"; done ;;
    configmodel)
      cp "$root"/demo/config/configs_embedded.ini "$dir/demo" ;;
  esac
}

# limits HARNESS: the longest input of a harness whose every input shows a
# whole form or page, so one run stays within a second or so; the others
# take libFuzzer's own limit (their largest seed).
limits() {
  case $1 in
    roadrecording|chart) echo -max_len=65536 ;;
    bulletin|createhtml|infopages) echo -max_len=32768 ;;
    roadindex|configmodel) echo -max_len=16384 ;;
    techdata) echo -max_len=8192 ;;
  esac
}

[ -d "$demo" ] || { echo "no demo installation in $demo (make demo)"; exit 1; }
status=0
# FUZZ_HARNESSES names some of them (make fuzz FUZZ_HARNESSES="uidesc actions").
all="ini compressed catalogue dbf logger vehicledb frame track uidesc actions vehiclelist levelfiles history functionfile report
     roadrecording chart bulletin createhtml infopages techdata roadindex configmodel"
for name in ${FUZZ_HARNESSES:-$all}; do
  seed "$name"
  corpus=$build/fuzz-corpus/$name
  findings=$build/fuzz-findings/$name
  mkdir -p "$corpus" "$findings"
  echo "== fuzz_$name for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp:print_suppressions=0 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/support/ubsan.supp \
      "$bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 $(limits "$name") \
      -artifact_prefix="$findings/" "$corpus" "$build/fuzz-seeds/$name" >"$findings/log.txt" 2>&1; then
    echo "   finding: see $findings"
    status=1
  fi
  tail -n 1 "$findings/log.txt"
  # A harness that crashed never ran its clean-up: its scratch folder goes
  # here (only those of processes that are gone).
  for d in /dev/shm/testerui_fuzz_* "${TMPDIR:-/tmp}"/testerui_fuzz_*; do
    [ -d "$d" ] && ! kill -0 "${d##*_}" 2>/dev/null && rm -rf "$d"
  done
done
exit $status
