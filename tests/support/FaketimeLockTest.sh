#!/bin/bash
# Under the faked clock (scripts/test): a process killed while inside stat() leaves the others
# that share its lock free to call stat(). Each round's process makes a lock of its own
# (FAKETIME_SHARED unset) and the check joins it by name, so that a lock left held stops only the
# check, which `timeout` ends.
# Usage: FaketimeLockTest.sh <StatLoop>
[[ "${LD_PRELOAD:-}" == *libfaketime* ]] || { echo "FaketimeLockTest: not under libfaketime; skipped"; exit 77; }
loop=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for round in 1 2 3 4 5; do
    : >"$scratch/ready"
    env -u FAKETIME_SHARED "$loop" >"$scratch/ready" &
    pid=$!
    until [ -s "$scratch/ready" ]; do :; done
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    timeout 5 env FAKETIME_SHARED="/faketime_sem_$pid /faketime_shm_$pid" "$loop" once
    status=$?
    rm -f "/dev/shm/faketime_shm_$pid" "/dev/shm/sem.faketime_sem_$pid"
    if [ "$status" -ne 0 ]; then
        echo "FaketimeLockTest: a stat() waited for a process killed inside one (round $round, status $status)"
        exit 1
    fi
done
echo "FaketimeLockTest: five processes killed inside stat() held no one up"
