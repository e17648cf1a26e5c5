#include "app/tolvar.h"
#include "platform/host/host.h"
#include "platform/host/platform.h"

// The SDL window is linked into the program here and nowhere else.
int main(int argc, char** argv) {
    host::init(host::make_window_host);
    return tolvar_main(argc, argv);
}
