// The kqcarm program: hands the process over to the compiler's program body.
#include "infra/compiler.h"

int main(int argc, char** argv) {
    return kqc::main_program(argc, argv);
}
