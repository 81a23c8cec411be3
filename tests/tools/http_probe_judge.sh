#!/bin/sh
# curl, jq, ss, strace, socat, raw Python peers, a raw Python WebSocket client and a headless
# browser judge the web server of the window probe running "cheatsys".
# Usage: http_probe_judge.sh PATH_TO_PROBE PYTHON3
set -u
probe=$1
python=$2
tools=$(dirname "$0")
tools=$(cd "$tools" && pwd)
for tool in curl jq ss strace socat prlimit chromium-headless-shell; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "$tool is missing"
        [ "${CI:-}" = true ] && exit 1
        exit 77
    fi
done
folder=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "${holder:-}" ] && kill "$holder" 2>/dev/null
    rm -rf "$folder"
}
trap cleanup EXIT
cd "$folder" || exit 1
mkdir -p web/folder web/docs.old
printf '<html><body>index</body></html>\n' >web/index.html
printf 'let x = 1;\n' >web/app.js
printf 'not a picture\n' >web/data.PNG
printf 'read me\n' >web/docs.old/readme
# The browser's page: the WebSocket greeting and the machine's name, black on white.
cat >web/ws.html <<'HTML'
<!DOCTYPE html>
<html><head><title>road</title></head>
<body style="margin:0;background:#fff;color:#000;font:32px sans-serif">
<p id="greeting">waiting</p><p id="name">waiting</p>
<script>
const socket = new WebSocket("ws://" + location.host + "/");
socket.onmessage = (event) => { document.getElementById("greeting").textContent = event.data; };
socket.onerror = () => { document.getElementById("greeting").textContent = "socket error"; };
fetch("/api/machine").then((r) => r.json()).then((j) => { document.getElementById("name").textContent = j.name; })
    .catch((e) => { document.getElementById("name").textContent = "fetch error " + e; });
</script>
</body></html>
HTML
printf 'secret\n' >outside.txt
ln -s ../outside.txt web/out-link
ln -s "$folder/outside.txt" web/absolute-link
mkfifo web/fifo
status=0
fail() { echo "$*"; status=1; }

strace -f -e trace=openat,openat2 -o trace.txt "$probe" cheatsys -http -http_port 0 -http_root web -verbose \
    -video none -sound none -nvram_directory "$folder/nvram" -cfg_directory "$folder/cfg" >out.txt 2>err.txt &
pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^HTTP server listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' out.txt)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { fail "no listening line: $(cat out.txt err.txt)"; exit 1; }
base=http://127.0.0.1:$port
# The machine registers its API once it runs.
for _ in $(seq 100); do
    curl -s "$base/api/machine" | jq -e '.name=="cheatsys"' >/dev/null 2>&1 && break
    sleep 0.1
done

curl -s "$base/" >got.html
cmp -s got.html web/index.html || fail "/ is not index.html"
curl -s -D - -o /dev/null "$base/" | grep -q '^Content-Type: text/html' || fail "/ is not text/html"
type_of() { curl -s -D - -o /dev/null "$base$1" | tr -d '\r' | sed -n 's/^Content-Type: //p'; }
for pair in /app.js=application/javascript /data.PNG=text/plain /docs.old/readme=text/plain; do
    got=$(type_of "${pair%%=*}")
    [ "$got" = "${pair#*=}" ] || fail "${pair%%=*} has type $got"
done
missing=$(curl -s -i "$base/missing" | tr -d '\r')
[ "$(printf '%s\n' "$missing" | head -n 1)" = "HTTP/1.0 400 Bad Request" ] || fail "missing: $missing"
[ "$(printf '%s\n' "$missing" | tail -n 1)" = Error ] || fail "missing body: $missing"
# Keep-alive by version, unless the client says close in any letter case.
reuses() { curl -sv "$@" "$base/app.js" "$base/data.PNG" 2>&1 >/dev/null | grep -c 'Re-using existing connection'; }
[ "$(reuses --http1.1)" -ge 1 ] || fail "HTTP/1.1 does not reuse the connection"
[ "$(reuses --http1.0)" -eq 0 ] || fail "HTTP/1.0 reuses the connection"
[ "$(reuses --http1.1 -H 'Connection: CLOSE')" -eq 0 ] || fail "Connection: CLOSE reuses the connection"
curl -s -d x "$base/unrouted" >/dev/null
code=$?
[ $code -eq 52 ] || fail "POST to an unrouted path: curl exit $code"
curl -s "$base/api/machine" >api.json
jq -e '. == {"name": "cheatsys", "devices": [":", ":maincpu", ":screen", ":cart"]}' api.json >/dev/null ||
    fail "api: $(cat api.json)"
for path in /../outside.txt /out-link /absolute-link /fifo /folder /missing; do
    body=$(curl -s --path-as-is "$base$path")
    [ "$body" = Error ] || fail "$path gave $body"
done
curl -s -i -H 'Host: evil.example' "$base/" | head -n 1 | grep -q '^HTTP/1.0 403 Forbidden' || fail "another host is served"
listening=$(ss -Hltn "sport = :$port" | awk '{print $4}')
[ "$listening" = "127.0.0.1:$port" ] || fail "listening on: $listening"
"$python" - "$port" <<'PY' || fail "WebSocket greeting"
import socket, sys
port = int(sys.argv[1])
s = socket.create_connection(("127.0.0.1", port), timeout=3)
s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
data = b""
while not data.endswith(b"\r\n\r\n"):
    data += s.recv(1)
assert b"Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n" in data, data
frame = b""
while len(frame) < 16:
    frame += s.recv(16 - len(frame))
assert frame == b"\x81\x0eupdate_machine", frame
PY
# A browser loads the page from the root, opens the WebSocket and fetches the API.
browse() { chromium-headless-shell --no-sandbox --disable-gpu --virtual-time-budget=5000 "$@" "$base/ws.html" 2>/dev/null; }
browse --dump-dom >dom.html
grep -q '<p id="greeting">update_machine</p>' dom.html || fail "browser greeting: $(grep greeting dom.html | head -n 1)"
grep -q '<p id="name">cheatsys</p>' dom.html || fail "browser api: $(grep 'id="name"' dom.html | head -n 1)"
browse --window-size=480,200 --screenshot="$folder/shot.png" >/dev/null
"$python" - "$folder/shot.png" <<'PY' || fail "browser screenshot blank"
import sys
from PIL import Image
picture = Image.open(sys.argv[1]).convert("L")
# The two lines of text lie in the top 160 rows: black glyphs on white.
dark = sum(1 for y in range(160) for x in range(picture.width) if picture.getpixel((x, y)) < 96)
sys.exit(0 if dark > 200 else 1)
PY
# Raw peers: malformed, oversized, slow and silent requests, too many connections, a flood.
child=$(cat /proc/"$pid"/task/"$pid"/children)
PYTHONPATH="$tools" "$python" "$tools/http_raw_peers.py" "$port" "$child" web/index.html >peers.txt 2>&1 ||
    fail "raw peers: $(grep -v '^ok' peers.txt)"
grep '^flood:' peers.txt
# The program ends like on Ctrl+C; strace follows it out.
kill -INT $child
wait "$pid" 2>/dev/null
pid=
# Nothing outside the root was opened for a request: every open below the root is relative to it.
grep -E 'outside\.txt' trace.txt | grep -v -E '^[0-9]+ +(symlink|---)' && fail "opened outside the root"
grep -q 'openat2(.*"index.html"' trace.txt || fail "no confined open in the trace"

# A port held by another program: the front end reports the bind failure.
socat TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr OPEN:/dev/null >/dev/null 2>&1 &
holder=$!
sleep 0.3
"$probe" cheatsys -http -http_port "$port" -video none -sound none -nvram_directory "$folder/nvram" \
    -cfg_directory "$folder/cfg" >bind.txt 2>&1
code=$?
[ $code -eq 3 ] || fail "bind failure exit code $code"
grep -qx 'Caught unhandled std::system_error exception: bind: Address already in use' bind.txt || fail "bind message: $(cat bind.txt)"

# A cartridge names the cheat file by the system and its CRC (Python's zlib computes it); the
# cheat writes the region "user1" and divides by what it reads back, so each frame it runs warns.
head -c 300 /dev/urandom >cart.bin
crc=$("$python" -c 'import sys, zlib; print("%08X" % zlib.crc32(open(sys.argv[1], "rb").read()))' cart.bin)
mkdir -p cheats/cheatsys
cat >"cheats/cheatsys/$crc.xml" <<'END'
<zelkcheat version="1">
<cheat desc="Region"><script state="run"><action>user1.mb@ff = 5a</action>
<action>maincpu.pb@10 = 1 / (user1.mb@ff - 5a)</action></script></cheat>
<cheat desc="Nowhere"><script state="run"><action>user2.mb@0 = 1</action></script></cheat>
</zelkcheat>
END
printf '<zelkcheat version="1"><cheat desc="Not this"/></zelkcheat>\n' >cheats/cheatsys.xml
ZELK_PROBE_CHEAT=5:Region:next "$probe" cheatsys -cart cart.bin -cheat -cheatpath cheats -verbose -video none \
    -sound none -seconds_to_run 1 -nvram_directory "$folder/nvram" -cfg_directory "$folder/cfg" >cart.txt 2>&1
grep -qx "Loading cheats file from cheats/cheatsys/$crc.xml" cart.txt || fail "cartridge cheats: $(grep -i cheat cart.txt)"
grep -q 'Loading cheats file from cheats/cheatsys.xml' cart.txt && fail "the system's own file loaded as well"
grep -qx "cheatsys/$crc.xml(4): error parsing cheat expression \"user2.mb@0 = 1\" (unknown symbol)" cart.txt ||
    fail "no region user2 is refused: $(grep -i error cart.txt)"
warned=$(grep -c '^Error executing expression "maincpu.pb@10 = 1 / (user1.mb@ff - 5a)": divide by zero$' cart.txt)
[ "$warned" -ge 30 ] || fail "user1 read back $warned times"
grep -q 'desc="Region"' cheats/output.xml && xmllint --noout cheats/output.xml || fail "output.xml: $(cat cheats/output.xml)"
exit $status
