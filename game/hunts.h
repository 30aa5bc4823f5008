#pragma once

// The three hunts of the hunting menu. Each makes sure of licence, sticker and gun (running
// the pre-hunt checks and starting over while something is missing), then meets its animal.
void DeerHunt();
void BearHunt();
void GrouseHunt();

// Every pre-hunt offer takes Q as a way back to the hunting menu.
enum class CheckResult { kGoOn, kQuit };

CheckResult PermitChecks();   // the licence and sticker offers
CheckResult RifleChecks();    // the rifle and its rounds (deer and bear)
CheckResult ShotgunChecks();  // the shotgun and its shells (grouse)
