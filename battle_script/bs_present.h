// The presentation commands of the action scripts: placing, turning and
// moving objects, what they show, effects, the camera, sound, text and the
// screen.
#pragma once

// Fills their entries of the opcode handler table (start-up; tests too).
void InstallBsPresentCommands();
