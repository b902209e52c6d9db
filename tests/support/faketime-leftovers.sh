# Sourced (sh and bash). libfaketime keeps a lock and a counter in /dev/shm for each process that
# starts without one (faketime_shm_<pid>, sem.faketime_sem_<pid>) and removes them at its end,
# unless the process was killed by a signal or replaced by another program. A new process that
# gets the pid of such a one cannot make its own and exits at once; pids come round again quickly
# where pid_max is 32768 and the scripts start thousands of processes. remove_faketime_leftovers
# removes those of processes that are gone.
remove_faketime_leftovers() {
    for f in /dev/shm/faketime_shm_* /dev/shm/sem.faketime_sem_*; do
        [ -e "$f" ] || continue
        [ -d "/proc/${f##*_}" ] || rm -f "$f"
    done
}
