#pragma once
// The TV program's long-lived objects. The units' initialisation makes them before the main
// window exists, in this order: the recording settings, the satellite catalogue, the dish,
// the channel database, the activity state and digit entry, the preview settings and the
// program folder's write test; it ties them to the engine and installs their notifications. The
// finalisation frees them in reverse order; the satellite catalogue writes "TDVBS.sat"
// as it goes.
void InitializeProgramUnits();
void FinalizeProgramUnits();
