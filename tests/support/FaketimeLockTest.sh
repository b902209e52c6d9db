#!/bin/bash
# Under the faked clock (scripts/test): a process killed while inside stat() leaves the others
# that share its lock free to call stat(). The lock is that of a process the test keeps running
# (FAKETIME_SHARED unset, it makes one of its own; other scripts remove the locks of processes
# that have ended). Each round's process joins it by name and is killed in a loop of stat()
# calls; then a check joins it and calls stat() once, which `timeout` ends if it waits.
# Usage: FaketimeLockTest.sh <StatLoop>
[[ "${LD_PRELOAD:-}" == *libfaketime* ]] || { echo "FaketimeLockTest: not under libfaketime; skipped"; exit 77; }
loop=$1
scratch=$(mktemp -d)
env -u FAKETIME_SHARED sleep 300 &
holder=$!
lock="/faketime_sem_$holder /faketime_shm_$holder"
end() {
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    rm -f "/dev/shm/faketime_shm_$holder" "/dev/shm/sem.faketime_sem_$holder"
    rm -rf "$scratch"
}
trap end EXIT
until [ -e "/dev/shm/faketime_shm_$holder" ] && [ -e "/dev/shm/sem.faketime_sem_$holder" ]; do :; done
for round in 1 2 3 4 5; do
    : >"$scratch/ready"
    env FAKETIME_SHARED="$lock" "$loop" >"$scratch/ready" &
    pid=$!
    until [ -s "$scratch/ready" ]; do :; done
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    timeout 5 env FAKETIME_SHARED="$lock" "$loop" once
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "FaketimeLockTest: a stat() waited for a process killed inside one (round $round, status $status)"
        exit 1
    fi
done
echo "FaketimeLockTest: five processes killed inside stat() held no one up"
