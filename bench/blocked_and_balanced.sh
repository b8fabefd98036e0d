#!/bin/sh
# Whole collection runs over TLS with the services a network's distance away (latency=50,rtt=20 on search,
# article and rewrite), 20 keywords x 2 pages, rewriting on, 12 threads in all:
#   fixed   --search-threads 4 --article-threads 8, kept connections
#   auto    --threads 12 (the automatic split), kept connections
#   new     the fixed split with a new connection for every request
#   blocked the automatic split against a search engine that blocks 30% of its result pages
#           (--fault-search=...,block=0.3), with the default back-off
# Ideal: 1164 requests x 70 ms (50 ms latency + one round trip on a kept connection) / 12 threads = 6.8 s.
# Each run starts from an empty program folder; the median of RUNS runs per mode is printed last.
# Usage: bench/blocked_and_balanced.sh BUILD_DIR [RUNS]
set -eu
build=$(cd "${1:?build folder}" && pwd)
runs=${2:-3}
work=$(mktemp -d)
services=""
trap 'for p in $services; do kill $p 2>/dev/null; wait $p 2>/dev/null; done; rm -rf "$work"' EXIT
i=1
while [ $i -le 20 ]; do echo "关键词$i"; i=$((i + 1)); done >"$work/keywords.txt"
faults=latency=50,rtt=20

start_services() {  # $1: name, $2: extra search faults
    "$build/services/lanque-services" --tls --ca-file="$work/$1.pem" --fault-search=$faults$2 \
        --fault-article=$faults --fault-rewrite=$faults --rewrite-port=0 --translate-port=0 --search-port=0 \
        --article-port=0 --proxy-port=0 --notice-port=0 >"$work/$1.out" &
    services="$services $!"
    until grep -q '^ready' "$work/$1.out"; do sleep 0.1; done
    sed -n 's/^ *export //p' "$work/$1.out" >"$work/$1.env"
}
start_services sound ""
start_services blocking ",block=0.3"

run() {  # $1: services, $2: LANQUE_HTTP_CONNECTIONS, $3: mode name, then the thread options
    services_name=$1 connections=$2 mode=$3
    shift 3
    rm -rf "$work/$mode" && mkdir "$work/$mode"
    env $(cat "$work/$services_name.env") LANQUE_HTTP_CONNECTIONS=$connections "$build/src/cli/lanque-collect" run \
        --folder "$work/$mode" --keywords "$work/keywords.txt" --pages 2 --rewrite "$@" >"$work/$mode.log" || true
}

: >"$work/times"
for r in $(seq "$runs"); do
    for mode in fixed auto new blocked; do
        case $mode in
            fixed) set -- sound kept fixed --search-threads 4 --article-threads 8 ;;
            auto) set -- sound kept auto --threads 12 ;;
            new) set -- sound new new --search-threads 4 --article-threads 8 ;;
            blocked) set -- blocking kept blocked --threads 12 ;;
        esac
        start=$(date +%s.%N)
        run "$@"
        end=$(date +%s.%N)
        seconds=$(echo "$end - $start" | bc)
        echo "$mode $seconds" >>"$work/times"
        echo "$mode run $r: $seconds s  $(grep -o '采集汇总.*' "$work/$mode.log")"
    done
    grep '被拦截，' "$work/blocked.log" | head -3
done
echo "medians (s):"
for mode in fixed auto new blocked; do
    printf '  %-8s %s\n' $mode "$(awk -v m=$mode '$1 == m { print $2 }' "$work/times" | sort -n |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
done
