#!/bin/sh
# A whole collection run over TLS with the services a network's distance away, kept connections against a
# new connection for every request, in the same build:
#   lanque-services --tls with latency=50,rtt=20 on search, article and rewrite;
#   lanque-collect run, 20 keywords x 2 pages, 4 search + 8 article threads, rewriting on.
# Each run starts from an empty program folder. Usage: bench/field_conditions.sh BUILD_DIR [RUNS]
# Ideal (every request 50 ms latency + one 20 ms round trip on a kept connection, no thread ever idle):
# 1164 requests x 70 ms / 12 threads = 6.8 s; with this fixed 4 + 8 split the search side alone needs
# 440 requests x 70 ms / 4 = 7.7 s.
set -eu
build=$(cd "${1:?build folder}" && pwd)
runs=${2:-3}
work=$(mktemp -d)
trap 'kill $services 2>/dev/null; wait $services 2>/dev/null; rm -rf "$work"' EXIT
i=1
while [ $i -le 20 ]; do echo "关键词$i"; i=$((i + 1)); done >"$work/keywords.txt"
faults=latency=50,rtt=20
"$build/services/lanque-services" --tls --ca-file="$work/ca.pem" --fault-search=$faults --fault-article=$faults \
    --fault-rewrite=$faults --rewrite-port=0 --translate-port=0 --search-port=0 --article-port=0 \
    --proxy-port=0 --notice-port=0 >"$work/services.out" &
services=$!
until grep -q '^ready' "$work/services.out"; do sleep 0.1; done
sed -n 's/^ *export //p' "$work/services.out" >"$work/env"

run() {  # $1: LANQUE_HTTP_CONNECTIONS, $2: folder name
    rm -rf "$work/$2" && mkdir "$work/$2"
    env $(cat "$work/env") LANQUE_HTTP_CONNECTIONS=$1 "$build/src/cli/lanque-collect" run --folder "$work/$2" \
        --keywords "$work/keywords.txt" --pages 2 --search-threads 4 --article-threads 8 --rewrite >"$work/$2.log"
}
for mode in kept new; do
    r=1
    while [ $r -le "$runs" ]; do
        start=$(date +%s.%N)
        run $mode $mode
        end=$(date +%s.%N)
        echo "$mode run $r: $(echo "$end - $start" | bc) s  $(grep -o '采集汇总.*' "$work/$mode.log")"
        r=$((r + 1))
    done
done
