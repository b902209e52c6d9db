// Calls stat() over and over, for the test of the faked clock's lock (FaketimeLockTest.sh): says
// "ready" after its first call. With "once", calls it once and ends.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const bool once = argc > 1 && std::strcmp(argv[1], "once") == 0;
    struct stat status { };
    if (::stat("/", &status) != 0)
        return 1;
    if (once)
        return 0;
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::stat("/", &status);
}
