// How long the system's port list takes: the station reads it on the window's thread when the
// "COM порт" dialog opens, at start, and on every tick while its port's device is away.
// Usage: bench_port_list [rounds] [known device...]

#include "link/PortList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    TPortListPlace place;
    for (int i = 2; i < argc; ++i)
        place.known.emplace_back(argv[i]);
    const std::unique_ptr<TPortList> list = SystemPortList(place);
    std::vector<double> ms;
    std::size_t count = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        count = list->Ports().size();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("port list (%zu ports, %d rounds)  median %.3f ms   p90 %.3f ms   worst %.3f ms\n", count, rounds,
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
    return 0;
}
