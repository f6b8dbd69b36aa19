// varelta_pseudo SOURCE.ts OUTPUT.ts LANGUAGE
#include "PseudoText.h"

#include <cstdio>

// Hands its three arguments to pseudoTranslate and turns the returned text into an exit code:
// empty gives 0, anything else is printed and gives 1. A wrong argument count gives 2.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE.ts OUTPUT.ts LANGUAGE\n", argv[0]);
        return 2;
    }
    const QString error = varelta::pseudo::pseudoTranslate(QString::fromLocal8Bit(argv[1]),
                                                           QString::fromLocal8Bit(argv[2]),
                                                           QString::fromLocal8Bit(argv[3]));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], qPrintable(error));
        return 1;
    }
    return 0;
}
