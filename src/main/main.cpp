#include "main/overlay_host.h"

int main(int argc, char** argv) { return runOverlayHost(argc, argv); }
