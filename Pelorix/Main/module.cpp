#include "PelorixApp.h"

// The entry of the program's module, the one name it exports (see main.cpp).
extern "C" __attribute__((visibility("default"))) int pelorixMain(int argc, char** argv)
{
    return PelorixApp::main(argc, argv);
}
