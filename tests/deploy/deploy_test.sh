#!/usr/bin/env bash
# The recipes of deploy/ end to end on 127.0.0.1: owlglance-server behind
# nginx (HTTPS, a password) and restreamed as HLS by FFmpeg, read by curl,
# ffprobe and headless Chromium. Prints "ok - ..." or "not ok - ..." per
# check, and stops everything it started.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

scratch=$(mktemp -d /tmp/owl-deploy-XXXXXX)
chmod 755 "$scratch"
owl_pid=
cleanup() {
  tests/deploy/deploy_env.sh down "$scratch/deploy" 2>/dev/null
  [ -n "$owl_pid" ] && kill -TERM "$owl_pid" 2>/dev/null && wait "$owl_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

source tests/support/checks.sh

check "systemd-analyze verify finds nothing in owlglance-hls.service" \
  sh -c 'out=$(systemd-analyze verify deploy/hls/owlglance-hls.service 2>&1);
         echo "$out"; [ -z "$out" ]'

# Owlglance: the test pattern at 320x240, connections logged, on a free port.
owl_port=$(tests/deploy/deploy_env.sh port)
mkdir -p "$scratch/config/owlglance" "$scratch/work"
cp -r www "$scratch/work/"
echo "<p>the wizard's page</p>" >"$scratch/work/www/index.html"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brackwater Software\\Owlglance\\Version 1.3]\r\n"portnum"=dword:%08x\r\n"connections"=dword:00000001\r\n"maxclients"=dword:00000032\r\n' \
  "$owl_port" >"$scratch/config/owlglance/user.reg"
(cd "$scratch/work" && XDG_CONFIG_HOME="$scratch/config" OWLGLANCE_DRIVERS=pattern@320x240 \
  exec "$root/build/bin/owlglance-server") 2>"$scratch/owlglance.log" &
owl_pid=$!
for i in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$owl_port/" && break; sleep 0.1; done

tests/deploy/deploy_env.sh up "$scratch/deploy" "$owl_port" || exit 1
source "$scratch/deploy/env"
site=https://127.0.0.1:$HTTPS_PORT
secure=(--cacert "$CERT" -s)

# --- nginx: HTTPS and the password ------------------------------------------
stream_with_password() {
  rm -f "$scratch/head" "$scratch/body"
  curl "${secure[@]}" -u "viewer:$PASSWORD" --max-time 3 -D "$scratch/head" \
    -o "$scratch/body" "$site/video"
  grep -q '^HTTP/2 200' "$scratch/head" || { cat "$scratch/head"; return 1; }
  grep -qi '^content-type: multipart/x-mixed-replace; *boundary=Owlglance' "$scratch/head" ||
    { cat "$scratch/head"; return 1; }
  local probe
  probe=$(ffprobe -v error -f mpjpeg -count_frames \
    -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$scratch/body")
  echo "decoded: $probe"
  [[ $probe =~ ^320,240,([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -ge 20 ]
}
check "with the password, /video gives the stream's head and JPEG parts of 320x240" \
  stream_with_password

refused() {  # refused CURL_ARGS...: 401 and not one picture byte
  local code
  rm -f "$scratch/refused"
  code=$(curl "${secure[@]}" --max-time 3 -o "$scratch/refused" -w '%{http_code}' "$@" "$site/video")
  echo "status $code"
  [ "$code" = 401 ] && ! LC_ALL=C grep -qaP '\xff\xd8' "$scratch/refused"
}
check "without the password, 401 and no picture" refused
check "with a wrong password, 401 and no picture" refused -u viewer:wrong

home_page() {
  rm -f "$scratch/head" "$scratch/page"
  curl "${secure[@]}" -u "viewer:$PASSWORD" -D "$scratch/head" -o "$scratch/page" "$site/"
  grep -qx "<p>the wizard's page</p>" "$scratch/page" &&
    grep -qi '^cache-control: no-cache' "$scratch/head"
}
check "/ gets the web folder's home page, not to be cached" home_page
check "plain HTTP sends the browser to HTTPS" \
  sh -c "curl -s -o /dev/null -w '%{http_code} %{redirect_url}' \
    http://127.0.0.1:$HTTP_PORT/video | grep -qx '301 https://127.0.0.1/video'"

# --- HLS through nginx --------------------------------------------------------
hls=https://viewer:$PASSWORD@127.0.0.1:$HTTPS_PORT/hls/live.m3u8
playlist_ready() {
  local i
  for i in $(seq 150); do
    [ "$(curl "${secure[@]}" -u "viewer:$PASSWORD" "$site/hls/live.m3u8" | grep -c '\.ts$')" -ge 3 ] &&
      return
    sleep 0.1
  done
  cat "$scratch/deploy/ffmpeg.log"
  return 1
}
check "FFmpeg's playlist appears through nginx" playlist_ready

hls_decodes() {
  local probe bytes
  probe=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$hls" | head -1)
  echo "stream: $probe"
  [ "$probe" = h264,320,240 ] || return 1
  bytes=$(ffmpeg -v error -i "$hls" -frames:v 25 -f rawvideo -pix_fmt rgb24 - | wc -c)
  echo "decoded $bytes bytes"
  [ "$bytes" -eq $((25 * 320 * 240 * 3)) ]
}
check "ffprobe reads the playlist; its frames decode at 320x240" hls_decodes

# 200 readers, each fetching the playlist and its newest segment for three
# rounds a second apart, while Owlglance's own connections are counted.
many_readers_cost_one_connection() {
  local log=$scratch/work/Owlglance.log before after round segment worst=0 n i
  before=$(grep -c 'Connection received from: ' "$log")
  for round in 1 2 3; do
    segment=$(curl "${secure[@]}" -u "viewer:$PASSWORD" "$site/hls/live.m3u8" | grep '\.ts$' | tail -1)
    for i in $(seq 200); do
      printf 'url = "%s"\noutput = "/dev/null"\nurl = "%s"\noutput = "/dev/null"\n' \
        "$site/hls/live.m3u8" "$site/hls/$segment"
    done >"$scratch/readers"
    curl "${secure[@]}" -u "viewer:$PASSWORD" --parallel --parallel-max 200 \
      -w '%{http_code}\n' -K "$scratch/readers" >"$scratch/codes" &
    local reader=$!
    while kill -0 "$reader" 2>/dev/null; do
      n=$(ss -Htn state established "( sport = :$owl_port )" | wc -l)
      [ "$n" -gt "$worst" ] && worst=$n
      sleep 0.05
    done
    wait "$reader"
    [ "$(grep -c '^200$' "$scratch/codes")" -eq 400 ] ||
      { echo "round $round: $(sort "$scratch/codes" | uniq -c | tr '\n' ' ')"; return 1; }
    sleep 1
  done
  after=$(grep -c 'Connection received from: ' "$log")
  local open=$((after - $(grep -c 'Connection closed: ' "$log")))
  echo "Owlglance's connections: at most $worst; log: $before then $after received, $open open"
  [ "$worst" -eq 1 ] && [ "$after" -eq "$before" ] && [ "$open" -eq 1 ]
}
check "200 HLS readers cost Owlglance one connection, FFmpeg's" many_readers_cost_one_connection

# --- headless Chromium plays live.html ---------------------------------------
node=build/node
if [ ! -d "$node/node_modules/playwright-core" ]; then
  echo "not ok - playwright-core is missing from $node (./owl installs it)"
else
  cp tests/deploy/live_page.mjs "$node/"
  for player in native hls.js; do
    check "headless Chromium plays live.html through nginx ($player)" sh -c "
      out=\$(node '$node/live_page.mjs' '$site/live.html' viewer '$PASSWORD' \
        '$scratch/first.png' '$scratch/second.png' $([ $player = hls.js ] && echo hls.js)) &&
      echo \"played by \$out\" && [ \"\$out\" = $player ] &&
      ! cmp -s '$scratch/first.png' '$scratch/second.png'"
  done
fi

# --- everything stops ----------------------------------------------------------
nginx_pid=$(cat "$scratch/deploy/nginx/nginx.pid")
restream=$(cat "$scratch/deploy/restream.pid")
tests/deploy/deploy_env.sh down "$scratch/deploy"
gone() { ! kill -0 "$nginx_pid" 2>/dev/null && ! pgrep -g "$restream" >/dev/null; }
check "nginx and FFmpeg are gone" gone
