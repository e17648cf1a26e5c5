#include "app/tolvar.h"

#include <cstdio>

int tolvar_main(int, char**) {
    std::printf("\nTolvar v1.0:\n\n");
    return 0;
}
