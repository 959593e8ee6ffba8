// The face finder's OpenCV half, a module of its own that the program loads the first time it
// looks for a face: OpenCV and the libraries it pulls in then cost nothing to a run that never
// does.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "faces/FaceFinder.h"

namespace faces {

namespace {

// Faces are looked for on a copy whose longer side is at most this: a face that fills less
// than about a thirtieth of such a picture is too small to caricature anyway.
constexpr int kSearchSide = 800;
// Eyes and mouth are looked for on the face scaled to this width.
constexpr int kFaceWidth = 240;

struct TCascades {
  std::string folder;
  cv::CascadeClassifier face, eye, smile;
};

cv::CascadeClassifier Load(const std::string& folder, const char* name) {
  const std::string path = folder + "/" + name;
  cv::CascadeClassifier c;
  // OpenCV would log its own complaint about a missing file before failing.
  if (!std::filesystem::is_regular_file(path) || !c.load(path)) throw std::runtime_error("Unable to open file: " + path);
  return c;
}

// Loaded once per folder: the face cascade alone is close to a megabyte of XML.
TCascades& Cascades(const std::string& folder) {
  static std::mutex m;
  static std::unique_ptr<TCascades> cascades;
  std::lock_guard<std::mutex> lock(m);
  if (!cascades || cascades->folder != folder) {
    auto c = std::make_unique<TCascades>();
    c->folder = folder;
    c->face = Load(folder, "haarcascade_frontalface_default.xml");
    c->eye = Load(folder, "haarcascade_eye.xml");
    c->smile = Load(folder, "haarcascade_smile.xml");
    cascades = std::move(c);
  }
  return *cascades;
}

// Grey picture of part of the source scaled by `scale`, evened out for the detectors.
cv::Mat Grey(const cv::Mat& bgra, const cv::Rect& part, double scale) {
  cv::Mat scaled, grey;
  const cv::Size size(std::max(1, int(std::lround(part.width * scale))), std::max(1, int(std::lround(part.height * scale))));
  if (size == part.size()) scaled = bgra(part);
  else cv::resize(bgra(part), scaled, size, 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
  cv::cvtColor(scaled, grey, cv::COLOR_BGRA2GRAY);
  cv::equalizeHist(grey, grey);
  return grey;
}

cv::Point2d Centre(const cv::Rect& r) { return {r.x + r.width / 2.0, r.y + r.height / 2.0}; }

// The candidate whose centre lies nearest the expected point, within `reach`.
const cv::Rect* Nearest(const std::vector<cv::Rect>& found, cv::Point2d expected, double reach) {
  const cv::Rect* best = nullptr;
  double bestDistance = reach;
  for (const cv::Rect& r : found) {
    const double d = cv::norm(Centre(r) - expected);
    if (d < bestDistance) {
      bestDistance = d;
      best = &r;
    }
  }
  return best;
}

gr::TPoint ToPicture(cv::Point2d p, const cv::Rect& face, double scale) {
  return gr::TPoint{int(std::lround(face.x + p.x / scale)), int(std::lround(face.y + p.y / scale))};
}

// Eyes, nose and mouth corners of one face (face: picture pixels).
TFoundFace Features(TCascades& c, const cv::Mat& bgra, const cv::Rect& face) {
  const double scale = double(kFaceWidth) / face.width;
  const cv::Mat grey = Grey(bgra, face, scale);
  const double w = grey.cols, h = grey.rows;

  // Eyes: in the band from a sixth to three fifths of the face's height.
  const cv::Rect eyeBand(0, int(h * 0.15), grey.cols, int(h * 0.45));
  std::vector<cv::Rect> eyes;
  c.eye.detectMultiScale(grey(eyeBand), eyes, 1.1, 3, 0, cv::Size(int(w * 0.1), int(w * 0.1)),
                         cv::Size(int(w * 0.4), int(w * 0.4)));
  for (cv::Rect& r : eyes) r.y += eyeBand.y;
  cv::Point2d left(w * 0.3, h * 0.38), right(w * 0.7, h * 0.38);
  const double eyeReach = w * 0.17;
  if (const cv::Rect* r = Nearest(eyes, left, eyeReach)) left = Centre(*r);
  if (const cv::Rect* r = Nearest(eyes, right, eyeReach)) right = Centre(*r);

  // The face's own axes: along the eyes, and down from them.
  const cv::Point2d along = right - left;
  const double eyeDistance = std::max(1.0, cv::norm(along));
  const cv::Point2d u = along / eyeDistance, down(-u.y, u.x);
  const cv::Point2d between = (left + right) / 2;

  // Mouth: the smile detector in the lower part; otherwise where a face's proportions put it.
  cv::Point2d mouth = between + down * (eyeDistance * 1.05);
  double halfMouth = eyeDistance * 0.42;
  const cv::Rect mouthBand(0, int(h * 0.55), grey.cols, grey.rows - int(h * 0.55));
  std::vector<cv::Rect> smiles;
  c.smile.detectMultiScale(grey(mouthBand), smiles, 1.1, 15, 0, cv::Size(int(w * 0.25), int(w * 0.1)),
                           cv::Size(int(w * 0.7), int(w * 0.4)));
  for (cv::Rect& r : smiles) r.y += mouthBand.y;
  if (const cv::Rect* r = Nearest(smiles, mouth, eyeDistance * 0.45)) {
    mouth = Centre(*r);
    // The detector's box holds some cheek at either side of the lips.
    halfMouth = r->width * 0.38;
  }
  const cv::Point2d nose = between + (mouth - between) * 0.6;

  TFoundFace f;
  f.Rect = gr::TRect{face.x, face.y, face.x + face.width, face.y + face.height};
  f.LeftEye = ToPicture(left, face, scale);
  f.RightEye = ToPicture(right, face, scale);
  f.Nose = ToPicture(nose, face, scale);
  f.LeftMouth = ToPicture(mouth - u * halfMouth, face, scale);
  f.RightMouth = ToPicture(mouth + u * halfMouth, face, scale);
  return f;
}

std::vector<TFoundFace> Find(const TFaceSearch& search) {
  TCascades& c = Cascades(search.CascadeFolder);
  // The picture's pixels (B, G, R, A in memory) as an OpenCV matrix, without copying.
  const cv::Mat bgra(search.Height, search.Width, CV_8UC4, const_cast<std::uint32_t*>(search.Bits));
  const double scale = std::min(1.0, double(kSearchSide) / std::max(search.Width, search.Height));
  const cv::Mat grey = Grey(bgra, cv::Rect(0, 0, bgra.cols, bgra.rows), scale);
  std::vector<cv::Rect> found;
  const int smallest = std::max(24, std::min(grey.cols, grey.rows) / 12);
  c.face.detectMultiScale(grey, found, 1.1, 6, 0, cv::Size(smallest, smallest));

  std::vector<TFoundFace> faces;
  for (const cv::Rect& r : found) {
    const cv::Rect inPicture = cv::Rect(int(std::lround(r.x / scale)), int(std::lround(r.y / scale)),
                                        int(std::lround(r.width / scale)), int(std::lround(r.height / scale))) &
                               cv::Rect(0, 0, bgra.cols, bgra.rows);
    if (inPicture.width >= 8 && inPicture.height >= 8) faces.push_back(Features(c, bgra, inPicture));
  }
  std::stable_sort(faces.begin(), faces.end(), [](const TFoundFace& a, const TFoundFace& b) {
    return std::int64_t(a.Rect.Width()) * a.Rect.Height() > std::int64_t(b.Rect.Width()) * b.Rect.Height();
  });
  return faces;
}

}  // namespace

}  // namespace faces

extern "C" __attribute__((visibility("default"))) bool MwFindFaces(const faces::TFaceSearch* search,
                                                                    std::vector<faces::TFoundFace>* found,
                                                                    std::string* error) {
  try {
    *found = faces::Find(*search);
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}
