// tarn-player: plays the game in its game folder.
#include "shell/program.h"

int main(int argc, char** argv) {
    tarn::ProgramMain(argc, argv);
}
