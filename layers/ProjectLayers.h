#pragma once
// Between project files and document layers: the layers a project describes, the project that
// the document layers make, and the flattened picture of a stack of layers.
#include <memory>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Layers.h"
#include "layers/VantorGlobals.h"
#include "storage/VantorStorage.h"

namespace layers {

// Appends a TLayer (picture) or TTextLayer (text) for every record, bottom first, each with
// the controller, its pixels or font and text, Init(false), its place and angle and its opacity;
// returns them in record order. A text record whose rendering would exceed 2^26 pixels (or whose
// font is more than 2^14 pixels high) raises "Invalid file format" before any layer is added.
std::vector<TLayer*> AddProjectLayers(gr::TLayerCollection& collection, const storage::TProjectData& project,
                                      IVantorController* controller);

// A record for every TLayer of the collection (text layers included) in collection order; the
// active index is that of activeLayer among them, or 0 when it is none of them.
storage::TProjectData ProjectFromLayers(const gr::TLayerCollection& collection, int width, int height,
                                        const gr::TCustomLayer* activeLayer);

// The picture as the only (background) layer of a project of its size.
storage::TProjectData ProjectFromPicture(const gr::TBitmap32& picture);

// A canvas-sized bitmap (all pixels 0) with the TLayers at collection indices 0 to upTo drawn on
// it in order, each drawn bitmap stretched into its location rounded to whole pixels, with its
// draw mode set to blend first. A negative upTo gives the empty canvas.
std::unique_ptr<gr::TBitmap32> FlattenLayersUpTo(gr::TLayerCollection& collection, int width, int height, int upTo);
// Every TLayer not in exclude, each in its own draw mode.
std::unique_ptr<gr::TBitmap32> FlattenLayersExcept(const gr::TLayerCollection& collection, int width, int height,
                                                   const std::vector<const TLayer*>& exclude);

// A project opened outside the main window: its layers as opening builds them, with the
// background placed over the whole canvas.
class TProjectDocument {
 public:
  explicit TProjectDocument(const storage::TProjectData& project, IVantorController* controller = nullptr);

  gr::TLayerCollection& Collection() { return collection_; }
  const std::vector<TLayer*>& Layers() const { return layers_; }
  TLayer* Background() const { return layers_.front(); }
  TLayer* Active() const { return active_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // A new canvas size; the layers keep their places.
  void SetSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  // The whole document flattened, as the main window flattens it.
  std::unique_ptr<gr::TBitmap32> Flatten();

 private:
  gr::TLayerCollection collection_;
  std::vector<TLayer*> layers_;
  TLayer* active_ = nullptr;
  int width_ = 0, height_ = 0;
};

std::unique_ptr<gr::TBitmap32> FlattenProject(const storage::TProjectData& project);

}  // namespace layers
