#!/usr/bin/env bash
# serve-feed.sh FEED WORK COMMAND...: serves the update feed folder FEED with Debian's nginx on a
# free loopback port (configuration, logs and the pid file in WORK), runs COMMAND with
# UMBRAVEL_UPDATE_URL naming that server, and stops the server when COMMAND ends, however it
# ends. Exits with COMMAND's status. Used by `make run` for the demo feed. SERVE_FEED_RATE caps
# each download's speed (nginx's limit_rate: bytes a second, with k or m), so a newcomer can
# watch an update's progress on loopback; unset, the server is as fast as it can be.
set -euo pipefail

feed=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
shift 2

rate=${SERVE_FEED_RATE:-0}
if ! [[ $rate =~ ^[0-9]+[kKmM]?$ ]]; then
  echo "serve-feed: SERVE_FEED_RATE is not a rate: $rate" >&2
  exit 2
fi
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log $work/access.log;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $feed;
    limit_rate $rate;
  }
}
CONF

/usr/sbin/nginx -p "$work" -e "$work/error.log" -c "$work/nginx.conf" &
server=$!
stop() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM  # through the EXIT trap, so the server stops with the run
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "serve-feed: nginx did not start: $(cat "$work/error.log")" >&2
    exit 1
  fi
  sleep 0.05
done
echo "serve-feed: $feed on http://127.0.0.1:$port (nginx, pid $server)" >&2
UMBRAVEL_UPDATE_URL="http://127.0.0.1:$port" "$@"
