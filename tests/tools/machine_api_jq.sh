#!/bin/sh
# jq judges the machine API body that machine_probe's "http" scenario prints; the raw bytes
# are compact and escaped. Usage: machine_api_jq.sh PATH_TO_MACHINE_PROBE
set -u
probe=$1
if ! command -v jq >/dev/null 2>&1; then
    echo "jq is missing"
    [ "${CI:-}" = true ] && exit 1
    exit 77
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
"$probe" http -video none -sound none -http -http_port 0 -nvram_directory "$folder/nvram" >out.txt || { echo "probe failed"; exit 1; }
head -n 1 out.txt >body.json
status=0
jq -e '.name=="testsys" and .devices[0]==":" and (.devices|length)==2 and .devices[1]==":q\"\u0001"' body.json >/dev/null || { echo "jq rejects: $(cat body.json)"; status=1; }
# Compact: no blank or newline inside the body.
if tr -d '\n' <body.json | grep -q ' '; then echo "blank in body"; status=1; fi
grep -qF '\"' body.json || { echo 'no \" in body'; status=1; }
grep -qF '\u0001' body.json || { echo 'no \u0001 in body'; status=1; }
grep -qx 'after run: handler gone' out.txt || { echo "handler outlived the machine: $(cat out.txt)"; status=1; }
exit $status
