#pragma once
// A small writer of Flash movies made of JPEG frames, standing in for the maker's closed
// library: an uncompressed SWF of version 6 whose frames each show one JPEG bitmap at the top
// left of the stage.
#include <cstdint>
#include <string>
#include <vector>

namespace storage {

inline constexpr int kSwfVersion = 6;

// The movie from JPEG files in memory, in playing order: the stage is width × height pixels,
// the frame rate framesPerSecond (0 to 255, stored as 8.8). Raises for a picture that is not
// a baseline or progressive JPEG.
std::vector<std::uint8_t> BuildSwfMovie(int framesPerSecond, int width, int height,
                                        const std::vector<std::vector<std::uint8_t>>& jpegs);

// The closed library's entry with its arguments: reads fileName + "_" + i + "_" for i from 1
// to frameCount and writes the movie to fileName through a temporary file. Raises what reading
// or writing raises.
void cp_SWF(int framesPerSecond, int frameCount, int width, int height, const std::string& fileName);

// Width and height of a JPEG from its frame header; false when it has none.
bool JpegSize(const std::vector<std::uint8_t>& jpeg, int& width, int& height);

}  // namespace storage
