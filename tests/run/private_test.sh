#!/usr/bin/env bash
# What of ./run others on this machine can see, with the programs of the build given as the argument.
source "$(dirname "$0")/lib.sh"
export KORVEX_BUILD_DIR=$1
state=$work/state
not() { ! "$@"; }
running() { kill -0 "$pid" 2>/dev/null; }
has() { grep -q -s -e "$1" "$2"; }
start() {
    rm -f "$work/out" "$work/err"
    "$run" --state "$state" --accept-eula "$@" >"$work/out" 2>"$work/err" &
    pid=$!
    within 120 grep -q -s '^status' "$work/out" || cat "$work/err"
}
stop() {
    kill -TERM "$pid"
    within 60 not running && wait "$pid"
}
mode_is() { [ "$(stat -c %a "$2")" = "$1" ]; }

# --- The state folder ---

umask 022
check "a replay ends well" "$run" --state "$state" --replay scene --seconds 1 --json "$work/lines.jsonl" --record "$work/video.mp4"
check "its state folder is closed to others" mode_is 700 "$state"
check "its lines are made like any file of this user" mode_is 644 "$work/lines.jsonl"
check "and its recording" mode_is 644 "$work/video.mp4"
chmod 755 "$state"
mkdir "$state/localdata"
echo before >"$state/localdata/OrvelLog.txt"
start --mqtt 127.0.0.1:1
check "a state folder that others could see into is closed" mode_is 700 "$state"
check "with a journal and a queue in it" test -s "$state/events.jsonl" -a -n "$(ls "$state" | grep -i mqtt)"
check "nothing that was made in it has a right for others but the socket for the web server" test -z "$(
    find "$state" -mindepth 1 ! -type l ! -path "$state/localdata*" ! -name '*.socket' -perm /7)"
check "a folder that all may write to is refused" refused 'for more than one user|belongs to another' --state /tmp
check "and stays as it is" test -k /tmp
mkdir "$work/home" "$work/others"
touch "$work/others/thing"
check "so is a user's home" env HOME="$work/home" bash -c "source '$root/tests/run/lib.sh'; refused 'for more than a state' --state '$work/home'"
check "and the root of all" refused 'for more than a state|belongs to another' --state /
check "and a folder with other things in it" refused 'holds other things' --state "$work/others"
check "which stays as it is" mode_is 755 "$work/others"
check "a refusal is one sentence" test "$("$run" --state "$work/others" 2>&1 | wc -l)" -eq 1
mkdir -m 777 "$work/open"
check "one into which others could write, but have not" "$run" --state "$work/open" --replay scene --seconds 0.2 --json "$work/lines.jsonl"
check "is closed" mode_is 700 "$work/open"

# --- The doors ---

application=$(for process in $(pgrep -f "^$1/host/korvex_live"); do
    [ "$(readlink "/proc/$process/cwd")" != "$state" ] || echo "$process"
done)
# listens PID: on a port of any address.
listens() {
    local inodes
    inodes=$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
    awk '$4 == "0A" { print $10 }' /proc/net/tcp /proc/net/tcp6 2>/dev/null | grep -q -x -F -e "$inodes"
}
check "the application runs" test -n "$application"
check "and listens on no port" not listens "$application"
server=$(cat "$state/web_server.pid")
check "the web server does" listens "$server"

as_other() { setpriv --reuid 65534 --regid 65534 --clear-groups "$@" 2>/dev/null; }
if [ "$(id -u)" -eq 0 ]; then
    chmod 711 "$work"
    check "another user can get to the state folder" as_other test -d "$state"
    check "and no further" not as_other ls "$state"
    seen=
    while read -r entry; do
        ! as_other stat "$entry" >"$work/seen" || seen+=" $entry"
    done < <(find "$state" -mindepth 1)
    check "nothing in it is there for another user ($seen)" test -z "$seen"
    mapfile -t sockets < <(find "$state" -type s)
    check "there are two sockets" test "${#sockets[@]}" -eq 2
    for socket in "${sockets[@]}"; do
        check "another user cannot call ${socket##*/}" not as_other node -e \
            'require("net").connect(process.argv[1]).on("connect", () => process.exit(0)).on("error", () => process.exit(1))' "$socket"
    done
    chmod 777 "$work/open"
    mkdir "$work/open/localdata"
    as_other touch "$work/open/localdata/OrvelLog.txt" || chown 65534 "$work/open/localdata"
    check "a folder into which others have written is refused" refused 'and have done so' --state "$work/open"
    chown 65534 "$work/others"
    check "a state folder of another user is refused" refused 'belongs to another user' --state "$work/others"

    check "the web server has no right of root's" test "$(stat -c %U "/proc/$server")" = www-data
    check "in none of its four ids" has '^Uid:[[:space:]]33[[:space:]]33[[:space:]]33[[:space:]]33$' "/proc/$server/status"
    check "nor a capability" has '^CapEff:[[:space:]]0*$' "/proc/$server/status"
    check "it sees its own folder alone" test "$(readlink "/proc/$server/root")" = "$state/html"
    check "with nothing of the settings, the log or the journal in it" test -z "$(
        find "$state/html" -name '*.sqlite*' -o -name '*.jsonl' -o -name '*.txt' ! -name eula.txt)"
    check "nor a descriptor of them" test -z "$(find "/proc/$server/fd" -lname "$state/*" ! -lname "$state/web_server.*")"
    check "it shows the pages" curl -s -f -o "$work/page" "$(grep -o 'http://[^ ]*' "$work/err")local/korvex_orvel/"
else
    echo "skipped: 13 checks, since only root can become another user"
fi
check "TERM ends it" stop

if [ "$(id -u)" -eq 0 ]; then
    start --listen "127.0.0.1:$((600 + RANDOM % 300))"
    check "a port below 1024 is root's to give" curl -s -f -o "$work/page" "$(grep -o 'http://[^ ]*' "$work/err")local/korvex_orvel/"
    check "though the web server goes on as another" test "$(stat -c %U "/proc/$(cat "$state/web_server.pid")")" = www-data
    check "TERM ends it too" stop
fi

# --- A password in an address ---

printf 'rtsp://anna:opensesame@127.0.0.1:1/stream?channel=1\r\nmore\n' >"$work/address"
start --source-file "$work/address"
check "an address may come from a file" has 'watches 127.0.0.1:1/stream;' "$work/err"
check "its password is not told" not grep -q opensesame "$work/out" "$work/err" "$state/localdata/OrvelLog.txt"
told=$(grep -l -a -s "opensesam[e]" /proc/[0-9]*/cmdline || true)
check "nor in a list of processes" test -z "$told"
check "nor known to the web server" not grep -q -a opensesame "/proc/$(cat "$state/web_server.pid")/environ"
check "TERM ends this as well" stop
start --source rtsp://anna:opensesame@127.0.0.1:1/stream
check "nor is one of the command line" not grep -q -a opensesame "/proc/$(cat "$state/web_server.pid")/environ"
check "which is not told either" not grep -q opensesame "$work/out" "$work/err"
check "TERM ends the last" stop
finish
