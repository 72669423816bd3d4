#include "PelorixApp.h"

int main(int argc, char** argv)
{
    return PelorixApp::main(argc, argv);
}
