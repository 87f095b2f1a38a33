#include "intro/intro.h"

int main() {
    return vex::intro_main();
}
