#pragma once

enum class Animal { kDeer, kBear, kGrouse };

// The shot after Y at "Do you want to attempt to shoot it?": three draws, then bad weather,
// a hit or a miss. Returns when the outcome has been shown; does not return after the
// bad-weather death.
void ResolveShot(Animal animal);
