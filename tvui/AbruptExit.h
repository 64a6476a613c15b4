#pragma once
// The toolkit ends the program with exit() from within its event loop when it loses its X
// server (the user's session is over). The program's static objects would then go in an
// order the toolkit's own teardown does not allow: windows destroyed after the toolkit's
// state is gone. Armed, such an exit closes the file a recording or time shift was writing
// and ends the process there; the program disarms it before its own return.
namespace abruptexit {

void Arm();
void Disarm();

}  // namespace abruptexit
