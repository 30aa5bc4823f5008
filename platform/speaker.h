#pragma once

// The PC speaker. A clock tick is 1/18.2 of a second.
class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Tone(int hertz, double ticks) = 0;
};

class NoSpeaker : public Speaker {
 public:
  void Tone(int, double) override {}
};
