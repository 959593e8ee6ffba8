#pragma once
// The face finder as the commands use it.
#include <string>
#include <vector>

#include "faces/FaceFinder.h"

namespace cli {

// Removes every `flag` (an option without a value) from args; returns whether there was one.
bool TakeFlag(std::vector<std::string>& args, const std::string& flag);

// The largest face of the picture; a picture without one is an error ("No face found").
faces::TFoundFace LargestFace(const gr::TBitmap32& picture);

}  // namespace cli
