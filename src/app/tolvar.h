#pragma once
// The grabber's shared globals and routines.
int tolvar_main(int argc, char** argv);
