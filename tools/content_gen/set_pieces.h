#pragma once
// The timed set pieces (content/templates/obstacles/Signal*.json): machinery that a car sets off
// when it passes the piece's signal, timed so that a car held flat out meets it and is thrown off
// the road, while a driver who lets go at the signal stops short, watches it pass and drives on.
// Each stands with its origin on the road's centre line and +z along the driving direction; the
// signal (CrossingSignal) stands as far before it as the car being driven covers at its top speed
// in kMeetSeconds, so the timing holds for every car.

#include <string>
#include <utility>
#include <vector>

#include "tools/content_gen/json_writer.h"

namespace carsmash::content {

// The set pieces a level can be built around. The train's crossing (SignalTrain) is a template of
// its own, written by hand; the others are grown here.
enum class SetPiece { Train, Hammer, Cannon, Roller, Gate, Pins };

const char* SetPieceTemplate(SetPiece piece);

// Seconds from the signal to the piece at the car's set top speed (CrossingSignal's meetSeconds);
// a car held flat out runs at about 95 % of it and arrives about 2.55 s after the signal.
inline constexpr float kMeetSeconds = 2.42f;

// The templates of the grown set pieces, by name.
std::vector<std::pair<std::string, Json>> BuildSetPieces();

}  // namespace carsmash::content
