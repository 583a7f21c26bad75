#include <cstdio>
int main(int argc, char** argv) { std::puts("quillon-host: not built yet"); return 1; }
