#!/bin/sh
# One job's keywords shared by one, two and three lanque-collect processes on a PostgreSQL server of the
# script's own, against lanque-services with 50 ms latency on the search and the article service; then the
# claim statement's time with 100 000 keywords queued (EXPLAIN ANALYZE on the server, the median of 20).
#   60 keywords x 1 page, each process with 2 search + 4 article threads, lease 60 s.
# Usage: bench/job_queue.sh BUILD_DIR   (needs the PostgreSQL 15 server programs and psqlODBC)
set -eu
build=$(cd "${1:?build folder}" && pwd)
pg=/usr/lib/postgresql/15/bin
work=$(mktemp -d /tmp/lanque-bench-XXXXXX)
chmod 755 "$work"
as_server() { if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir "$work/pg" && [ "$(id -u)" = 0 ] && chown nobody "$work/pg"
cleanup() {
    kill $services 2>/dev/null || true
    as_server "$pg/pg_ctl" -D "$work/pg/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
services=
trap cleanup EXIT
as_server "$pg/initdb" -D "$work/pg/data" -U lanque --auth-local=trust --auth-host=trust -E UTF8 --locale=C.UTF-8 \
    --no-sync >/dev/null
as_server "$pg/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $work/pg -c fsync=off -c synchronous_commit=off" start >/dev/null
psql() { "$pg/psql" -h 127.0.0.1 -p "$port" -U lanque -d postgres -qAt "$@"; }
export LANQUE_DATABASE="Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=postgres;Uid=lanque;Pwd=x;"

i=1
while [ $i -le 60 ]; do echo "关键词$i"; i=$((i + 1)); done >"$work/keywords.txt"
"$build/services/lanque-services" --fault-search=latency=50 --fault-article=latency=50 --rewrite-port=0 \
    --translate-port=0 --search-port=0 --article-port=0 --proxy-port=0 --notice-port=0 >"$work/services.out" &
services=$!
until grep -q '^ready' "$work/services.out"; do sleep 0.1; done
sed -n 's/^ *export //p' "$work/services.out" >"$work/env"

collect() { env $(cat "$work/env") "$build/src/cli/lanque-collect" "$@" --folder "$work"; }
base=
for processes in 1 2 3; do
    psql -c 'drop table if exists "PageUrl", "Content", "KeywordQueue", "KeywordAddress"'
    collect enqueue --job bench --pages 1 "$work/keywords.txt" >/dev/null
    start=$(date +%s.%N)
    n=0
    pids=
    while [ $n -lt $processes ]; do
        collect run --job bench --search-threads 2 --article-threads 4 >"$work/run$n.log" 2>&1 &
        pids="$pids $!"
        n=$((n + 1))
    done
    for pid in $pids; do wait "$pid"; done
    end=$(date +%s.%N)
    stored=$(psql -c 'select count(*) from "Content"')
    rate=$(echo "$stored / ($end - $start)" | bc -l)
    [ -z "$base" ] && base=$rate
    printf '%d process(es): %d articles in %.1f s = %.1f articles/s (%.2fx)\n' "$processes" "$stored" \
        "$(echo "$end - $start" | bc -l)" "$rate" "$(echo "$rate / $base" | bc -l)"
done

psql -c 'drop table if exists "KeywordQueue", "KeywordAddress"'
collect enqueue --job other --pages 1 "$work/keywords.txt" >/dev/null  # creates the tables
psql -c "insert into \"KeywordQueue\" (\"Job\", \"Keyword\", \"Pages\") select 'big', 'k' || g, 1 from generate_series(1, 100000) g; analyze \"KeywordQueue\""
# Half the job done first, so the claim has to pass the done rows' place in the table.
psql -c "update \"KeywordQueue\" set \"State\" = 'done' where \"Job\" = 'big' and \"Id\" % 2 = 0"
claim="explain (analyze, format json) update \"KeywordQueue\" set \"State\" = 'taken', \"Holder\" = 'bench', \"LastHolder\" = 'bench', \"LeaseUntil\" = now() + 60 * interval '1 second', \"HeardAt\" = now(), \"TakenAt\" = now(), \"Tries\" = \"Tries\" + 1 where \"Id\" = (select \"Id\" from \"KeywordQueue\" where \"Job\" = 'big' and \"State\" = 'waiting' order by \"Id\" limit 1 for update skip locked) returning \"Id\""
expired="explain (analyze, format json) select \"Id\" from \"KeywordQueue\" where \"Job\" = 'big' and \"State\" = 'taken' and \"LeaseUntil\" < now() and \"Tries\" < 3 limit 1 for update skip locked"
for name in claim expired; do
    eval statement=\$$name
    times=$(i=0; while [ $i -lt 20 ]; do psql -c "$statement" | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["Execution Time"])'; i=$((i + 1)); done | sort -n)
    printf '%s statement at 100 000 keywords: median %s ms, max %s ms\n' "$name" "$(echo "$times" | sed -n 10p)" "$(echo "$times" | tail -1)"
done
