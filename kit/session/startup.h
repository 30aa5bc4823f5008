#pragma once

// Brings the door up for one caller; ends the program itself on any failure.
void DoorStartup();
