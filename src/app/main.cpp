#include <csignal>
#include <cstdio>

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    std::puts("Zelvorant");
    return 0;
}
